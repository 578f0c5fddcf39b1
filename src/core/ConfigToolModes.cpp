/*
 * Holds the level-compiler flag, which starts at 0, meaning off.
 */
#include "core/ConfigToolModes.h"

uint8_t MapCompileMode = 0;
