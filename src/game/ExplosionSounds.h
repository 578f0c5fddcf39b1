// The explosion sound bank: one-shot explosion sounds at points in the world,
// filled at each level load and played when a level object is destroyed;
// and the two trail textures of the visual effects.
#pragma once

#include <cstdint>

constexpr int kExplosionKinds = 8;     // 0..3 registered; 4..7 stay silent
constexpr int kExplosionVariants = 8;
struct ExplosionSoundBank {
  struct Copy {
    int32_t voices[kExplosionKinds][kExplosionVariants];
    uint32_t count[kExplosionKinds];
  } copies[8];
  // A voice is taken by a play until it has stopped sounding.
  uint8_t busy[8][kExplosionKinds][kExplosionVariants];
};
extern ExplosionSoundBank ExplosionSounds;

// Fills the bank: every copy's rows of kinds 0..3 from their files; the rows
// of kinds 4..7 emptied.
void InitProjectileEffectResources();
// Registers `file` count times into (copy, kind); nothing with sound off.
void RegisterBankSounds(const char* file, int copy, int kind, int count);
// Plays an explosion of kind 0..3 at the point; other kinds are silent.
void PlayExplosionSound(int kind, const float point[3]);
// The texture loader's material texture switch := 1.
void SetMaterialTextureSwitch();
