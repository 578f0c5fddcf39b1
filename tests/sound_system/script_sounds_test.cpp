// A script object's named sounds: added, played and stopped by name, and
// kept across a saved game: the script factory's file holds each sound's
// placement and play state, and loading it plays on what was playing, from
// where it was and as loud, and leaves silent what was silent. A file whose
// sound names a file outside the game folder or a position that is not a
// number is refused.
#include <cmath>
#include <limits>
#include <sstream>

#include "base/log/LogMgr.h"
#include "scripts/ScriptFactory.h"
#include "SoundSystemFixture.h"

namespace soundtest {
namespace {

class ScriptSounds : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    if (HasFatalFailure()) return;
    log = std::make_unique<LogMgr>(dir / "log.html");
    ASSERT_TRUE(dir.Write("scripts/level.script", "x = 1"));
    Wav("sounds/hum.wav", 441, 4 * kRate);
    Wav("sounds/quiet.wav", 220, kRate);
    factory.AddScript("level", "scripts/level.script", 10, 0);
    script = factory.Find("level");
    ASSERT_NE(script, nullptr);
  }
  void TearDown() override {
    log.reset();
    SoundSystemTest::TearDown();
  }
  std::unique_ptr<LogMgr> log;
  ScriptFactory factory;
  GameScript* script = nullptr;
};

TEST_F(ScriptSounds, AddedPlayedAndStoppedByName) {
  const float at[3] = {100, 0, 50};
  const struct {
    const char* what;
    bool got, want;
  } cases[] = {
      {"a new name", script->AddSound("hum", "sounds/hum.wav", 100, 2000, at), true},
      {"the name again", script->AddSound("hum", "sounds/quiet.wav", 1, 2, at), false},
      {"an empty name", script->AddSound("", "sounds/hum.wav", 1, 2, at), false},
      {"a file that is missing", script->AddSound("gone", "sounds/none.wav", 1, 2, at), false},
      {"playing what is missing", script->PlaySound("gone", 0, 0, at), false},
      {"playing no name", script->PlaySound("", 0, 0, at), false},
      {"stopping what is missing", script->StopSound("gone"), false},
      {"playing", script->PlaySound("hum", 1, 1, at), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  SoundSource* hum = script->sounds.at("hum").source;
  ASSERT_NE(hum, nullptr);
  EXPECT_EQ(script->sounds.at("hum").file, "sounds/hum.wav") << "the first sound stays";
  EXPECT_FLOAT_EQ(hum->MinDistance, 100.0f);
  EXPECT_EQ(hum->Buffer->GetStatus(), dsound::kStatusPlaying | dsound::kStatusLooping);
  EXPECT_TRUE(script->StopSound("hum"));
  EXPECT_EQ(hum->Buffer->GetStatus() & dsound::kStatusPlaying, 0u);
  // With sound off, play and stop answer true and do nothing.
  SoundEnabled = 0;
  EXPECT_TRUE(script->PlaySound("hum", 1, 1, at));
  EXPECT_EQ(hum->Buffer->GetStatus() & dsound::kStatusPlaying, 0u);
  SoundEnabled = 1;
}

TEST_F(ScriptSounds, APlayingSoundPlaysOnAfterALoadAndASilentOneStaysSilent) {
  const float at[3] = {100, 0, 50}, there[3] = {-300, 20, 400};
  ASSERT_TRUE(script->AddSound("hum", "sounds/hum.wav", 150, 2500, at));
  ASSERT_TRUE(script->AddSound("quiet", "sounds/quiet.wav", 10, 500, at));
  ASSERT_TRUE(script->PlaySound("hum", 1, 1, there));
  SoundSource* hum = script->sounds.at("hum").source;
  const uint32_t block = 2;  // 16-bit mono
  hum->Buffer->SetCurrentPosition(kRate * block);  // one second in
  hum->Buffer->SetVolume(-700);
  const uint32_t savedAt = hum->Buffer->GetCurrentPosition();
  std::ostringstream out;
  ASSERT_TRUE(factory.Save(out));
  const std::string file = out.str();
  EXPECT_EQ(script->sounds.at("hum").stateFlags, int32_t(dsound::kStatusPlaying | dsound::kStatusLooping));

  // The game goes on: the sound stops, the factory changes.
  hum->Stop();
  factory.Clear();
  std::istringstream in(file);
  ASSERT_TRUE(factory.Load(in, "level.sfsav"));
  GameScript* loaded = factory.Find("level");
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->sounds.size(), 2u);
  const SoundPtr& saved = loaded->sounds.at("hum");
  ASSERT_NE(saved.source, nullptr);
  ASSERT_TRUE(saved.source->Buffer);
  EXPECT_EQ(saved.source->Buffer->GetStatus(), dsound::kStatusPlaying | dsound::kStatusLooping);
  EXPECT_NEAR(double(saved.source->Buffer->GetCurrentPosition()), double(savedAt), double(kRate / 10 * block));
  EXPECT_EQ(saved.source->Buffer->GetVolume(), -700);
  EXPECT_FLOAT_EQ(saved.source->MinDistance, 150.0f);
  EXPECT_FLOAT_EQ(saved.source->MaxDistance, 2500.0f);
  EXPECT_FLOAT_EQ(saved.source->Position[0], -300.0f);
  EXPECT_FLOAT_EQ(saved.source->Position[2], 400.0f);
  const SoundPtr& quiet = loaded->sounds.at("quiet");
  ASSERT_NE(quiet.source, nullptr);
  EXPECT_EQ(quiet.source->Buffer->GetStatus() & dsound::kStatusPlaying, 0u) << "never played: not started";
  EXPECT_TRUE(loaded->PlaySound("quiet", 0, 1, at)) << "the loaded sounds answer to their names";
}

TEST_F(ScriptSounds, AFileWithAnEscapingOrNonFiniteSoundIsRefused) {
  const float at[3] = {0, 0, 0};
  ASSERT_TRUE(script->AddSound("hum", "sounds/hum.wav", 100, 2000, at));
  const struct {
    const char* what;
    void (*damage)(GameScript&);
  } cases[] = {
      {"file outside the game folder", [](GameScript& g) { g.sounds.at("hum").file = "../../outside.wav"; }},
      {"absolute file", [](GameScript& g) { g.sounds.at("hum").file = "/etc/hum.wav"; }},
      {"position not a number",
       [](GameScript& g) { g.sounds.at("hum").source->Position[1] = std::numeric_limits<float>::quiet_NaN(); }},
      {"infinite distance",
       [](GameScript& g) { g.sounds.at("hum").source->MaxDistance = std::numeric_limits<float>::infinity(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFactory damaged;
    damaged.AddScript("level", "scripts/level.script", 10, 0);
    GameScript* g = damaged.Find("level");
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->AddSound("hum", "sounds/hum.wav", 100, 2000, at));
    c.damage(*g);
    std::ostringstream out;
    ASSERT_TRUE(damaged.Save(out));
    std::istringstream in(out.str());
    EXPECT_FALSE(factory.Load(in, "damaged.sfsav"));
    EXPECT_EQ(factory.Find("level"), script) << "the running scripts stay";
  }
}

// A save cut short anywhere is refused and leaves the running scripts; the
// script object whose record the cut falls in is freed with the others
// (the checking build's leak check sees one left behind).
TEST_F(ScriptSounds, ASaveCutShortAnywhereIsRefused) {
  const float at[3] = {0, 0, 0};
  ASSERT_TRUE(script->AddSound("hum", "sounds/hum.wav", 100, 2000, at));
  script->RegVar("count", 3.0f);
  std::ostringstream out;
  ASSERT_TRUE(factory.Save(out));
  const std::string whole = out.str();
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::istringstream in(whole.substr(0, cut));
    EXPECT_FALSE(factory.Load(in, "cut.sfsav"));
    EXPECT_EQ(factory.Find("level"), script) << "the running scripts stay";
  }
}

}  // namespace
}  // namespace soundtest

