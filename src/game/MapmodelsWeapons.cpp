/*
 * Gives the shared table of shot marks its storage and starting values.
 */
#include "game/MapmodelsWeapons.h"

uint8_t WeaponShotInUse[kWeaponShotTableSize] = {1, 0, 0, 0, 0, 0, 0, 0};
