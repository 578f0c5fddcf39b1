// The sound loader thread's hand-over under load: the frame side asks for
// queued sources, plays, stops, appends and frees while the loader loads
// batches. Run under ThreadSanitizer by scripts/test-sanitizers.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "GameDir.h"
#include "PollUntil.h"
#include "SoundFixtures.h"
#include "core/LoopState.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"

namespace {

TEST(SoundLoaderThread, QueuedLoadsHandOverWithoutRaces) {
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(dir.Write("sounds/l" + std::to_string(i) + ".wav", soundtest::ToneWav(300 + 50 * i, 22050, 2205)));
  SoundOn = 1;
  MenuState = 0;
  InitSoundDevice();
  ASSERT_TRUE(SoundDeviceReady);
  std::thread loader(SoundLoaderThread);
  int loaded = 0, requested = 0;
  for (int round = 0; round < 6; ++round) {
    std::vector<SoundSource*> mine;
    for (int frame = 0; frame < 40; ++frame) {
      // The frame side asks for sources (same names share, busy ones copy)...
      const std::string name = "sounds/l" + std::to_string((frame * 3 + round) % 8) + ".wav";
      if (SoundSource* s = GetSoundSource(name, frame % 2 == 0, true, frame % 5 == 0)) {
        const float at[3] = {float(frame), 0, 0};
        s->SetPlacement(at, 0, 5000, 1.0f);
        s->Play(frame % 3 == 0, true, false, true);
        if (frame % 4 == 0) s->Stop();
        mine.push_back(s);
        ++requested;
      }
      // ...and runs its frame while the loader may be loading a batch.
      UpdateSoundListener();
      std::this_thread::yield();
    }
    // Frames run until every queued load has ended.
    testwait::PollUntil(
        [&] {
          for (SoundSource* s : mine)
            if (s->Queued || s->LoadState != 0) return false;
          return true;
        },
        [] { UpdateSoundListener(); });
    for (SoundSource* s : mine) {
      EXPECT_FALSE(s->Queued);
      EXPECT_EQ(s->LoadState, 0);
      loaded += s->Buffer != nullptr;
    }
    if (round % 2 == 1) {
      clear_snd_cashe("clear_snd_cashe", "");
    } else {
      FreeSoundSources();  // waits for a running batch
    }
  }
  StopSoundLoaderThread();
  loader.join();
  EXPECT_GT(loaded, requested / 2);
  FreeAllSounds();
  ReleaseSoundDevice();
  CloseAudioDevice();
}

}  // namespace

namespace {

// Registration from two threads (the level loader's and the worker's) while
// the frame updates the voices it already has.
TEST(VoiceTableThreads, RegistrationAppendsWhileTheUpdateRuns) {
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(dir.Write("sounds/r" + std::to_string(i) + ".wav", soundtest::ToneWav(300 + 70 * i, 22050, 1102)));
  SoundOn = 1;
  MenuState = 0;
  InitSoundDevice();
  ASSERT_TRUE(SoundDeviceReady);
  std::atomic<int> registered{0};
  auto registerMany = [&registered](int offset) {
    for (int k = 0; k < 150; ++k) {
      const D3DXVECTOR3 at(float(k), 0, 100);
      const int v = RegisterSound(("sounds/r" + std::to_string((k + offset) % 4) + ".wav").c_str(), 0, 5000, 0,
                                  uint8_t(k % 2), &at, uint8_t(k % 3 == 0), 0, uint8_t(k % 5 == 0), 0, 0);
      if (v >= 0) ++registered;
    }
  };
  std::thread a(registerMany, 0), b(registerMany, 1);
  for (int frame = 0; frame < 200; ++frame) {
    for (int32_t i = 0; i < VoiceCount(); i += 7)
      if (SoundVoice* v = GetSoundVoice(i)) PlayVoice(i, v->Looping, false, 100.0f);
    UpdateSoundListener();
  }
  a.join();
  b.join();
  EXPECT_EQ(registered.load(), 300);
  EXPECT_LE(VoiceCount(), 300);
  for (int32_t i = 0; i < VoiceCount(); ++i) EXPECT_TRUE(GetSoundVoice(i)->Buffer) << i;
  FreeAllSounds();
  ReleaseSoundDevice();
  CloseAudioDevice();
}

}  // namespace
