#include "LUA/Control/ConsoleWidgetHooks.h"

#include <cstddef>

float ConsoleCmdSetElementPos(const char*, const std::string& argument) {
  // Words are separated by spaces only.
  int words = 0;
  size_t at = 0;
  while (at < argument.size()) {
    while (at < argument.size() && argument[at] == ' ') ++at;
    if (at >= argument.size()) break;
    ++words;
    while (at < argument.size() && argument[at] != ' ') ++at;
  }
  // The widget manager does not exist yet: no element can be moved.
  return words == 5 ? 1.0f : 0.0f;
}
