// A game folder with generated sound files, the sound device on OpenAL
// Soft's loopback output, and helpers to mix and read back.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <thread>

#include "GameDir.h"
#include "SoundFixtures.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "app/ServiceBindings.h"
#include "device/CameraState.h"
#include "sound/EaxZones.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"

namespace soundtest {

constexpr int kRate = 44100;

// A tone file written by libsndfile (WAV PCM 16 or Ogg Vorbis).
inline void WriteToneFile(const std::string& path, int format, int channels, double hz, int frames) {
  testfiles::WriteFile(path, "");
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f);
  const auto t = Tone(hz, kRate, frames);
  std::vector<int16_t> all(size_t(frames * channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) all[size_t(i * channels + c)] = t[size_t(i)];
  sf_writef_short(f, all.data(), frames);
  sf_close(f);
}

// The sound loader thread for the life of the object.
struct LoaderThread {
  std::thread thread{SoundLoaderThread};
  ~LoaderThread() {
    StopSoundLoaderThread();
    thread.join();
  }
};

class SoundSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.entered());
    ASSERT_TRUE(loop.ok);
    SoundOn = 1;
    MusicOn = 1;
    MusicVolume = 100;
    SoundVolume = 100;
    UseEax = 1;
    SoundHardwareAcceleration = 1;
    CameraState = CameraStateRecord();
    MenuState = 0;
    // The level's music names and the other start-up bindings.
    BindCoreServices();
    InitSoundDevice();
    ASSERT_TRUE(SoundDeviceReady);
  }
  void TearDown() override {
    FreeAllSounds();
    FreeSoundEmitters();
    FreeZoneAmbience();
    ReleaseSoundDevice();
    CloseAudioDevice();
  }
  // A canonical 44-byte-header tone WAV at `name` in the game folder.
  void Wav(const std::string& name, double hz = 441, int frames = kRate, double amplitude = 12000) {
    ASSERT_TRUE(dir.Write(name, ToneWav(hz, kRate, frames, amplitude)));
  }
  void Ogg(const std::string& name, double hz = 441, int frames = kRate) {
    WriteToneFile(dir / name, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, hz, frames);
  }
  testfiles::GameDir dir;
  Loopback loop{kRate};
};

}  // namespace soundtest
