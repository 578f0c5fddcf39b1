// Writes the demo's models and person description into a game folder:
//   make_demo_models <game folder>
#include <cstdio>
#include <string>

#include "DemoModels.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
    return 2;
  }
  if (!demomodels::WriteDemoModels(argv[1])) {
    std::fprintf(stderr, "make_demo_models: cannot write the demo models into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
