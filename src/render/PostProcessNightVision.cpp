/*
 * Holds the two night-vision switches, both off at start; either one being non-zero turns
 * NightVisionOn true.
 */
#include "render/PostProcessNightVision.h"

uint8_t NightVisionSwitches[2] = {0, 0};
