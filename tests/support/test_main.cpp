// Shared main() of the test binaries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Runs before the engine's static objects (the engine log opens in the user
// data folder at start-up), so tests always write below the build folder and
// run headless, whether started by ctest or by hand.
__attribute__((constructor(101))) static void SetTestEnvironment() {
  setenv("XDG_DATA_HOME", ENGINE_TEST_DATA_HOME, 1);
  std::string mk = std::string("mkdir -p '") + ENGINE_TEST_DATA_HOME + "'";
  (void)std::system(mk.c_str());
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("ENGINE_TEST", "1", 1);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
