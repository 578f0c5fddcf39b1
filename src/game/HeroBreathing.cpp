/*
 * Plays the breathing of a badly hurt hero. Load registers the sounds and keeps their voice
 * numbers, which are -1 before that; Update then reads the health through the bound source and
 * starts a breath when neither of the first two is sounding.
 */
#include "game/HeroBreathing.h"

#include <cstdio>

#include "render/CameraState.h"
#include "sound/VoiceTable.h"

int32_t HeroBreathing::voices[5] = {-1, -1, -1, -1, -1};

namespace {

float (*g_health)() = nullptr;

float Health() { return g_health ? g_health() : 100.0f; }

}  // namespace

void HeroBreathing::SetHealthSource(float (*health)()) { g_health = health; }

void HeroBreathing::Load() {
  const D3DXVECTOR3 viewer(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
  for (int i = 0; i < 5; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "sounds/persons/voices_hero/special/dih_%02d.wav", i + 1);
    voices[i] = RegisterSound(name, 0.0f, 1000.0f, 0, 1, &viewer, 0, 1, 0, 0, 0);
  }
}

void HeroBreathing::Update() {
  const float health = Health();
  // Written as a negation so that a NaN health also returns here.
  if (!(health < 50.0f)) return;
  const float* viewer = CameraState.eye;
  SetVoicePosition(voices[1], viewer);
  SetVoicePosition(voices[0], viewer);
  for (int i : {0, 1}) {
    const SoundVoice* v = GetSoundVoice(voices[i]);
    if (v && v->Playing && (GetVoiceStatus(voices[i]) & 1u)) return;
  }
  PlayVoiceAt(health < 15.0f ? voices[1] : voices[0], 0, false, viewer);
}
