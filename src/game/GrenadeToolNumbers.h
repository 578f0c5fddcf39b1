// The player and weapon values that the scene set-up gives their start
// values: the tool numbers of the grenade slots (changed by the script
// functions "setGrenadeToolNum", "setMainHeroGrenadeToolNum",
// "setGrenadeToolNum2" and "setMainHeroGrenadeToolNum2") and the field of
// view, in degrees, that the cartridge-case drawing uses for its own
// projection. Plain values until the player and weapon code exists.
#pragma once

#include <cstdint>

extern int32_t GrenadeToolNumber;
extern int32_t MainHeroGrenadeToolNumber;
extern int32_t GrenadeToolNumber2;
extern int32_t MainHeroGrenadeToolNumber2;
extern float CartridgeCaseFieldOfView;
