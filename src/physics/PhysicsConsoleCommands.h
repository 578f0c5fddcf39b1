// Console commands of the physics world ("nx_*"). Each takes the entry's name
// and the argument text; all but "nx_disable_raycast" act only while the
// physics switch is on and an argument was typed, and answer 1 when they
// acted, else 0. "nx_disable_raycast" answers the new switch value.
#pragma once

#include <string>

float ConsoleCmdNxVis(const char* name, const std::string& argument);
float ConsoleCmdNxTm(const char* name, const std::string& argument);
float ConsoleCmdNxAct(const char* name, const std::string& argument);
float ConsoleCmdNxActHW(const char* name, const std::string& argument);
float ConsoleCmdNxCr(const char* name, const std::string& argument);
float ConsoleCmdNxStats(const char* name, const std::string& argument);
float ConsoleCmdNxTraceContacts(const char* name, const std::string& argument);
float ConsoleCmdNxDisableRaycast(const char* name, const std::string& argument);
