// The physics world does not exist yet: the commands find nothing to change
// and report that they did nothing.
#include "PhysX/ConsolePhysXHooks.h"

float ConsoleCmdNxVis(const char*, const std::string&) { return 0.0f; }
float ConsoleCmdNxTm(const char*, const std::string&) { return 0.0f; }
float ConsoleCmdNxAct(const char*, const std::string&) { return 0.0f; }
float ConsoleCmdNxActHW(const char*, const std::string&) { return 0.0f; }
float ConsoleCmdNxCr(const char*, const std::string&) { return 0.0f; }
float ConsoleCmdNxStats(const char*, const std::string&) { return 0.0f; }
float ConsoleCmdNxTraceContacts(const char*, const std::string&) { return 0.0f; }
float ConsoleCmdNxDisableRaycast(const char*, const std::string&) { return 0.0f; }
