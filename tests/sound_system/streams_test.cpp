// Music and ambience streams, level emitters and their saved records, EAX
// zones and ambience, and the alarm music manager.
#include <sstream>

#include "entity/Entity.h"
#include "core/StepTime.h"
#include "SoundSystemFixture.h"
#include "core/LevelRequest.h"
#include "device/FrameClock.h"
#include "sound/AlarmMusic.h"
#include "world/LevelText.h"
#include "world/SceneFile.h"
#include "world/SceneRecords.h"

using namespace soundtest;

namespace {

// Streams, by-hand flags and remembered file names live in globals that outlast a test, so the
// fixture puts them back before each one. A value added to that shared state and changed by a test
// belongs in this SetUp too.
class StreamsTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    // One update then counts as one whole frame tick, which the fade test relies on when it counts
    // 20 updates for a rate of 0.05.
    FrameFactor = 1.0f;
    // The menu test leaves FadeFactor at 0, which would keep the music of later tests silent.
    MusicFade = SoundEmitter();
    // Clearing the first character is enough to make these C strings empty; tests that want level
    // music or ambience copy their own names in.
    LevelSettings.music[0] = LevelSettings.music2[0] = 0;
    MusicChangedByHand = AmbienceChangedByHand = 0;
    MusicFileName[0] = AppliedLevelMusic[0] = AppliedLevelAmbience[0] = 0;
  }
};

// These helpers only work on strings, so no sound device or fixture is set up. The dot must belong
// to the file name: in "music/a.b/track" the only dot is in a folder, and the result is empty.
TEST(StreamNames, ExtensionBecomesOggWithinTheBuffer) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"sounds/ambient/forest.wav", "sounds/ambient/forest.ogg"},
               {"music/a.b/track.mp3", "music/a.b/track.ogg"},
               {"music/a.b/track", ""},
               {"noext", ""},
               {"x.wav", "x.ogg"}};
  for (const auto& c : cases) EXPECT_EQ(WithOggExtension(c.in, 256), c.out) << c.in;
  // The input fits in 10 bytes, but "abcdef.ogg" is 10 characters and needs an 11th byte for the
  // terminator, so an empty name comes back instead of a cut one.
  EXPECT_EQ(WithOggExtension("abcdef.w", 10), "") << "does not fit";
  EXPECT_EQ(EmitterFileFormat("music/x.wav"), 1);
  EXPECT_EQ(EmitterFileFormat("music/x.WAV"), 1);
  EXPECT_EQ(EmitterFileFormat("music/x.ogg"), 2);
}

TEST_F(StreamsTest, MenuMusicPlaysAndAStopByHandHolds) {
  Ogg("music/menu.ogg");
  // The menu state decides the source of the name: MenuMusicName here, LevelSettings.music when it
  // is 0.
  MenuState = 1;
  std::strcpy(MenuMusicName, "music/menu.ogg");
  startPlayMusic();
  ASSERT_TRUE(MusicStream);
  EXPECT_TRUE(MusicStream->isPlaying());
  EXPECT_TRUE(MusicStream->getRepeat());
  EXPECT_GT(Render(8192).Rms(0, 2048), 1000.0) << "the music is heard";
  // Stopping by hand leaves a flag behind. The next startPlayMusic only clears it, so the music
  // comes back on the second call after the stop and not the first.
  StopMusic();
  startPlayMusic();
  EXPECT_FALSE(MusicStream->isPlaying()) << "the frame's step consumes the flag and does nothing";
  startPlayMusic();
  EXPECT_TRUE(MusicStream->isPlaying());
  // The fade factor scales the requested volume, so even 100 comes out as 0.
  MusicFade.FadeFactor = 0.0f;
  SetMusicVolume(100);
  EXPECT_EQ(MusicStream->getVolume(), 0.0f);
  // A name shorter than five characters is never opened.
  std::strcpy(MenuMusicName, "m.og");
  // With the remembered name emptied, the step cannot skip the work because the file is already
  // open; the unchanged stream then shows that the four-character "m.og" was turned down.
  MusicFileName[0] = 0;
  audio::OutputStreamPtr before = MusicStream;
  startPlayMusic();
  EXPECT_EQ(MusicStream, before);
  std::strcpy(MenuMusicName, "music//menu.ogg");
  // StreamsTest::SetUp does not reset the menu state, so the test puts it back itself.
  MenuState = 0;
}

