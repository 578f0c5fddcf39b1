// Writes the demo's sounds, music and ambience under the given game folder.
#include <cstdio>

#include "DemoSounds.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "demo";
  if (!demosounds::WriteAll(folder)) {
    std::fprintf(stderr, "make_demo_sounds: could not write the sounds under %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
