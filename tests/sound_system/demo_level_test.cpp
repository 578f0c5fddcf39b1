// The demo level's sound on the loopback output: its music and ambience are
// heard from the first seconds, its second room has its EAX environment, and
// the crate's crack plays where the crate breaks.
#include "../../tools/DemoLevel.h"
#include "../../tools/DemoSounds.h"
#include "PollUntil.h"
#include "SoundSystemFixture.h"
#include "base/files/ResourceManager.h"
#include "world/LevelText.h"
#include "world/SceneFile.h"
#include "world/SceneRecords.h"

using namespace soundtest;

namespace {

class DemoLevelSound : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    ASSERT_TRUE(demosounds::WriteAll(dir.path()));
    for (const auto& [name, bytes] : demomodels::Files())
      if (name == std::string(demomodels::kCrateSound)) ASSERT_TRUE(dir.Write(name, std::string(bytes.begin(), bytes.end())));
    // The demo scene without its persons, objects and items (their models
    // belong to other tests): the sound sections as the level has them.
    scenewriter::SceneFile scene = demolevel::Scene(0, 0, 0);
    scene.persons.clear();
    scene.worldItems.clear();
    const std::string bytes = scene.Write();
    ResourceFile* f = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/demo.scn");
    ASSERT_TRUE(ReadSceneFile(f));
    ResourceManager::Close(f);
    std::strcpy(LevelSettings.music, "music/demo.ogg");
    LevelSettings.music2[0] = 0;
    AppliedLevelMusic[0] = 0;
    MusicChangedByHand = AmbienceChangedByHand = 0;
    LoadLevelAmbience();
  }
  void TearDown() override {
    EaxZones.clear();
    LevelAmbience = SceneAmbience();
    LevelSettings.music[0] = 0;
    SoundSystemTest::TearDown();
  }
  // One frame of the sound steps, then `frames` mixed.
  Mix Frame(int frames) {
    MusicFade.UpdateFade();
    startPlayMusic();
    UpdateAmbientStream();
    UpdateSoundEmitters();
    UpdateSoundListener();
    return Render(frames);
  }
};

TEST_F(DemoLevelSound, FirstSecondsMixTheMusicAndTheAmbience) {
  MenuState = 0;
  CameraState.eye[0] = -300, CameraState.eye[1] = 150, CameraState.eye[2] = 250;
  CameraState.target[0] = -300, CameraState.target[1] = 150, CameraState.target[2] = 251;
  double music = 0;
  for (int i = 0; i < 60; ++i) music += Frame(kRate / 30).Rms();
  ASSERT_TRUE(MusicStream);
  EXPECT_TRUE(MusicStream->isPlaying());
  EXPECT_STREQ(MusicFileName, "music/demo.ogg");
  EXPECT_GT(music / 60, 1000.0) << "two seconds of the level are heard";
  ASSERT_GE(GlobalAmbienceLoop, 0);
  EXPECT_TRUE(ZoneAmbienceList[size_t(GlobalAmbienceLoop)]->stream->isPlaying()) << "the wind plays";
  // The music alone, then the ambience alone: both sound.
  MusicStream->stop();
  EXPECT_GT(Frame(kRate / 2).Rms(), 100.0) << "the ambience";
  ZoneAmbienceList[size_t(GlobalAmbienceLoop)]->stream->stop();
  MusicStream->play();
  EXPECT_GT(Frame(kRate / 2).Rms(), 1000.0) << "the music";
}

TEST_F(DemoLevelSound, SecondRoomHasItsEnvironment) {
  MenuState = 0;
  CameraState.eye[0] = -300, CameraState.eye[2] = 250, CameraState.target[0] = -300, CameraState.target[2] = 251;
  Frame(64);
  EXPECT_EQ(WantedEaxEnvironment, 0) << "first room";
  CameraState.eye[0] = 300, CameraState.target[0] = 300;
  Frame(64);
  EXPECT_EQ(WantedEaxEnvironment, demolevel::kSecondRoomEnvironment);
  EXPECT_EQ(LastEaxEnvironment, demolevel::kSecondRoomEnvironment);
  EXPECT_EQ(dsound::ListenerEnvironment(), demolevel::kSecondRoomEnvironment);
  MenuState = 1;
  Frame(64);
  EXPECT_EQ(dsound::ListenerEnvironment(), 0) << "a menu sends the generic environment";
  MenuState = 0;
}

TEST_F(DemoLevelSound, CrackPlaysWhereTheCrateBreaks) {
  MenuState = 0;
  MusicOn = 0;  // the crack alone
  LevelAmbience = SceneAmbience();
  FreeZoneAmbience();
  LoaderThread loader;
  EXPECT_LE(Frame(4096).MaxAbs(), 2);
  // What breaking the crate asks for (queued: it is not the player's sound).
  PositionedSoundRequest crack;
  crack.file = demomodels::kCrateSound;
  crack.position[0] = -250, crack.position[2] = 250;
  crack.maxDistance = 20000;
  PlayPositionedSound(crack);
  // Frames run until the crack plays (its load is queued on the loader).
  SoundSource* s = nullptr;
  testwait::PollUntil([&] { return s != nullptr; },
                      [&] {
                        Frame(256);
                        for (int32_t k = 0; k < SoundSourceCount() && !s; ++k) {
                          SoundSource* c = SoundSourceAt(k);
                          if (std::strcmp(c->Name, demomodels::kCrateSound) == 0 && c->Buffer &&
                              (c->Buffer->GetStatus() & dsound::kStatusPlaying))
                            s = c;
                        }
                      });
  ASSERT_TRUE(s) << "the crack plays once its load is done";
  const Mix m = Render(2048);
  EXPECT_GT(m.Rms(), 300.0);
  EXPECT_GT(m.Crossings(), 2048 / 10) << "broadband noise";
  MusicOn = 1;
}

}  // namespace