TEST_F(StreamsTest, LevelMusicAndAmbienceOpenAsOggAndAmbienceResumesAfterTheMenu) {
  Ogg("music/level.ogg", 300);
  // Four seconds of ambience, so the one second rendered below stays well short of the loop's end
  // and positions can be compared directly.
  Ogg("sounds/ambient/forest.ogg", 500, kRate * 4);
  // The settings name .wav files while only .ogg files exist on disk, so the streams open only if
  // the extension is replaced.
  std::strcpy(LevelSettings.music, "music/level.wav");
  std::strcpy(LevelSettings.music2, "sounds/ambient/forest.wav");
  MenuState = 0;
  startPlayMusic();
  UpdateAmbientStream();
  ASSERT_TRUE(MusicStream);
  EXPECT_STREQ(MusicFileName, "music/level.ogg");
  ASSERT_TRUE(AmbientStream);
  EXPECT_TRUE(AmbientStream->isPlaying());
  Render(kRate);
  MenuState = 1;
  // Entering the menu stops the ambience and records its position; the next update outside the
  // menu starts from that record.
  UpdateAmbientStream();
  EXPECT_FALSE(AmbientStream->isPlaying());
  const int32_t saved = SavedAmbientPosition;
  EXPECT_NEAR(double(saved), kRate, 4500.0);
  MenuState = 0;
  UpdateAmbientStream();
  ASSERT_TRUE(AmbientStream);
  EXPECT_TRUE(AmbientStream->isPlaying());
  EXPECT_NEAR(double(AmbientStream->getPosition()), double(saved), 4096.0) << "goes on where it was";
}

TEST_F(StreamsTest, EmittersShareStoppedStreamsAndFadeByFrameTicks) {
  Ogg("music/bed.ogg");
  // The returned number is an index that the other emitter calls take. Two callers adding the same
  // file before either plays it get the same index, and so control the same stream.
  const int32_t a = AddSoundEmitter("music/bed.ogg");
  ASSERT_GE(a, 0);
  EXPECT_EQ(AddSoundEmitter("music/bed.ogg"), a) << "stopped: the same emitter";
  PlayEmitter(a);
  const int32_t b = AddSoundEmitter("music/bed.ogg");
  EXPECT_NE(b, a) << "playing: another";
  EXPECT_EQ(AddSoundEmitter("music/missing.ogg"), -1);
  UpdateSoundEmitters();
  EXPECT_NEAR(GetSoundEmitter(a)->stream->getVolume(), 1.0f, 1e-6f);
  EXPECT_GT(Render(4096).Rms(), 500.0);
  FadeEmitterDown(a, 0.05f);
  int ticks = 0;
  // The limit of 100 makes a fade that never ends fail the test instead of hanging it.
  while (IsEmitterPlaying(a) && ticks < 100) {
    UpdateSoundEmitters();
    ++ticks;
  }
  EXPECT_EQ(ticks, 20) << "a fade at 0.05 takes 20 frame ticks and then stops the stream";
  // The fade up only takes effect in the next update, which also starts the stopped stream again.
  FadeEmitterUp(a, 0.05f);
  UpdateSoundEmitters();
  EXPECT_TRUE(IsEmitterPlaying(a)) << "a fade up restarts it";
  // The menu pauses active emitters and gives them back.
  MenuState = 1;
  UpdateSoundEmitters();
  EXPECT_FALSE(IsEmitterPlaying(a));
  MenuState = 0;
  UpdateSoundEmitters();
  EXPECT_TRUE(IsEmitterPlaying(a));
}

