// Writes the demo's physics text files into a game folder: the surface
// materials, their texture lists and the explosion types.
//   make_demo_physics <game folder>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "DemoPhysics.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (const char* dir : {"/txt", "/scripts", "/scripts/Explosions"}) mkdir((folder + dir).c_str(), 0755);
  for (const auto& file : demophysics::Files()) {
    const std::string path = folder + "/" + file.first;
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(file.second.data(), 1, file.second.size(), f) == file.second.size();
    if (!f || std::fclose(f) != 0 || !ok) {
      std::fprintf(stderr, "make_demo_physics: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
