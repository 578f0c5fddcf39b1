// Writes the demo level's files into a game folder:
//   make_demo_level <game folder>
// maps/demo.scn (binary), levels/demo.txt, the camera path maps/demo_00.cam
// and the level's scene export maps/demo.ase, which the engine's level
// compiler turns into maps/demo.map ("engine -mapcompile maps/demo.ase").
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "DemoLevel.h"
#include "DemoScene.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  mkdir((folder + "/maps").c_str(), 0755);
  mkdir((folder + "/levels").c_str(), 0755);
  const std::string ase = asewriter::Write(demoscene::DemoAse(5, true));
  if (!demolevel::WriteLevelFiles(folder, true) ||
      !demolevel::WriteBytes(folder + "/maps/demo.ase", ase.data(), ase.size())) {
    std::fprintf(stderr, "make_demo_level: cannot write the demo level into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
