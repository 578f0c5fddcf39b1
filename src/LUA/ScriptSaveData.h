// The script runtime's files of a saved level: the script factory's ".sfsav"
// (script variables and running scripts) and the main-hero state's ".mhsav".
// Each answers false only when its file could not be written or was refused.
#pragma once

#include <string>

bool SaveScriptFactoryFile(const std::string& path);
bool LoadScriptFactoryFile(const std::string& path);
bool SaveMainHeroStateFile(const std::string& path);
bool LoadMainHeroStateFile(const std::string& path);