// The listener sits at the origin looking along +z. Between 500 and 2500 the factor falls in a
// straight line: at 1500 it is (2500 - 1500) / 2000 = 0.5. Behind the listener it is multiplied by
// 0.67, giving 0.335 at -1500.
TEST_F(StreamsTest, ThreeDEmitterFallsOffAndIsQuieterBehind) {
  Ogg("music/spot.ogg");
  CameraState.eye[0] = CameraState.eye[1] = CameraState.eye[2] = 0;
  CameraState.target[0] = 0, CameraState.target[1] = 0, CameraState.target[2] = 1;
  BuildListenerMatrix();
  const struct {
    float z, factor;
  } cases[] = {{400, 1.0f}, {1500, 0.5f}, {2600, 0.0f}, {-400, 0.67f}, {-1500, 0.335f}};
  for (const auto& c : cases) {
    const float at[3] = {0, 0, c.z};
    const int32_t e = AddSoundEmitter3D("music/spot.ogg", at, 500, 2500);
    ASSERT_GE(e, 0);
    UpdateEmitterPlacement(*GetSoundEmitter(e), true);
    EXPECT_NEAR(GetSoundEmitter(e)->distanceFactor, c.factor, 1e-3f) << c.z;
  }
  // Looking along +z, +x is to the right, and a pan of 1 is fully right.
  const float right[3] = {1000, 0, 0};
  const int32_t r = AddSoundEmitter3D("music/spot.ogg", right, 500, 2500);
  UpdateEmitterPlacement(*GetSoundEmitter(r), true);
  EXPECT_NEAR(GetSoundEmitter(r)->stream->getPan(), 1.0f, 1e-3f) << "to the right";
}

TEST_F(StreamsTest, SavedEmittersAreReadFieldByField) {
  Ogg("music/bed.ogg");
  const int32_t a = AddSoundEmitter("music/bed.ogg");
  PlayEmitter(a);
  SoundEmitter::SetVolume(a, 0.5f);
  // Half a second is played so that the saved position differs from the start; the check after the
  // reload expects about kRate / 2.
  Render(kRate / 2);
  SoundEmitter& e = *GetSoundEmitter(a);
  e.occlusion.OcclusionCurrent.level = -1234;
  // The array starts uninitialised, so the zeros found in bytes 276 to 279 must have been put
  // there by WriteEmitterRecord.
  uint8_t record[kSoundEmitterRecordSize];
  WriteEmitterRecord(e, record);
  SoundEmitter back;
  ReadEmitterRecord(record, back);
  EXPECT_STREQ(back.name, "music/bed.ogg");
  EXPECT_EQ(back.occlusion.OcclusionCurrent.level, -1234);
  EXPECT_FLOAT_EQ(back.volume, 0.5f);
  for (int i = 276; i < 280; ++i) EXPECT_EQ(record[i], 0) << "the handle slot is not written";
  // A file: the state stored now, read back with a larger stated record size
  // and garbage in the handle slot.
  FILE* f = std::tmpfile();
  ASSERT_TRUE(SaveSoundEmitters(f));
  std::rewind(f);
  // The file starts with two 32-bit numbers, the record count and the size of each record,
  // followed by the records.
  int32_t header[2];
  ASSERT_EQ(std::fread(header, 4, 2, f), 2u);
  EXPECT_EQ(header[1], 412);
  std::vector<uint8_t> one(412);
  ASSERT_EQ(std::fread(one.data(), 1, 412, f), 412u);
  std::fclose(f);
  EXPECT_EQ(one[392], 1) << "saved playing";
  // A handle from an earlier run means nothing after a load; the loader has to ignore this slot
  // and reopen the stream from the name.
  one[276] = one[277] = one[278] = one[279] = 0xAB;
  // The record grows from 412 to 500 bytes, and the 88 added bytes must be passed over without
  // disturbing the known fields.
  one.resize(500, 0xCD);
  f = std::tmpfile();
  const int32_t big[2] = {1, 500};
  std::fwrite(big, 4, 2, f);
  std::fwrite(one.data(), 1, one.size(), f);
  std::rewind(f);
  ASSERT_TRUE(LoadSoundEmitters(f));
  std::fclose(f);
  ASSERT_EQ(SoundEmitterList.size(), 1u);
  ASSERT_TRUE(SoundEmitterList[0]->stream) << "reopened from its name";
  // Loading opens the streams, and this separate call sets those saved as playing going again.
  ResumeSoundEmitters();
  EXPECT_TRUE(SoundEmitterList[0]->stream->isPlaying());
  EXPECT_NEAR(double(SoundEmitterList[0]->stream->getPosition()), kRate / 2.0, 4500.0);
  // Damaged headers are refused without reading on.
  for (const auto& h : {std::array<int32_t, 2>{-1, 412}, std::array<int32_t, 2>{1 << 30, 412},
                        std::array<int32_t, 2>{2, -5}, std::array<int32_t, 2>{3, 412}}) {
    // Each file holds the 8-byte header and nothing else. The cases are a negative count, a count
    // far beyond the file's size, a negative record size, and three plausible records that are not
    // there.
    f = std::tmpfile();
    std::fwrite(h.data(), 4, 2, f);
    std::rewind(f);
    EXPECT_FALSE(LoadSoundEmitters(f)) << h[0] << " " << h[1];
    std::fclose(f);
  }
}

