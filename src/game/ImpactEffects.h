// The resources projectile flights and impacts use, rebuilt at every level
// load (InitProjectileEffects), and the small operations that fire them: the
// particle bursts at hit points, the looping flight sounds that follow each
// projectile and the surface hit sounds chosen by material and hit kind.
// Every sound operation does nothing while the sound system is off.
#pragma once

#include <cstdint>

// Emitter instances of the level's impacts (-1 when a file did not load).
struct ImpactEffectSet {
  int32_t blood[3] = {-1, -1, -1};  // "emitters/blood/blood_shoot_0N.emt"
  int32_t waterBubbles = -1;        // "emitters/water_buble.emt"
  int32_t burn[5] = {-1, -1, -1, -1, -1};
};
extern ImpactEffectSet ImpactEffects;

// Eight copies of the same sounds, so that up to eight projectiles of one
// kind and variant sound at once: copy c holds its own voice of each flight
// sound; the hit sounds share copy 0's voice.
constexpr int kSoundBankCopies = 8;
constexpr int kFlightKinds = 8, kFlightVariants = 8;
constexpr int kHitSoundGroups = 64, kHitKinds = 8, kHitVariants = 4;
struct ProjectileSoundBank {
  struct Copy {
    int32_t flight[kFlightKinds][kFlightVariants];
    uint32_t flightCount[kFlightKinds];
    int32_t hit[kHitSoundGroups][kHitKinds][kHitVariants];
    uint32_t hitCount[kHitSoundGroups][kHitKinds];
  } copies[kSoundBankCopies];
  // A flight voice is taken from launch to removal of its projectile.
  uint8_t flightTaken[kSoundBankCopies][kFlightKinds][kFlightVariants];
};
extern ProjectileSoundBank ProjectileSounds;

// The level-start set-up of everything projectiles use: the explosion bank,
// the cartridge cases, the trail textures, the tool emitters, an empty pool,
// the impact models, the impact emitters, the sound bank, the surface
// materials' shot emitters and impact models, and the gib models.
void InitProjectileEffects();

// The hit-sound group of a surface material, -1 for none or a material
// outside the tables.
int HitSoundGroupOf(int material);

// A burst of `emitter` (-1: nothing) at point + 2 x normal: along the normal,
// or against the flight of projectile `slot` when againstFlight is set.
void FireHitEmitter(int32_t emitter, uint32_t tint, const float point[3], const float normal[3],
                    bool againstFlight, int slot);
// A burst of `emitter` at point + 2 x direction, along the direction.
void FireEmitterFrom(int32_t emitter, const float point[3], const float direction[3]);

void StartFlightSound(int slot);
void UpdateFlightSound(int slot);
void StopFlightSound(int slot);
// The surface hit sound of `material` at the projectile (hit kind 0); a
// voice still playing starts again at the new point.
void PlayProjectileHitSound(int slot, int material);
// Hit kind 0..7 of the material at the point; silent while its voice plays.
void PlayPersonHitSound(int hitKind, int material, const float point[3]);
