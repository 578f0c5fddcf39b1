/*
 * Defines the two trail texture slots, both starting as not loaded.
 */
#include "effects/TrailTextures.h"

int32_t TrailTexture = -1;
int32_t TrailNormalTexture = -1;
