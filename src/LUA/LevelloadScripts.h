// Script services that the level load calls, until the script runtime exists
// (the level-start step builds the level's physics).
#pragma once

void LoadLevelScripts();
void RunStartupScript(const char* name);