namespace soundtest {
namespace {

// The sound system frees every source when a saved game of the running
// level is loaded; a script object that outlives that (its factory's file
// was refused) no longer reaches the freed source: play and stop still
// answer true, a save keeps the state recorded before, and nothing reads
// the freed memory (the suite also runs under AddressSanitizer).
TEST_F(ScriptSounds, FreedSourcesAreNotReachedAgain) {
  const float at[3] = {10, 0, 10};
  ASSERT_TRUE(script->AddSound("hum", "sounds/hum.wav", 100, 2000, at));
  ASSERT_TRUE(script->PlaySound("hum", 1, 1, at));
  std::ostringstream first;
  ASSERT_TRUE(factory.Save(first));
  FreeSoundSources();
  EXPECT_TRUE(script->PlaySound("hum", 1, 1, at));
  EXPECT_TRUE(script->StopSound("hum"));
  std::ostringstream second;
  ASSERT_TRUE(factory.Save(second));
  EXPECT_EQ(second.str(), first.str()) << "the state recorded while the source lived";
  // A load gets sources anew.
  std::istringstream in(second.str());
  ASSERT_TRUE(factory.Load(in, "level.sfsav"));
  const SoundPtr& hum = factory.Find("level")->sounds.at("hum");
  ASSERT_NE(hum.source, nullptr);
  EXPECT_EQ(hum.source->Buffer->GetStatus() & dsound::kStatusPlaying, dsound::kStatusPlaying);
}

}  // namespace
}  // namespace soundtest
