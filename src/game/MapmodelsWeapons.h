// The in-use marks of the weapon shot table (8 entries) that the material
// hit-sound banks follow: a bank set is loaded only for a shot entry in use.
// Minimal home until the weapons exist: entry 0 is in use, so that one set
// of hit sounds loads.
#pragma once

#include <cstdint>

constexpr int kWeaponShotTableSize = 8;
extern uint8_t WeaponShotInUse[kWeaponShotTableSize];