// An EAX zone record.
EaxZone Zone(D3DXVECTOR3 centre, D3DXVECTOR3 half, float yaw, int env, uint32_t priority, bool ambience = false) {
  // A zone is a raw byte record whose fields are reached by offset; vector components lie 4 bytes
  // apart.
  EaxZone z;
  using L = EaxZoneLayout;
  z.SetU8(L::kEnabled, 1);
  for (int k = 0; k < 3; ++k) {
    z.SetF32(L::kPosition + 4 * size_t(k), centre[k]);
    z.SetF32(L::kHalfExtents + 4 * size_t(k), half[k]);
  }
  z.SetF32(L::kYaw, yaw);
  z.SetI32(L::kEnvironment, env);
  z.SetU32(L::kPriority, priority);
  z.SetU8(L::kAmbienceZone, ambience);
  return z;
}

TEST_F(StreamsTest, ListenerZoneChoosesTheEnvironment) {
  // Along x the first zone covers -100 to 100 and the second -50 to 150, so 20 lies in both, -60
  // only in the first and 500 in neither.
  EaxZones = {Zone({0, 0, 0}, {100, 100, 100}, 0, 5, 1), Zone({50, 0, 0}, {100, 100, 100}, 0, 8, 1)};
  SetUpEaxZones();
  ListenerPosition = D3DXVECTOR3(20, 0, 0);
  EXPECT_EQ(FindListenerEaxZone(), 8) << "equal priority: the later one";
  ListenerPosition = D3DXVECTOR3(-60, 0, 0);
  EXPECT_EQ(FindListenerEaxZone(), 5);
  ListenerPosition = D3DXVECTOR3(500, 0, 0);
  EXPECT_EQ(FindListenerEaxZone(), 0);
  UnderwaterFlag = 1;
  // The listener is still outside both zones, so 22 comes from the underwater flag alone.
  EXPECT_EQ(FindListenerEaxZone(), 22);
  UnderwaterFlag = 0;
  // An ambience zone of priority 5 before an environment zone of priority 3.
  EaxZones = {Zone({0, 0, 0}, {100, 100, 100}, 0, 0, 5, true), Zone({0, 0, 0}, {200, 200, 200}, 0, 12, 3)};
  SetUpEaxZones();
  ListenerPosition = D3DXVECTOR3(0, 0, 0);
  // Both zones hold the listener, yet the answer is not the 12 of the lower-priority one. The call
  // also has a side effect: it records the ambience zone's index in CurrentAmbienceZone.
  EXPECT_EQ(FindListenerEaxZone(), 0);
  EXPECT_EQ(CurrentAmbienceZone, 0);
  // A zone turned by 45 degrees holds a point on its turned axis only.
  EaxZones = {Zone({0, 0, 0}, {300, 50, 20}, 45, 9, 1)};
  SetUpEaxZones();
  // This point is about 212 from the centre along one diagonal. On the long axis that is within
  // 300; across it, it is far beyond 20. The check accepts either turning direction, as long as
  // exactly one diagonal is inside.
  ListenerPosition = D3DXVECTOR3(150, 0, -150);
  const int turned = FindListenerEaxZone();
  ListenerPosition = D3DXVECTOR3(150, 0, 150);
  const int other = FindListenerEaxZone();
  EXPECT_NE(turned == 9, other == 9) << "one diagonal inside, the other not";
  // Unturned, the box would hold this point, since 250 is less than 300. Turned, it lies about 177
  // off the long axis, against a half width of 20.
  ListenerPosition = D3DXVECTOR3(250, 0, 0);
  EXPECT_EQ(FindListenerEaxZone(), 0) << "outside the turned box";
  EaxZones.clear();
}

