// Benchmark and fuzz programs (whose main() is their library's) bind the
// subsystems' hooks before main(), as the program does at start-up.
#include "app/ServiceBindings.h"

namespace {

struct BindHooks {
  BindHooks() { BindSubsystemHooks(); }
} s_bindHooks;

}  // namespace
