#include "LUA/TriggersScripts.h"

void ActivateScriptObject(const char*, int32_t) {}
void setNakDraw(int32_t, bool) {}
