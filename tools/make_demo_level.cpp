// Writes the demo level's files into a game folder:
//   make_demo_level <game folder>
// maps/demo.map and maps/demo.scn (binary), levels/demo.txt and the scene
// export maps/demo_compiled.ase.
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
  if (!demolevel::WriteDemoLevel(folder, true)) {
    std::fprintf(stderr, "make_demo_level: cannot write the demo level into %s\n", folder.c_str());
    return 1;
  }
  // The same level as a scene export for the engine's level compiler
  // ("engine -mapcompile maps/demo_compiled.ase").
  const std::string ase = asewriter::Write(demoscene::DemoAse());
  if (!demolevel::WriteBytes(folder + "/maps/demo_compiled.ase", ase.data(), ase.size())) return 1;
  return 0;
}
