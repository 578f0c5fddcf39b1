// The explosion sound bank: one-shot explosion sounds played at points in
// the world (a level object destroyed), several files per explosion kind and
// several copies of each voice; and the other resources the projectile
// effects set up at each level load (the trail textures, the material
// texture switch). The bank is filled on the level-load thread and only read
// afterwards.
#pragma once

#include <cstdint>

constexpr int kExplosionBankCopies = 8;
constexpr int kExplosionKinds = 8;
constexpr int kExplosionVariants = 8;
// Kinds 0 to 3 are registered; a play of any other kind is silent.
constexpr int kRegisteredExplosionKinds = 4;

struct ExplosionSoundBank {
  struct Copy {
    int32_t voices[kExplosionKinds][kExplosionVariants];  // effect-sound voice indices, -1 none
    uint32_t counts[kExplosionKinds];                     // variant slots filled
  };
  Copy copies[kExplosionBankCopies];
  // Every slot of every kind -1, every count 0.
  ExplosionSoundBank();
};

// The one bank of the program.
ExplosionSoundBank& GetExplosionSoundBank();

// Level load: registers the four kinds' files in all 8 variant slots of all 8
// copies.
void InitProjectileEffectResources();
// Registers `file` `count` times (at most 8) into the kind's variant slots of
// one copy; stops at the first registration that fails. Nothing when the
// sound system is off or copy or kind is out of range.
void RegisterBankSounds(const char* file, int copy, int kind, int count);
// Plays an explosion of `kind` (0 to 3) at the point with the first copy of a
// random variant whose voice is free; silent when none is, when the listener
// is beyond the voice's maximum distance, for other kinds and while the sound
// system is off.
void PlayExplosionSound(int kind, const float point[3]);
// Loads the trail texture and the trail normal texture into the slots the
// visual effects read (effects/TrailTextures.h); -1 for one that fails.
void LoadTrailTextures();
// Material textures load on demand from now on (the texture loader's switch).
void SetMaterialTextureSwitch();
