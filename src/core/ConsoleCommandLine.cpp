// The command line as the window-system layer hands it over. Kept apart from
// the console so that code using only the console does not need that layer.
#include <string>
#include <vector>

#include "core/Console.h"
#include "platform/win32/process.h"

void CheckCommandLineParams() {
  std::vector<std::string> arguments;
  const int count = GetProgramArgumentCount();
  for (int i = 0; i < count; ++i) {
    const char* argument = GetProgramArgument(i);
    arguments.emplace_back(argument ? argument : "");
  }
  CheckCommandLineParams(arguments);
}
