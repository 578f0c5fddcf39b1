/*
 * Gives the volumetric light call an empty body, so it draws nothing.
 */
#include "render/VolumetricLights.h"

void DrawVolumetricLightModels(LevelMap&) {}
