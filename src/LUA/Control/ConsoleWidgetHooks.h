// Console command of the interface widgets: "set_element_pos".
#pragma once

#include <string>

// With exactly five words (element name and four integers) sets that
// element's rectangle and returns 1; else 0.
float ConsoleCmdSetElementPos(const char* name, const std::string& argument);
