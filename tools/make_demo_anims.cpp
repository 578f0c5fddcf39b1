// Writes the demo person's animation clips and entity description into a
// game folder:
//   make_demo_anims <game folder>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "DemoAnims.h"
#include "DemoLevel.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (const char* sub : {"/anims", "/anims/guard", "/models"}) mkdir((folder + sub).c_str(), 0755);
  for (const auto& file : demoanims::Files()) {
    if (!demolevel::WriteBytes(folder + "/" + file.first, file.second.data(), file.second.size())) {
      std::fprintf(stderr, "make_demo_anims: cannot write %s into %s\n", file.first.c_str(), folder.c_str());
      return 1;
    }
  }
  return 0;
}
