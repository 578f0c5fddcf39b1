/*
 * Accepts the display switch and ignores both arguments, changing nothing.
 */
#include "LUA/TriggersScripts.h"

void setNakDraw(int32_t, bool) {}
