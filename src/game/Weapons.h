// Player, weapons and projectiles as the rest of the engine calls them: the
// hero's item modes and aim, the weapon-effect tables and the grenade tool
// numbers. Stand-in for what is not built yet (game/WeaponsStandIn.cpp):
// each keeps the state its callers read and draws nothing. The projectiles,
// their effects and sounds, cartridge cases, impact models, the explosion
// sounds and the tools' effect blocks are built (game/weapons/).
#pragma once

#include <cstdint>

#include "scene/SceneSetup.h"

// --- the hero's items, aim and state ---
// The two player-state flags of the weapon code that hold off an autosave.
extern uint8_t PlayerStateFlags[2];
// The hero's active item kind (804 and 800 draw a full-screen image).
extern int32_t ActiveItemKind;
void UpdateActiveItemMode();
void ResetSelectAimColor();
// The hero's usable item mode and the energies of its two modes.
void CancelActiveItemMode();
extern float HeroItemModeEnergy[2];
// The three state words of the player controller's item mode := 0.
void ResetItemModeState();
// The main hero's knock vector := 0.
void ClearMainHeroKnock();
void LoadHeroSpecialSounds();
void ResetBombState();
// The slow-motion blend value := 0.
void ClearSlowMotionBlend();
// The aim cursor values, the grenade tool numbers and the cartridge cases'
// field of view are the scene set-up's (scene/SceneSetup.h).

// --- hit statistics ---
// The four counters of the hit statistics := 0.
void ResetHitStatistics();

// --- weapon effects ---
void ClearWeaponEffectSlots();
// Live counts of projectiles and the three weapon-effect tables := 0.
void ResetWeaponLiveCounts();
// The weapon-effect state byte of the 512 entries := 0.
void ResetWeaponEffectStates();
// Stops the sound of every entry in use of the two weapon-effect tables and
// marks it free.
void FreeWeaponEffectTables();
void LoadLightningEffect();
class WeaponEffectSet {
 public:
  static void Load();
  static void Clear();
};
// The in-use marks of the weapon shot table (8 entries) that the material
// hit-sound banks follow: entry 0 is in use, so that one set of hit sounds
// loads.
constexpr int kWeaponShotTableSize = 8;
extern uint8_t WeaponShotInUse[kWeaponShotTableSize];
