/*
 * Defines the main-view flag, which starts cleared.
 */
#include "render/MapfileRenderHooks.h"

#include <cmath>

#include "world/LevelMapFile.h"

uint8_t MainPassFlag = 0;
