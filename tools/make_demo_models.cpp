// Writes the demo's models and person description into a game folder:
//   make_demo_models <game folder>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "DemoLevel.h"

// Exits with 2 on a wrong argument count, 1 on a failed write, 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // mkdir makes one level per call, so each parent precedes its props folder; results are ignored,
  // letting reruns pass over existing folders.
  mkdir((folder + "/models").c_str(), 0755);
  mkdir((folder + "/models/props").c_str(), 0755);
  mkdir((folder + "/persons").c_str(), 0755);
  mkdir((folder + "/sounds").c_str(), 0755);
  mkdir((folder + "/sounds/props").c_str(), 0755);
  for (const auto& file : demomodels::Files()) {
    // The first failure ends the run, leaving files already written in place.
    if (!demolevel::WriteBytes(folder + "/" + file.first, file.second.data(), file.second.size())) {
      std::fprintf(stderr, "make_demo_models: cannot write %s into %s\n", file.first.c_str(), folder.c_str());
      return 1;
    }
  }
  return 0;
}
