// The explosion sound bank on OpenAL Soft's loopback output: what the level
// load registers, one voice in effect per kind (a second explosion of a kind
// is silent while the first sounds, other kinds sound together, the kind is
// free again once its sound has ended), hearing distance, the sound system
// switched off, and kinds that were never registered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GameDir.h"
#include "SoundFixtures.h"
#include "app/ServiceBindings.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "device/CameraState.h"
#include "game/weapons/ExplosionSounds.h"
#include "sound/EaxZones.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"

namespace {

constexpr int kRate = 44100;
const char* const kFiles[kRegisteredExplosionKinds] = {
    "sounds/predmet/explosion/explosion_01.wav",
    "sounds/predmet/explosion/explosion_02.wav",
    "sounds/predmet/explosion/explosion_plazma.wav",
    "sounds/predmet/explosion/watersplash.wav",
};

class ExplosionSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.entered());
    ASSERT_TRUE(loop_.ok);
    savedSoundOn_ = SoundOn;
    SoundOn = 1;
    SoundVolume = 100;
    CameraState = CameraStateRecord();  // the listener at the origin
    MenuState = 0;
    BindCoreServices();
    InitSoundDevice();
    ASSERT_TRUE(SoundDeviceReady);
    FreeAllSounds();  // voice 0 is the first registered here
    BuildListenerMatrix();
    // Tenth-of-a-second tones, each kind its own pitch.
    for (int k = 0; k < kRegisteredExplosionKinds; ++k)
      ASSERT_TRUE(dir_.Write(kFiles[k], soundtest::ToneWav(220.0 * (k + 1), kRate, kRate / 10)));
  }
  void TearDown() override {
    SoundOn = 1;
    FreeAllSounds();
    FreeSoundEmitters();
    FreeZoneAmbience();
    ReleaseSoundDevice();
    CloseAudioDevice();
    SoundOn = savedSoundOn_;
  }

  static int32_t VoiceOf(int kind) { return GetExplosionSoundBank().copies[0].voices[kind][0]; }
  static bool Sounds(int32_t voice) { return (GetVoiceStatus(voice) & dsound::kStatusPlaying) != 0; }
  static void Explode(int kind, float x) {
    const float point[3] = {x, 0.0f, 0.0f};
    PlayExplosionSound(kind, point);
  }

  testfiles::GameDir dir_;
  soundtest::Loopback loop_{kRate};
  int32_t savedSoundOn_ = 0;
};

TEST_F(ExplosionSoundTest, LevelLoadFillsEveryCopyAndVariantOfTheFourKindsWithOneVoice) {
  InitProjectileEffectResources();
  const ExplosionSoundBank& bank = GetExplosionSoundBank();
  for (int kind = 0; kind < kExplosionKinds; ++kind) {
    SCOPED_TRACE(kind);
    const bool registered = kind < kRegisteredExplosionKinds;
    const int32_t voice = bank.copies[0].voices[kind][0];
    if (registered) {
      ASSERT_GE(voice, 0);
      EXPECT_EQ(GetSoundVoice(voice)->CutPending, 1) << "free";
      EXPECT_FLOAT_EQ(GetSoundVoice(voice)->MaxDistance, 5000.0f);
    }
    for (const ExplosionSoundBank::Copy& copy : bank.copies) {
      EXPECT_EQ(copy.counts[kind], registered ? 8u : 0u);
      for (int32_t v : copy.voices[kind]) EXPECT_EQ(v, registered ? voice : -1);
    }
  }
  EXPECT_EQ(VoiceCount(), kRegisteredExplosionKinds) << "each file is one voice";
}

TEST_F(ExplosionSoundTest, KindSoundsOnceAtATimeAndKindsSoundTogether) {
  InitProjectileEffectResources();
  Explode(0, 100.0f);
  ASSERT_TRUE(Sounds(VoiceOf(0)));
  EXPECT_EQ(GetSoundVoice(VoiceOf(0))->CutPending, 0) << "taken";
  soundtest::Render(1024);
  const uint32_t played = GetSoundVoice(VoiceOf(0))->Buffer->GetCurrentPosition();
  ASSERT_GT(played, 0u);
  Explode(0, 200.0f);
  EXPECT_GE(GetSoundVoice(VoiceOf(0))->Buffer->GetCurrentPosition(), played) << "not started again";
  EXPECT_EQ(GetSoundVoice(VoiceOf(0))->Position[0], 100.0f) << "not moved";
  Explode(1, 300.0f);
  EXPECT_TRUE(Sounds(VoiceOf(0)));
  EXPECT_TRUE(Sounds(VoiceOf(1)));

  // Once the sound system has seen the sound end, the kind is free again.
  soundtest::Render(kRate / 5);
  UpdateSoundListener();
  EXPECT_FALSE(Sounds(VoiceOf(0)));
  EXPECT_EQ(GetSoundVoice(VoiceOf(0))->CutPending, 1);
  Explode(0, 400.0f);
  EXPECT_TRUE(Sounds(VoiceOf(0)));
  EXPECT_EQ(GetSoundVoice(VoiceOf(0))->Position[0], 400.0f);
}

TEST_F(ExplosionSoundTest, ExplosionBeyondFiveThousandUnitsIsNotHeardAndLeavesTheKindFree) {
  InitProjectileEffectResources();
  Explode(2, 5001.0f);
  EXPECT_FALSE(Sounds(VoiceOf(2)));
  EXPECT_EQ(GetSoundVoice(VoiceOf(2))->CutPending, 1);
  Explode(2, 4999.0f);
  EXPECT_TRUE(Sounds(VoiceOf(2)));
}

TEST_F(ExplosionSoundTest, SoundOffRegistersNothingAndEveryPlayReturnsAtOnce) {
  InitProjectileEffectResources();
  std::vector<uint8_t> before(sizeof(ExplosionSoundBank));
  std::memcpy(before.data(), &GetExplosionSoundBank(), before.size());
  SoundOn = 0;
  InitProjectileEffectResources();
  EXPECT_EQ(std::memcmp(before.data(), &GetExplosionSoundBank(), before.size()), 0) << "counts and slots kept";
  for (int kind = 0; kind < kRegisteredExplosionKinds; ++kind) Explode(kind, 10.0f);
  SoundOn = 1;
  for (int kind = 0; kind < kRegisteredExplosionKinds; ++kind) {
    EXPECT_FALSE(Sounds(VoiceOf(kind))) << kind;
    EXPECT_EQ(GetSoundVoice(VoiceOf(kind))->CutPending, 1) << kind;
  }
}

// Kinds 4 to 7 were never registered: their slots hold no voice, so they do
// not play voice 0 (kind 0's voice here); other kinds are out of the bank.
TEST_F(ExplosionSoundTest, UnregisteredAndOutOfRangeKindsAreSilent) {
  InitProjectileEffectResources();
  ASSERT_EQ(VoiceOf(0), 0);
  for (int kind : {4, 5, 6, 7, 8, 100, -1}) {
    SCOPED_TRACE(kind);
    Explode(kind, 10.0f);
    for (int32_t v = 0; v < VoiceCount(); ++v) {
      EXPECT_FALSE(Sounds(v)) << v;
      EXPECT_EQ(GetSoundVoice(v)->CutPending, 1) << v;
    }
  }
}

}  // namespace
