// Writes the demo's effect content into a game folder:
//   make_demo_effects <game folder>
// textures/eff/bwnoise.bmp (the volumetric pass's noise), textures/eff/beam.bmp
// and models/static_lightbeam.msh (the beam under the first room's lamp); the
// particle textures, emitter files and the projector's slide.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "DemoEffects.h"
#include "DemoLevel.h"
#include "DemoParticles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (const char* sub : {"/textures", "/textures/eff", "/models", "/models/props"})
    mkdir((folder + sub).c_str(), 0755);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = demoeffects::Files();
  for (auto& file : demoparticles::Files()) files.push_back(std::move(file));
  for (const auto& file : files) {
    if (!demolevel::WriteBytes(folder + "/" + file.first, file.second.data(), file.second.size())) {
      std::fprintf(stderr, "make_demo_effects: cannot write %s into %s\n", file.first.c_str(), folder.c_str());
      return 1;
    }
  }
  return 0;
}
