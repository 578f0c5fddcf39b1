// Writes the demo's tools into a game folder: the pistol's tool file and
// model, the tools' text table and the name mapping.
//   make_demo_tools <game folder>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "DemoTools.h"

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (const char* dir : {"/tools", "/txt", "/models", "/models/tools"}) mkdir((folder + dir).c_str(), 0755);
  const auto files = demotools::Files();
  for (const auto& file : files) {
    if (!WriteFile(folder + "/" + file.first, file.second)) {
      std::fprintf(stderr, "make_demo_tools: cannot write %s into %s\n", file.first.c_str(), folder.c_str());
      return 1;
    }
  }
  return 0;
}
