// Stand-in until the script runtime keeps saved data: nothing is written or read.
#include "LUA/ScriptSaveData.h"

bool SaveScriptFactoryFile(const std::string&) { return true; }
bool LoadScriptFactoryFile(const std::string&) { return true; }
bool SaveMainHeroStateFile(const std::string&) { return true; }
bool LoadMainHeroStateFile(const std::string&) { return true; }
