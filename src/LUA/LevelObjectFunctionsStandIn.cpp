#include "LUA/LevelObjectFunctions.h"

// Does nothing until the level-object script functions are built.
void setNakDraw(int32_t, bool) {}
