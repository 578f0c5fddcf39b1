// Script services that the level load calls, until the script runtime exists.
#pragma once

void LoadLevelScripts();
void RunStartupScript(const char* name);
