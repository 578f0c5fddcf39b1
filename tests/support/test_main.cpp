// Shared main() of the test binaries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/ServiceBindings.h"

// Runs before the engine's static objects (the engine log opens in the user
// data folder at start-up), so tests always write below the build folder and
// run headless, whether started by ctest or by hand.
// Each test process (ctest runs every suite as one, several in parallel)
// gets a user data folder of its own, so logs and settings of two suites
// never mix; the cases of one suite share it, one after another.
// The folder is xdg/<suite>/p<pid> below the build's tests folder, the suite
// taken from the binary's name (test_<suite>).
static std::string SuiteName() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  std::string name = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("test_unknown");
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.compare(0, 5, "test_") == 0) name.erase(0, 5);
  return name;
}

__attribute__((constructor(101))) static void SetTestEnvironment() {
  const std::string home =
      std::string(ENGINE_TEST_DATA_ROOT) + "/" + SuiteName() + "/p" + std::to_string(getpid());
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  std::string mk = "mkdir -p '" + home + "'";
  (void)std::system(mk.c_str());
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("ENGINE_TEST", "1", 1);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The subsystems reach the layers above them as in the program.
  BindSubsystemHooks();
  return RUN_ALL_TESTS();
}
