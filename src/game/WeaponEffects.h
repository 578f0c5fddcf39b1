// The weapon-effect tables: the 128 effect slots (each may hold up to four
// emitter instances), the two tables of 512 effect entries with their sound
// voices, the live counts the level start clears, the lightning texture and
// the set of laser effects. The level start and the fast restore call these;
// the frame reads the tables.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kWeaponEffectSlotCount = 128;
constexpr int kWeaponEffectSlotEmitters = 4;
struct WeaponEffectSlot {
  uint8_t inUse = 0;
  int32_t emitters[kWeaponEffectSlotEmitters] = {-1, -1, -1, -1};  // emitter instances, -1 none
};
extern WeaponEffectSlot WeaponEffectSlots[kWeaponEffectSlotCount];

constexpr int kWeaponEffectEntryCount = 512;
struct WeaponEffectEntry {
  uint8_t inUse = 0;
  uint8_t state = 0;
  int32_t voice = -1;  // its sound voice, -1 none
};
// The two weapon-effect tables.
extern WeaponEffectEntry WeaponEffectTables[2][kWeaponEffectEntryCount];
// Live counts of the projectiles and of the three weapon-effect tables.
extern int32_t WeaponLiveCounts[4];

// Each slot's in-use byte := 0 and the emitter instances it names switched off.
void ClearWeaponEffectSlots();
void ResetWeaponLiveCounts();
// The state byte of the 512 entries of the first table := 0.
void ResetWeaponEffectStates();
// Stops the sound of every entry in use of the two tables and marks it free.
void FreeWeaponEffectTables();
// The lightning effect's texture, "textures/eff/ligh1.bmp" (-1 when missing).
extern int32_t LightningEffectTexture;
void LoadLightningEffect();

// The laser effects in play: Load starts the level's set empty (its laser
// textures are among the scene set-up's fixed ones), Clear ends every entry.
struct WeaponEffectSetEntry {
  int32_t effectSlot = -1;
};
class WeaponEffectSet {
 public:
  static void Load();
  static void Clear();
  static std::vector<WeaponEffectSetEntry>& Entries();
};

// The shot beams of a weapon's shot: a bright segment from the muzzle along
// each of its sub-beams (the first kShotSubBeams of `directions`), reaching
// kShotBeamReach unless the level, a world object or a person other than
// the shooter (-1 none) stops it first, drawn for one frame in the shot's
// colour (its low 24 bits) through the beam table (render/Beams.h).
constexpr int kShotSubBeams = 4;
constexpr float kShotBeamReach = 5000.0f;
void WriteShotBeams(const float muzzle[3], const float (*directions)[3], int count, uint32_t colour,
                    int32_t shooter);

// The in-use marks of the weapon shot table (8 entries) that the material
// hit-sound banks follow: entry 0 is in use, so that one set of hit sounds
// loads.
constexpr int kWeaponShotTableSize = 8;
extern uint8_t WeaponShotInUse[kWeaponShotTableSize];
