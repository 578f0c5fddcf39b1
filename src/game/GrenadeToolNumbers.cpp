/*
 * Defines the shared tool numbers and field of view, zero at start.
 */
#include "game/GrenadeToolNumbers.h"

int32_t GrenadeToolNumber = 0;
int32_t MainHeroGrenadeToolNumber = 0;
int32_t GrenadeToolNumber2 = 0;
int32_t MainHeroGrenadeToolNumber2 = 0;
float CartridgeCaseFieldOfView = 0.0f;
