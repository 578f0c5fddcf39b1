// Menu, interface and player services a level start uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/TextTables.h"

// Older menu tables: sprite (texture page and rectangle) and glyph hit rectangle.
void SetMenuSprite(int slot, int page, int left, int top, int width, int height);
void SetGlyphRect(int slot, int left, int top, int right, int bottom);
// The interface's cursor, and its flag to ignore the first click.
void SetGameCursor(int x, int y);
void IgnoreFirstInterfaceClick();
// Draws the mouse cursor texture at the position.
void DrawMouseCursor(int x, int y);

// Player, weapons and projectiles.
void ClearPlayerCameraViewFlag();
void ClearWeaponEffectSlots();
// Live counts of projectiles and the three weapon-effect tables := 0.
void ResetWeaponLiveCounts();
// The weapon-effect state byte of the 512 entries := 0.
void ResetWeaponEffectStates();
void LoadLightningEffect();
class WeaponEffectSet {
 public:
  static void Load();
  static void Clear();
};
// The four counters of the hit statistics := 0.
void ResetHitStatistics();
// Stops the sound of every projectile slot in use and marks it free.
void FreeProjectileSlots();
// The same for the entries of the two weapon-effect tables.
void FreeWeaponEffectTables();
// The slow-motion blend value := 0.
void ClearSlowMotionBlend();
