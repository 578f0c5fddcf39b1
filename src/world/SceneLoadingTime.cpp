// The level loader's timing rows as the scene file uses them. The level
// loader defines LogLoadingTime; this weak stand-in keeps the scene file
// linkable on its own and gives way to that definition.
#include "LUA/LogMgr.h"

__attribute__((weak)) void LogLoadingTime(const char* stepName) {
  (void)stepName;
}
