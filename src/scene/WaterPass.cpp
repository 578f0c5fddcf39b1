/*
 * Satisfies callers of the water pass with an empty body.
 */
#include "scene/WaterPass.h"

void DrawWaterPass() {}
