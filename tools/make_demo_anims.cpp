// Writes the demo person's animation clips and entity description into a
// game folder:
//   make_demo_anims <game folder>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "DemoAnims.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  mkdir((folder + "/anims").c_str(), 0755);
  mkdir((folder + "/" + demoanims::kAnimFolder).c_str(), 0755);
  mkdir((folder + "/models").c_str(), 0755);
  for (const auto& file : demoanims::Files()) {
    const std::string path = folder + "/" + file.first;
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool ok = out && std::fwrite(file.second.data(), 1, file.second.size(), out) == file.second.size();
    if (out && std::fclose(out) != 0) return 1;
    if (!ok) {
      std::fprintf(stderr, "make_demo_anims: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
