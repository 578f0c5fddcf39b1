// Tools by name: the tool id of a tool name and the tool number it loads
// as, and the weapon sound set a tool uses. The tool table is not built yet:
// only names registered here (by tests) are known.
#pragma once

#include <string>

// The id of the tool name (lower case), or -1.
int FindToolIdByName(const char* name);
// Loads tool `id` and answers its tool number, or -1 (also for id -1).
int LoadToolNumber(int id, int flags);
// The weapon sound set of a loaded tool, -1 none.
int ToolWeaponSoundSet(int tool);
// Test hook: a known tool name with its id and weapon sound set.
void RegisterToolNameForTest(const std::string& name, int id, int weaponSoundSet);
void ClearToolNamesForTest();