TEST_F(StreamsTest, AmbienceCrossFadesBetweenZonesAndPlaysOneShots) {
  // The two digits before the extension are counted up to give four names in a row. Names without
  // such digits give an empty list.
  EXPECT_EQ(OneShotNames("sounds/amb/cave/03.wav", 256),
            (std::vector<std::string>{"sounds/amb/cave/03.wav", "sounds/amb/cave/04.wav", "sounds/amb/cave/05.wav",
                                      "sounds/amb/cave/06.wav"}));
  EXPECT_TRUE(OneShotNames("x.wav", 256).empty());
  EXPECT_TRUE(OneShotNames(".wav", 256).empty());
  EXPECT_TRUE(OneShotNames("a/b.c/ab.wav", 256).empty());
  // The scale is linear, 1 - 2000 / 10000 = 0.8; read as hundredths of a decibel, -2000 would give
  // 0.1.
  EXPECT_NEAR(AmbienceVolume(-2000), 0.8f, 1e-6f);
  Ogg("sounds/amb/global.ogg", 200, kRate * 2);
  Ogg("sounds/amb/zone.ogg", 700, kRate * 2);
  for (int i = 1; i <= 4; ++i) Wav("sounds/amb/drip0" + std::to_string(i) + ".wav", 900, 2205);
  std::strcpy(LevelAmbience.name, "sounds/amb/global.ogg");
  std::strcpy(LevelAmbience.randomName, "sounds/amb/drip01.wav");
  LevelAmbience.volume = -2000;
  LevelAmbience.zoneAmbience[0] = 10;
  LevelAmbience.zoneAmbience[1] = 8;
  EaxZone z = Zone({0, 0, 5000}, {500, 500, 500}, 0, 3, 2, true);
  std::strcpy(reinterpret_cast<char*>(z.bytes + EaxZoneLayout::kLoopName), "sounds/amb/zone.ogg");
  EaxZones = {z};
  SetUpEaxZones();
  // Runs after the zones are set up, because it also opens each zone's loop and stores the loop's
  // index in the zone record.
  LoadLevelAmbience();
  ASSERT_GE(GlobalAmbienceLoop, 0);
  EXPECT_NEAR(ZoneAmbienceList[size_t(GlobalAmbienceLoop)]->volume, 0.8f, 1e-6f);
  EXPECT_EQ(GlobalOneShots[3], GlobalOneShots[0] + 3);
  // This index counts into ZoneAmbienceList, not into the list that GetSoundEmitter serves.
  const int32_t zoneLoop = EaxZones[0].I32(EaxZoneLayout::kLoopEmitter);
  ASSERT_GE(zoneLoop, 0);
  UpdateSoundListener();
  UpdateSoundEmitters();
  EXPECT_TRUE(ZoneAmbienceList[size_t(GlobalAmbienceLoop)]->stream->isPlaying());
  EXPECT_GT(Render(8192).Rms(), 300.0) << "the level ambience is heard";
  EXPECT_FALSE(ZoneAmbienceList[size_t(zoneLoop)]->stream->isPlaying()) << "zone loops wait for an entry";
  // Eye and target move together, so the listener enters the zone, which spans 4500 to 5500 in z,
  // without turning.
  CameraState.eye[2] = 5000;
  CameraState.target[2] = 5001;
  UpdateSoundListener();
  UpdateSoundListener();
  EXPECT_EQ(CurrentAmbienceZone, 0);
  EXPECT_TRUE(ZoneAmbienceList[size_t(zoneLoop)]->stream->isPlaying());
  EXPECT_EQ(ZoneAmbienceList[size_t(zoneLoop)]->fadeState, 2);
  EXPECT_EQ(ZoneAmbienceList[size_t(GlobalAmbienceLoop)]->fadeState, 1) << "the global loop fades down";
  // Waits of base 10 and spread 8 fall between 6 and 14 seconds.
  for (int i = 0; i < 200; ++i) {
    // A wait of 0 with no one-shot current makes the update draw a new wait, and being in no zone
    // makes it use the level's own values: 10 plus or minus half of 8. The draw is random, hence
    // the 200 rounds.
    OneShotWait = 0.0f;
    CurrentAmbienceZone = PreviousAmbienceZone = -1;
    CurrentOneShot = -1;
    UpdateLevelAmbience();
    EXPECT_GE(OneShotWait, 6.0f);
    EXPECT_LE(OneShotWait, 14.0f);
  }
  EaxZones.clear();
}

