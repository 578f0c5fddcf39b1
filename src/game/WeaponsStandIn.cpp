/*
 * Gives the weapon, hero item and hit-statistics calls empty bodies, so calling them changes no
 * state. The variables keep their starting values until other code writes them; only shot entry 0
 * starts in use.
 */
#include "game/Weapons.h"

uint8_t PlayerStateFlags[2] = {0, 0};
int32_t ActiveItemKind = 0;
float HeroItemModeEnergy[2] = {0.0f, 0.0f};
uint8_t WeaponShotInUse[kWeaponShotTableSize] = {1, 0, 0, 0, 0, 0, 0, 0};

void UpdateActiveItemMode() {}
void ResetSelectAimColor() {}
void CancelActiveItemMode() {}
void ResetItemModeState() {}
void ClearMainHeroKnock() {}
void LoadHeroSpecialSounds() {}
void ResetBombState() {}
void ClearSlowMotionBlend() {}

void ResetHitStatistics() {}

void ClearWeaponEffectSlots() {}
void ResetWeaponLiveCounts() {}
void ResetWeaponEffectStates() {}
void FreeWeaponEffectTables() {}
void LoadLightningEffect() {}
void WeaponEffectSet::Load() {}
void WeaponEffectSet::Clear() {}
