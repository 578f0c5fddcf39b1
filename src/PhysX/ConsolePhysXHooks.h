// Console commands of the physics world ("nx_*"). Each takes the entry's name
// and the argument text and returns 1 when it did something, else 0.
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
