/*
 * Gives the water pass an empty body, so it draws nothing.
 */
#include "render/WaterPass.h"

void DrawWaterPass() {}