// The alarm manager is a single shared instance that reads its settings when it is created. Files,
// level name and clock are therefore prepared first and any old instance destroyed, so that the
// first Instance() call in a test sees them.
class AlarmTest : public StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    Ogg("music/fight1.ogg", 300, kRate * 20);
    Ogg("music/fight2.ogg", 400, kRate * 20);
    Ogg("music/calm.ogg", 500, kRate * 2);
    Ogg("music/rage.ogg", 600, kRate * 2);
    Ogg("music/level_perfect.ogg", 700, kRate);
    // The element is named after the level's key, "arena". Sound3 has a capital S and must not be
    // taken as a track.
    ASSERT_TRUE(dir.Write("scripts/AlarmMusic.xml",
                          "<alarm><arena sound1=\"music/fight1.ogg\" sound2=\"music/fight2.ogg\" Sound3=\"x.ogg\" "
                          "LevelAmbient=\"music/calm.ogg\" rageMusic=\"music/rage.ogg\"/></alarm>"));
    std::strcpy(CurrentLevelName, "levels/arena.txt");
    // At a ramp speed of 10 per second, a step of 0.1 seconds moves the alarm level by 1 for each
    // update.
    GetStepTime()->step = 0.1f;
    GetStepTime()->now = 0.0f;
    AlarmMusicManager::Destroy();
  }
  void TearDown() override {
    // The manager holds emitter indices, so it goes before the sound system is torn down.
    AlarmMusicManager::Destroy();
    StreamsTest::TearDown();
  }
  // The clock is moved on before each update, so n steps are n / 10 seconds of play.
  void Steps(AlarmMusicManager* m, int n) {
    for (int i = 0; i < n; ++i) {
      GetStepTime()->now += GetStepTime()->step;
      m->Update(true);
    }
  }
};

TEST_F(AlarmTest, SettingsNameTheTracksOfTheLevel) {
  EXPECT_EQ(AlarmMusicLevelKey("levels/arena.txt"), "arena");
  EXPECT_EQ(AlarmMusicLevelKey("abcd"), "abcd");
  AlarmMusicManager* m = AlarmMusicManager::Instance();
  EXPECT_EQ(m->m_TrackNames, (std::vector<std::string>{"music/fight1.ogg", "music/fight2.ogg"}))
      << "attributes containing \"sound\", case-sensitive";
  EXPECT_EQ(m->m_TrackEmitters.size(), 2u);
  EXPECT_GE(m->m_AmbienceEmitter, 0);
  EXPECT_GE(m->m_RageEmitter, 0);
  EXPECT_GE(m->m_PerfectEmitter, 0);
  EXPECT_FLOAT_EQ(m->m_VolumeUpSpeed, 10.0f);
}

