/*
 * Plays the hero's breathing from a health value that comes from the bound hook or, failing that,
 * from the saved one. Load must run before Update has sounds to play, since the voice indices
 * start at -1.
 */
#include "game/hud/HeroBreathing.h"

#include <cstdio>

#include "device/CameraState.h"
#include "sound/VoiceTable.h"

float HeroHealthValue = 100.0f;
int32_t HeroBreathing::voices[HeroBreathing::kVoiceCount] = {-1, -1, -1, -1, -1};

namespace {
HeroBreathingHooks g_breathingHooks;
}  // namespace

void SetHeroBreathingHooks(const HeroBreathingHooks& hooks) { g_breathingHooks = hooks; }

float HeroBreathing::Health() {
  float health = 0.0f;
  // A false answer discards whatever the hook wrote and falls through to the saved value.
  if (g_breathingHooks.heroHealth && g_breathingHooks.heroHealth(&health)) return health;
  return HeroHealthValue;
}

void HeroBreathing::Load() {
  const D3DXVECTOR3 viewer(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
  for (int i = 0; i < kVoiceCount; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "sounds/persons/voices_hero/special/dih_%02d.wav", i + 1);
    voices[i] = RegisterSound(name, 0.0f, 1000.0f, 0, 1, &viewer, 0, 1, 0, 0, 0);
  }
}

void HeroBreathing::Update() {
  const float health = Health();
  // Written negated so that a NaN health also stays silent.
  if (!(health < 50.0f)) return;
  const float* viewer = CameraState.eye;
  SetVoicePosition(voices[kHeavy], viewer);
  SetVoicePosition(voices[kLight], viewer);
  // A breath always ends before the next starts.
  if (IsVoicePlaying(voices[kHeavy]) || IsVoicePlaying(voices[kLight])) return;
  // Exactly 15 still plays the light breath; 14.9 plays the heavy one.
  PlayVoiceAt(voices[health < 15.0f ? kHeavy : kLight], 0, false, viewer);
}
