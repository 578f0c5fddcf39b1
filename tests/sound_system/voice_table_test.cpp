// The voice table on the loopback output: registration and sharing, the WAV
// rule and its refusals, levels by distance and volume, pitch, suspend and
// resume, pauses.
#include "SoundSystemFixture.h"
#include "device/FrameClock.h"
#include "core/ConsoleVars.h"
#include "base/log/LogMgr.h"
#include "TestFiles.h"
#include "world/SceneRecords.h"

using namespace soundtest;

namespace {

// Registers generated WAV files through the voice table, drives them with PlayVoice or the update
// calls, and checks the voices' fields, buffer state and rendered loopback output. Most tests run
// on a fixture that brings the sound system up; the tests without a device, or with effects off,
// set up and close the audio device themselves. Settings such as SoundOn, SoundVolume,
// ScriptSlowMotion, CameraState and SceneClock are globals shared with the code under test, so
// each must be set before the call that reads it. Pause finding, the volume law and the listener
// matrix are tested directly, without playing anything.
TEST(VolumeLaw, PercentOfALevel) {
  // The expected values move linearly from the base level at 100 percent to -6000 at 0 percent:
  // base -2000 at 50 gives -4000, half of the way down. Bases already below -6000 stay as they
  // are, so -8000 at 50 is not raised.
  const struct {
    int32_t base, percent, result;
  } cases[] = {{0, 100, 0},         {0, 0, -6000},         {-8000, 50, -8000}, {-2000, 50, -4000},
               {-3000, 0, -6000},   {-12000, 100, -12000}, {0, 50, -3000},     {-1000, 100, -1000}};
  for (const auto& c : cases) EXPECT_EQ(VolumeFromPercent(c.base, c.percent), c.result) << c.base << " " << c.percent;
}

class VoiceTableTest : public SoundSystemTest {};

TEST_F(VoiceTableTest, RegisteringSharesLoadedSamples) {
  Wav("sounds/a.wav");
  // The count covers the whole process, so the checks below compare against this baseline instead
  // of absolute numbers.
  const int before = dsound::SoundBuffer::LiveSampleCount();
  EXPECT_EQ(RegisterSound("a.w", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0), -1) << "three characters";
  const int first = RegisterSound("sounds/a.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0);
  ASSERT_GE(first, 0);
  EXPECT_STREQ(GetSoundVoice(first)->Name, "sounds/a.wav");
  // The first voice is not released, so the same name gets a second table entry instead of the
  // existing one.
  const int copy = RegisterSound("sounds/a.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0);
  EXPECT_NE(copy, first);
  EXPECT_STREQ(GetSoundVoice(copy)->Name, "") << "an extra copy has no name";
  const int third = RegisterSound("sounds/a.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0);
  EXPECT_NE(third, copy);
  EXPECT_EQ(DuplicatedVoiceCount, 2u);
  // The ninth argument is what differs from the calls above: with 1, the named voice is returned
  // even though it has not been released, and no copy is made.
  EXPECT_EQ(RegisterSound("sounds/a.wav", -1, -1, 0, 0, nullptr, 0, 0, 1, 0, 0), first) << "shared when busy";
  EXPECT_EQ(dsound::SoundBuffer::LiveSampleCount(), before + 1) << "the file is read once";
  const D3DXVECTOR3 at(0, 0, 0);
  const int placed = RegisterSound("sounds/a.wav", 0, 1000, 0, 1, &at, 0, 0, 0, 0, 0);
  EXPECT_EQ(dsound::SoundBuffer::LiveSampleCount(), before + 2) << "3D and 2D load apart";
  EXPECT_TRUE(GetSoundVoice(placed)->Is3D);
  // A released voice is taken over by the next registration of its name; an
  // extra copy is never found by name.
  GetSoundVoice(copy)->Released = 1;
  // Both the copy and the named voice are now released, so getting `first` back below shows that
  // the choice goes by name.
  GetSoundVoice(first)->Released = 1;
  // Taking over an entry also applies the new arguments: distances 5 and 50 and the looping flag
  // replace those of the first registration.
  EXPECT_EQ(RegisterSound("sounds/a.wav", 5, 50, 0, 0, nullptr, 1, 0, 0, 0, 0), first);
  EXPECT_FALSE(GetSoundVoice(first)->Released);
  EXPECT_TRUE(GetSoundVoice(first)->Looping);
  EXPECT_FLOAT_EQ(GetSoundVoice(first)->MaxDistance, 50.0f);
  FreeAllSounds();
  EXPECT_EQ(VoiceCount(), 0);
  // Four voices shared two samples. Returning exactly to the baseline rules out both a leaked
  // sample and one released once per voice.
  EXPECT_EQ(dsound::SoundBuffer::LiveSampleCount(), before) << "every sample released once";
}

TEST_F(VoiceTableTest, StereoFileRegisteredAsThreeDPlaysAsTwoD) {
  // 8820 interleaved values make 4410 stereo frames of 4 bytes, hence the 17640 data bytes stated
  // below.
  std::vector<int16_t> stereo(8820, 1000);
  ASSERT_TRUE(dir.Write("s.wav", soundtest::Wav(stereo.data(), 17640, 2, kRate, 16)));
  const D3DXVECTOR3 at(0, 0, 0);
  // The fifth argument asks for 3D; a stereo file turns this into a 2D registration and does not
  // make it fail.
  const int v = RegisterSound("s.wav", 0, 1000, 0, 1, &at, 0, 0, 0, 0, 0);
  ASSERT_GE(v, 0);
  EXPECT_FALSE(GetSoundVoice(v)->Is3D);
}

TEST_F(VoiceTableTest, WaveFilesOutsideTheRuleAreRefused) {
  const auto tone = Tone(441, kRate, 1200);  // 2400 bytes: room for every stated size below
  std::string listChunk = soundtest::Wav(tone.data(), 2000, 1, kRate, 16);
  // Offset 36 follows the 12-byte RIFF header and the 24-byte fmt chunk, so the data chunk's tag
  // is overwritten and a LIST chunk stands in its place.
  listChunk.replace(36, 4, "LIST");
  // Each row breaks one thing: sample width, format tag, chunk order, a file cut to 1000 bytes
  // though it states 2000 of data, a stated size far past the end, a file ending after its 12-byte
  // header, and no RIFF tag. The header row passes its length explicitly because the text contains
  // zero bytes.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bits24.wav", soundtest::Wav(tone.data(), 2001, 1, kRate, 24)},
      {"adpcm.wav", soundtest::Wav(tone.data(), 2000, 1, kRate, 4, 2)},
      {"list.wav", listChunk},
      {"short.wav", soundtest::Wav(tone.data(), 2000, 1, kRate, 16).substr(0, 1000)},
      {"past.wav", soundtest::Wav(tone.data(), 2000, 1, kRate, 16, 1, 0x7FFFFFF0)},
      {"header.wav", std::string("RIFF\x10\0\0\0WAVE", 12)},
      {"notriff.wav", std::string(60, 'x')},
  };
  LogMgr* previous = g_LogMgr;
  {
    // The inner scope destroys this log before its file is read back, and g_LogMgr is then set to
    // its earlier value so that it cannot be left pointing at the dead local.
    LogMgr log(dir / "log.html");
    for (const auto& c : cases) {
      ASSERT_TRUE(dir.Write(c.name, c.bytes));
      EXPECT_EQ(RegisterSound(c.name, -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0), -1) << c.name;
      EXPECT_EQ(GetSoundSource(c.name, false, false, false), nullptr) << c.name;
    }
  }
  g_LogMgr = previous;
  const std::string logText = testfiles::ReadFile(dir / "log.html");
  for (const auto& c : cases) EXPECT_NE(logText.find(c.name), std::string::npos) << "a log row names " << c.name;
  EXPECT_EQ(VoiceCount(), 0) << "a failed load leaves no entry";
  EXPECT_EQ(RegisterSound("missing.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(RegisterSound("../outside.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0), -1);
  // The name is 151 characters long: 7 for the folder, 140 for the run of n and 4 for the
  // extension.
  EXPECT_EQ(RegisterSound(("sounds/" + std::string(140, 'n') + ".wav").c_str(), -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0),
            -1)
      << "names that do not fit";
  // 8-bit data plays.
  std::vector<uint8_t> eight(4000, 128);
  // 8-bit WAV samples are unsigned with 128 as silence, and one byte each, so 4000 bytes are 4000
  // samples.
  ASSERT_TRUE(dir.Write("eight.wav", soundtest::Wav(eight.data(), 4000, 1, 22050, 8)));
  EXPECT_GE(RegisterSound("eight.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0), 0);
}

TEST_F(VoiceTableTest, TwoDVoiceLevelFollowsTheEffectsVolume) {
  Wav("t.wav");
  const int v = RegisterSound("t.wav", -1, -1, 0, 0, nullptr, 1, 0, 0, 0, 0);
  PlayVoice(v, 1, true, -1.0f);
  EXPECT_EQ(GetVoiceStatus(v), dsound::kStatusPlaying | dsound::kStatusLooping);
  // This first stretch is rendered and dropped, so the RMS below is measured away from the start
  // of playback. The same is done after each level change.
  Render(2048);
  const double full = Render(8192).Rms();
  ASSERT_GT(full, 1000.0);
  SoundVolume = 50;
  PlayVoice(v, 1, false, -1.0f);
  // Full level at 50 percent lies half way to -6000. The buffer takes the new level from the
  // PlayVoice call, while the voice is already playing.
  EXPECT_EQ(GetSoundVoice(v)->Buffer->GetVolume(), -3000);
  Render(2048);
  // Levels are hundredths of a decibel, so -3000 is -30 dB, a gain of about 0.032.
  EXPECT_NEAR(Render(8192).Rms() / full, dsound::GainFromMillibels(-3000), 0.01);
  StopVoice(v);
  EXPECT_EQ(GetVoiceStatus(v), 0u);
  EXPECT_FALSE(GetSoundVoice(v)->Active);
  EXPECT_LE(Render(4096).MaxAbs(1024), 2) << "silence after stop";
  // At 0 percent the level is -6000: stopped instead of started.
  SoundVolume = 0;
  PlayVoice(v, 1, true, -1.0f);
  EXPECT_EQ(GetVoiceStatus(v), 0u);
  // Playing records that the voice was asked to play, not that its buffer runs, so it can be set
  // while the status is 0.
  EXPECT_TRUE(GetSoundVoice(v)->Playing);
}

TEST_F(VoiceTableTest, ThreeDVoiceFallsOffBetweenItsDistances) {
  Wav("p.wav");
  const D3DXVECTOR3 at(0, 0, 1000);
  const int v = RegisterSound("p.wav", 500, 2500, 0, 1, &at, 1, 0, 0, 0, 0);
  ASSERT_GE(v, 0);
  // The last argument is the squared distance to the listener; 3000 lies beyond this voice's
  // maximum of 2500.
  PlayVoice(v, 1, true, 3000.0f * 3000.0f);
  EXPECT_EQ(GetVoiceStatus(v), 0u) << "beyond the maximum distance nothing changes";
  EXPECT_FALSE(GetSoundVoice(v)->Playing);
  PlayVoice(v, 1, true, 500.0f * 500.0f);
  EXPECT_EQ(GetSoundVoice(v)->Buffer->GetVolume(), 0) << "full at the minimum distance";
  Render(2048);
  const double full = Render(8192).Rms();
  PlayVoice(v, 1, false, 1500.0f * 1500.0f);
  // (1500 - 500) / (2500 - 500) is 0.5, and half of a 4000 range gives -2000. That is -20 dB, the
  // factor 0.1 expected of the RMS below.
  EXPECT_EQ(GetSoundVoice(v)->Buffer->GetVolume(), -2000) << "half way: half the fall-off range";
  Render(2048);
  EXPECT_NEAR(Render(8192).Rms() / full, 0.1, 0.01);
}

TEST_F(VoiceTableTest, SlowMotionPitchSpareExemptVoices) {
  Wav("m.wav");
  const int v = RegisterSound("m.wav", -1, -1, 0, 0, nullptr, 1, 0, 0, 0, 0);
  // A second registration of the same file gives a separate voice, so the exemption marks this one
  // alone.
  const int exempt = RegisterSound("m.wav", -1, -1, 0, 0, nullptr, 1, 0, 0, 0, 0);
  MarkVoiceSlowMotionExempt(exempt);
  ScriptSlowMotion = 1;
  cv::slowmomult = 0.5f;
  PlayVoice(v, 1, true, -1);
  PlayVoice(exempt, 1, true, -1);
  EXPECT_EQ(GetSoundVoice(v)->Buffer->GetFrequency(), 5000u);
  EXPECT_EQ(GetSoundVoice(exempt)->Buffer->GetFrequency(), uint32_t(kRate));
  ScriptSlowMotion = 0;
  // Clearing the flag is followed by nothing but this call, so PlayVoice itself puts the normal
  // rate back on a voice that is already playing.
  PlayVoice(v, 1, false, -1);
  EXPECT_EQ(GetSoundVoice(v)->Buffer->GetFrequency(), uint32_t(kRate));
}

TEST_F(VoiceTableTest, SuspendAndResumeKeepWhatPlayed) {
  Wav("l.wav");
  Wav("o.wav");
  const int looping = RegisterSound("l.wav", -1, -1, 0, 0, nullptr, 1, 0, 0, 0, 0);
  const int idle = RegisterSound("o.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0);
  GetSoundVoice(looping)->Active = 1;
  PlayVoice(looping, 1, true, -1);
  Render(4410);
  SuspendAllSounds();
  // Changing the level while suspended checks that resuming sets it again: the volume is expected
  // back at 0 afterwards.
  SetAllSoundsVolume(-10000);
  EXPECT_EQ(GetSoundVoice(looping)->Buffer->GetVolume(), -10000);
  ResumeAllSounds();
  EXPECT_EQ(GetVoiceStatus(looping), dsound::kStatusPlaying | dsound::kStatusLooping);
  EXPECT_EQ(GetVoiceStatus(idle), 0u);
  EXPECT_TRUE(GetSoundVoice(looping)->Active);
  // The position is in bytes, 2 per 16-bit sample. About 4410 samples were rendered, so at least
  // 4000 shows that playback went on from where it stopped and did not restart.
  EXPECT_GE(GetSoundVoice(looping)->Buffer->GetCurrentPosition(), 4000u * 2);
  EXPECT_EQ(GetSoundVoice(looping)->Buffer->GetVolume(), 0);
  SetAllSoundsVolume(0);
  EXPECT_EQ(GetSoundVoice(idle)->Buffer->GetVolume(), 0) << "the offset law at 100 percent";
}

TEST_F(VoiceTableTest, UpdateEndsOneShotsAndStopsLoopsOutOfRange) {
  Wav("one.wav", 441, 2205);
  Wav("loop.wav");
  const D3DXVECTOR3 near(0, 0, 100);
  const int once = RegisterSound("one.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0);
  const int loop3d = RegisterSound("loop.wav", 0, 1000, 0, 1, &near, 1, 0, 0, 0, 0);
  // No PlayVoice call follows: setting Active is enough for UpdateSoundListener to start the
  // voices.
  GetSoundVoice(once)->Active = 1;
  GetSoundVoice(loop3d)->Active = 1;
  UpdateSoundListener();
  EXPECT_TRUE(GetVoiceStatus(once) & dsound::kStatusPlaying);
  EXPECT_TRUE(GetVoiceStatus(loop3d) & dsound::kStatusPlaying);
  // This renders twice the one-shot's 2205 samples, so it has surely ended before the next update
  // looks at it.
  Render(4410);
  UpdateSoundListener();
  EXPECT_FALSE(GetSoundVoice(once)->Active) << "a finished one-shot";
  EXPECT_FALSE(GetSoundVoice(once)->Playing);
  // The listener moves to z 5000, 4900 away from the loop at z 100 and past its maximum of 1000.
  // The target moves along so that the view still points along +z.
  CameraState.eye[2] = 5000;
  CameraState.target[2] = 5001;
  UpdateSoundListener();
  EXPECT_EQ(GetVoiceStatus(loop3d), 0u) << "out of range";
  // Going out of range stops the buffer but keeps Active, unlike the finished one-shot, which
  // loses it.
  EXPECT_TRUE(GetSoundVoice(loop3d)->Active);
}

TEST(FindPauses, QuietRunsLongerThanSeventyFiveSamples) {
  std::vector<int16_t> s;
  auto run = [&](int n, int16_t v) { s.insert(s.end(), size_t(n), v); };
  run(10, 5000);
  run(75, 100);  // too short
  run(10, 5000);
  // Together with the -1500 run after it, this pins the threshold: an amplitude of 1499 is quiet,
  // 1500 is not.
  run(76, -1499);  // counts
  run(10, -1500);
  run(200, 0);  // open at the end: dropped
  // The length goes in as bytes, while the results are sample indexes.
  const auto p = FindPauses(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size() * 2), 16);
  ASSERT_EQ(p.size(), 1u);
  // The runs before it take 10 + 75 + 10 = 95 samples, and 76 more end at 171, so a pause is a
  // start and an exclusive end.
  EXPECT_EQ(p[0].first, 95u);
  EXPECT_EQ(p[0].second, 171u);
  EXPECT_TRUE(FindPauses(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size() * 2), 8).empty());
}

}  // namespace

namespace {

// Without a device the game goes on silent: one log row, and every sound
// entry point gives its neutral answer.
TEST(SoundDeviceMissing, GameRunsSilentWithOneLogRow) {
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.Write("a.wav", soundtest::ToneWav(441, 22050, 2205)));
  // The device name has to be in the environment before InitSoundDevice runs.
  setenv("ENGINE_SOUND_DEVICE", "no such sound device", 1);
  SoundOn = 1;
  LogMgr* previous = g_LogMgr;
  {
    LogMgr log(dir / "log.html");
    InitSoundDevice();
    EXPECT_FALSE(SoundDeviceReady);
    EXPECT_EQ(SoundOn, 0);
    EXPECT_EQ(AudioLibraryMissing, 1);
    EXPECT_EQ(RegisterSound("a.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(GetSoundSource("a.wav", false, false, false), nullptr);
    EXPECT_EQ(OpenStream("a.wav", true, 1), nullptr);
    EXPECT_EQ(AddSoundEmitter("a.wav"), -1);
    // These calls have no result to check; the test asks only that they return without a device,
    // PlayVoice even for an index no voice was registered under.
    startPlayMusic();
    UpdateAmbientStream();
    UpdateSoundListener();
    UpdateSoundEmitters();
    PlayVoice(0, 0, true, -1);
  }
  g_LogMgr = previous;
  unsetenv("ENGINE_SOUND_DEVICE");
  // The failed start set SoundOn to 0; it is put back because later tests in the same process
  // share it.
  SoundOn = 1;
  const std::string text = testfiles::ReadFile(dir / "log.html");
  size_t rows = 0;
  // Counting every occurrence shows that the calls made after the failed start add no further row.
  for (size_t at = text.find("No sound device"); at != std::string::npos; at = text.find("No sound device", at + 1))
    ++rows;
  EXPECT_EQ(rows, 1u);
  CloseAudioDevice();
}

// Effect sounds switched off: the stream device still opens, no voice registers.
TEST(SoundDeviceOff, StreamsOpenWithoutEffectSounds) {
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.Write("a.wav", soundtest::ToneWav(441, 22050, 2205)));
  soundtest::Loopback loop;
  SoundOn = 0;
  InitSoundDevice();
  // This flag speaks for effect sounds only. AudioLibraryMissing stays 0 here, which tells sounds
  // switched off from a device that could not be opened.
  EXPECT_FALSE(SoundDeviceReady);
  EXPECT_EQ(AudioLibraryMissing, 0);
  EXPECT_EQ(RegisterSound("a.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0), -1);
  EXPECT_NE(OpenStream("a.wav", true, 1), nullptr);
  SoundOn = 1;
  CloseAudioDevice();
}

}  // namespace

namespace {

TEST(ListenerMatrix, CarriesWorldPointsIntoTheListenersView) {
  // The eye stands at (100, 0, 100) in every case. Looking along +x, the point (100, 0, 0) is
  // offset by (0, 0, -100), which becomes 100 to the right.
  const struct {
    float look[3];
    float point[3];
    float expected[3];
  } cases[] = {
      {{0, 0, 1}, {100, 0, 300}, {0, 0, 200}},      // ahead along +z
      {{1, 0, 0}, {300, 0, 100}, {0, 0, 200}},      // ahead along +x
      {{1, 0, 0}, {100, 0, 0}, {100, 0, 0}},        // looking +x, -z is on the right
      {{0, 0, -1}, {100, 50, 0}, {0, 50, 100}},     // looking back: heights stay
      {{1, 5, 0}, {300, 0, 100}, {0, 0, 200}},      // the pitch of the look is ignored
  };
  for (const auto& c : cases) {
    CameraState = CameraStateRecord();
    for (int k = 0; k < 3; ++k) {
      CameraState.eye[k] = k == 1 ? 0.0f : 100.0f;
      // The look is added without normalising, so (1, 5, 0) also checks that its length and height
      // do not scale the result.
      CameraState.target[k] = CameraState.eye[k] + c.look[k];
    }
    // The matrix has to be rebuilt after each change of CameraState, before ToListenerSpace is
    // used.
    BuildListenerMatrix();
    const D3DXVECTOR3 p = ToListenerSpace(c.point);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.expected[k], 1e-3f) << k << " look " << c.look[0] << "," << c.look[2];
  }
  CameraState = CameraStateRecord();
}

}  // namespace

namespace {

// The level's sound points (the scene file's rows, bound at start-up) drive
// their voices: a switched-off point's voice goes inactive, an idle point
// with a repeat interval starts a wait, and an ended wait rewinds the voice.
TEST_F(VoiceTableTest, LevelSoundPointsSwitchAndRepeatTheirVoices) {
  Wav("sounds/p.wav");
  const int off = RegisterSound("sounds/p.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0);
  const int repeating = RegisterSound("sounds/p.wav", -1, -1, 0, 0, nullptr, 0, 0, 0, 0, 0);
  ASSERT_GE(off, 0);
  ASSERT_GE(repeating, 0);
  LevelSoundPointRecords.assign(2, LevelSoundPointRecord());
  // These references stay valid because the vector is not resized again until it is cleared at the
  // end.
  LevelSoundPointRecord& a = LevelSoundPointRecords[0];
  LevelSoundPointRecord& b = LevelSoundPointRecords[1];
  a.SetI32(LevelSoundPointRecord::kVoice, off);
  a.SetU8(LevelSoundPointRecord::kVoiceFlag, 0);
  b.SetI32(LevelSoundPointRecord::kVoice, repeating);
  b.SetU8(LevelSoundPointRecord::kVoiceFlag, 1);
  b.SetI32(160, 5);  // the repeat interval in seconds
  GetSoundVoice(off)->Active = 1;
  // The voice is marked active but was never played, so its buffer is idle, which is the state
  // that starts a wait.
  GetSoundVoice(repeating)->Active = 1;
  SceneClock = 10.0;
  UpdateSoundPointRepeats();
  EXPECT_EQ(GetSoundVoice(off)->Active, 0) << "the switched-off point's voice";
  EXPECT_EQ(GetSoundVoice(repeating)->Active, 1);
  EXPECT_EQ(b.F32(LevelSoundPointRecord::kRuntime1), 10.0f) << "the wait starts now";
  // The length of the wait is not fixed, so the test checks only its range, 0 to the 5 second
  // interval.
  const float wait = b.F32(LevelSoundPointRecord::kRuntime0);
  EXPECT_GE(wait, 0.0f);
  EXPECT_LE(wait, 5.0f);
  // A stored 0 also means that no wait is running, so a wait of zero length leaves nothing to end.
  if (wait > 0.0f) {
    // Cleared so that the 1 expected below can only come from the second update.
    GetSoundVoice(repeating)->RewindOnStart = 0;
    // The clock is set exactly to start plus wait, so a wait counts as over once its full length
    // is reached.
    SceneClock = 10.0 + wait;
    UpdateSoundPointRepeats();
    EXPECT_EQ(b.F32(LevelSoundPointRecord::kRuntime0), 0.0f) << "the wait is over";
    EXPECT_EQ(GetSoundVoice(repeating)->RewindOnStart, 1);
  }
  LevelSoundPointRecords.clear();
}

}  // namespace