TEST_F(AlarmTest, AlarmLevelRampsAndTheAmbienceFollowsInversely) {
  AlarmMusicManager* m = AlarmMusicManager::Instance();
  Steps(m, 1);
  EXPECT_NEAR(GetSoundEmitter(m->m_AmbienceEmitter)->volume, 1.0f, 1e-5f) << "ambience full at alarm 0";
  EXPECT_TRUE(IsEmitterPlaying(m->m_AmbienceEmitter));
  m->StartRampUp();
  // Forty steps bring the level to 40: the track plays at 40 / 100 = 0.4 and the ambience at the
  // remaining 0.6.
  Steps(m, 40);
  EXPECT_NEAR(m->m_AlarmLevel, 40.0f, 1e-3f);
  EXPECT_NEAR(GetSoundEmitter(m->m_AmbienceEmitter)->volume, 0.6f, 1e-4f);
  // m_CurrentTrack holds an emitter index, with -1 for none, and not a place in m_TrackNames.
  ASSERT_NE(m->m_CurrentTrack, -1);
  EXPECT_TRUE(IsEmitterPlaying(m->m_CurrentTrack));
  EXPECT_NEAR(GetSoundEmitter(m->m_CurrentTrack)->volume, 0.4f, 1e-4f);
  Steps(m, 10);
  EXPECT_NEAR(m->m_AlarmLevel, 50.0f, 1e-3f) << "five seconds of play time";
  Steps(m, 3);
  EXPECT_LT(m->m_AlarmLevel, 50.0f) << "then it falls";
  Steps(m, 60);
  // The comparison is exact: the falling level has to stop at 0 and not pass below it.
  EXPECT_EQ(m->m_AlarmLevel, 0.0f);
  EXPECT_EQ(m->m_CurrentTrack == -1 || !IsEmitterPlaying(m->m_CurrentTrack), true) << "the track stops at 0";
}

TEST_F(AlarmTest, RageEnvelopeAndSavedState) {
  AlarmMusicManager* m = AlarmMusicManager::Instance();
  m->StartRage();
  // Steps add up across the rows: the level rises to 1 over the first second, holds until 4.5
  // seconds and is back at 0.5 by 5.0. The six steps after the loop reach 5.6 seconds, past the
  // end of the fall.
  const struct {
    int steps;
    float level;
  } points[] = {{5, 0.5f}, {5, 1.0f}, {35, 1.0f}, {5, 0.5f}};
  for (const auto& p : points) {
    Steps(m, p.steps);
    EXPECT_NEAR(m->m_RageLevel, p.level, 1e-3f) << m->m_RageTime;
  }
  Steps(m, 6);
  EXPECT_FALSE(m->m_RageActive);
  m->StartRampUp();
  Steps(m, 20);
  std::stringstream archive;
  ASSERT_TRUE(m->Save(archive));
  // A new instance starts without the old level, so the 20 found after loading can only come from
  // the archive.
  AlarmMusicManager::Destroy();
  AlarmMusicManager* n = AlarmMusicManager::Instance();
  ASSERT_TRUE(n->Load(archive));
  EXPECT_NEAR(n->m_AlarmLevel, 20.0f, 1e-3f);
  // The state was saved in the middle of a ramp, but the ramp is not taken up again after a load.
  EXPECT_EQ(n->m_RampDirection, 0);
  std::stringstream damaged("not an archive at all");
  EXPECT_FALSE(n->Load(damaged));
  EXPECT_NEAR(n->m_AlarmLevel, 20.0f, 1e-3f) << "a damaged archive changes nothing";
}

}  // namespace
