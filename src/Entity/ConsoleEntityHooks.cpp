#include "Entity/ConsoleEntityHooks.h"

#include <cstdlib>

#include "core/ConsoleVars.h"

uint8_t ConsolePauseFlags[3] = {0, 0, 0};

namespace {
bool HasArgument(const std::string& argument) {
  return argument.find_first_not_of(' ') != std::string::npos;
}
}  // namespace

float ConsoleCmdAbreload(const char*, const std::string& argument) {
  // The entity list does not exist yet: there is no ability to reload.
  return HasArgument(argument) ? 1.0f : 0.0f;
}

float ConsoleCmdPause(const char*, const std::string& argument) {
  if (!HasArgument(argument)) return 0.0f;
  const uint8_t paused = std::atoi(argument.c_str()) != 0 ? 1 : 0;
  cv::slowmomult = 0.0f;
  for (uint8_t& flag : ConsolePauseFlags) flag = paused;
  return 1.0f;
}
