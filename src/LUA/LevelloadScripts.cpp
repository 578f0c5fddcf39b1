#include "LUA/LevelloadScripts.h"

void LoadLevelScripts() {}
void RunStartupScript(const char*) {}
