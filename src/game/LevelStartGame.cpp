#include "game/LevelStartGame.h"

// The older menu, the interface and the weapons are not built yet.
void SetGlyphRect(int, int, int, int, int) {}
void SetGameCursor(int, int) {}
void IgnoreFirstInterfaceClick() {}
void DrawMouseCursor(int, int) {}
void ClearPlayerCameraViewFlag() {}
void ClearWeaponEffectSlots() {}
void ResetWeaponLiveCounts() {}
void ResetWeaponEffectStates() {}
void LoadLightningEffect() {}
void WeaponEffectSet::Load() {}
void WeaponEffectSet::Clear() {}
void ResetHitStatistics() {}
void FreeProjectileSlots() {}
void FreeWeaponEffectTables() {}
void ClearSlowMotionBlend() {}
