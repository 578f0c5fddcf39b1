// Weapon services the level objects call: the spent cartridge cases drawn
// with them and the impact sound sets. Minimal forms until weapons exist.
#pragma once

// Moves and draws the spent cartridge cases.
void DrawCartridgeCases();
// Plays impact sound set `set` at the point.
void PlayImpactSoundSet(int set, const float point[3]);
