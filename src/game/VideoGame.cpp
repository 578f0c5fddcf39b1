/*
 * Holds the subtitle time and menu offsets, all starting at zero.
 */
#include "game/VideoGame.h"

float SubtitleDisplayTime = 0.0f;
float MenuScreenOffsetX = 0.0f;
float MenuScreenOffsetY = 0.0f;
