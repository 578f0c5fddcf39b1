// The hero's breathing on the loopback output: the five breathing sounds
// registered with each level, a light breath below half health and a heavy
// one below 15 (both thresholds strict), one breath at a time at the
// viewer, and silence with the sound off or the files missing.
#include <string>

#include "SoundSystemFixture.h"
#include "game/HeroBreathing.h"

namespace soundtest {
namespace {

float g_health = 100.0f;
float Health() { return g_health; }

constexpr int kBreathFrames = 4410;  // a tenth of a second

class HeroBreathingTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    if (HasFatalFailure()) return;
    for (int i = 1; i <= 5; ++i) Wav(Name(i), 220.0 * i, kBreathFrames);
    g_health = 100.0f;
    HeroBreathing::SetHealthSource(Health);
    View(300, 170, -40);
    HeroBreathing::Load();
  }
  void TearDown() override {
    HeroBreathing::SetHealthSource(nullptr);
    SoundSystemTest::TearDown();
  }
  static std::string Name(int i) {
    return "sounds/persons/voices_hero/special/dih_0" + std::to_string(i) + ".wav";
  }
  // The camera at the point, the listener with it (as every frame sets it).
  static void View(float x, float y, float z) {
    CameraState.eye[0] = x, CameraState.eye[1] = y, CameraState.eye[2] = z;
    CameraState.target[0] = x, CameraState.target[1] = y, CameraState.target[2] = z + 100;
    UpdateSoundListener();
  }
  static bool Breathing(int which) {
    return (GetVoiceStatus(HeroBreathing::voices[which]) & dsound::kStatusPlaying) != 0;
  }
  struct Heard {
    int light = 0, heavy = 0, both = 0, others = 0;  // frames each was playing in
  };
  // Game frames of 1/50 s: the breathing's update, a look at what plays,
  // the mix of the frame and the frame's sound update.
  static Heard Frames(int n) {
    Heard h;
    for (int i = 0; i < n; ++i) {
      HeroBreathing::Update();
      const bool light = Breathing(0), heavy = Breathing(1);
      h.light += light, h.heavy += heavy, h.both += light && heavy;
      for (int k = 2; k < 5; ++k) h.others += Breathing(k);
      Render(kRate / 50);
      UpdateSoundListener();
    }
    return h;
  }
  // Mixes until both breaths have ended; the frame's sound update follows.
  static void BreathEnds() {
    Render(2 * kBreathFrames);
    UpdateSoundListener();
    ASSERT_FALSE(Breathing(0));
    ASSERT_FALSE(Breathing(1));
  }
};

TEST_F(HeroBreathingTest, TheFiveSoundsAreRegisteredAtTheViewer) {
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const SoundVoice* v = GetSoundVoice(HeroBreathing::voices[i]);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->Name), Name(i + 1));
    EXPECT_TRUE(v->Is3D);
    EXPECT_FALSE(v->Looping);
    EXPECT_FLOAT_EQ(v->MinDistance, 0.0f);
    EXPECT_FLOAT_EQ(v->MaxDistance, 1000.0f);
    EXPECT_FLOAT_EQ(v->Position[0], 300.0f);
    EXPECT_FLOAT_EQ(v->Position[2], -40.0f);
  }
  // Each level registers them again into the new level's voice table.
  FreeAllSounds();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetSoundVoice(HeroBreathing::voices[i]), nullptr) << "freed with the level";
  HeroBreathing::Load();
  for (int i = 0; i < 5; ++i) {
    const SoundVoice* v = GetSoundVoice(HeroBreathing::voices[i]);
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(std::string(v->Name), Name(i + 1));
  }
}

TEST_F(HeroBreathingTest, HealthChoosesTheBreath) {
  const struct {
    float health;
    bool light, heavy;
  } cases[] = {{100.0f, false, false}, {50.0f, false, false}, {49.9f, true, false},
               {15.0f, true, false},   {14.9f, false, true},  {0.0f, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.health);
    g_health = c.health;
    const Heard heard = Frames(25);
    EXPECT_EQ(heard.light > 0, c.light);
    EXPECT_EQ(heard.heavy > 0, c.heavy);
    EXPECT_EQ(heard.others, 0) << "only the first two are played";
    BreathEnds();
  }
}

TEST_F(HeroBreathingTest, OneBreathAtATimeAndTheNextWhenItEnds) {
  // 49.9: the light breath plays again each time the one before has ended,
  // so it is heard nearly all the time (a breath lasts five frames).
  g_health = 49.9f;
  Heard heard = Frames(50);
  EXPECT_GE(heard.light, 35);
  EXPECT_EQ(heard.both, 0);
  BreathEnds();
  // Falling from 20 to 10 while the light breath plays: the heavy one waits
  // for it to end, then follows within a frame or two.
  g_health = 20.0f;
  heard = Frames(2);
  ASSERT_GT(heard.light, 0);
  g_health = 10.0f;
  int lightFrames = 0;
  while (Breathing(0) && lightFrames < 20) {
    heard = Frames(1);
    EXPECT_EQ(heard.heavy, 0) << "a breath ends before the next starts";
    ++lightFrames;
  }
  EXPECT_LT(lightFrames, 20);
  heard = Frames(3);
  EXPECT_GT(heard.heavy, 0);
  EXPECT_EQ(heard.light, 0);
  EXPECT_EQ(heard.both, 0);
}

TEST_F(HeroBreathingTest, TheBreathFollowsTheViewer) {
  g_health = 10.0f;
  HeroBreathing::Update();
  View(-500, 20, 900);
  HeroBreathing::Update();
  for (int i : {0, 1}) {
    const SoundVoice* v = GetSoundVoice(HeroBreathing::voices[i]);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->Position[0], -500.0f) << i;
    EXPECT_FLOAT_EQ(v->Position[1], 20.0f) << i;
    EXPECT_FLOAT_EQ(v->Position[2], 900.0f) << i;
  }
  // Above half health nothing is moved.
  g_health = 80.0f;
  View(0, 0, 0);
  HeroBreathing::Update();
  EXPECT_FLOAT_EQ(GetSoundVoice(HeroBreathing::voices[1])->Position[0], -500.0f);
}

TEST_F(HeroBreathingTest, SilentWithTheSoundOffOrTheFilesMissing) {
  FreeAllSounds();
  SoundEnabled = 0;
  HeroBreathing::Load();
  SoundEnabled = 1;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(HeroBreathing::voices[i], -1) << i;
  g_health = 5.0f;
  HeroBreathing::Update();  // nothing to play, nothing to crash on
  EXPECT_LE(Render(4096).MaxAbs(1024), 2);

  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(dir.Write(Name(i), "")) << i;  // damaged files
  HeroBreathing::Load();
  HeroBreathing::Update();
  EXPECT_LE(Render(4096).MaxAbs(1024), 2);
}

}  // namespace
}  // namespace soundtest
