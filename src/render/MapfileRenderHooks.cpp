#include "render/MapfileRenderHooks.h"

#include <cmath>

#include "world/LevelMapFile.h"

uint8_t MainPassFlag = 0;
FireRecord FireTable[kFireTableSize];
int32_t ActiveFireIndex = -1;
