// Writes the demo's tools into a game folder: the pistol's tool file and
// model, the tools' text table and the name mapping.
//   make_demo_tools <game folder>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "MeshWriter.h"
#include "ToolFileWriter.h"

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
  const std::string model = "models/tools/pistol.msh";
  const std::vector<uint8_t> mesh = meshwriter::Write(meshwriter::RigidBox(6.0f, 6.0f, "textures/demo/crate.dds"));
  const struct {
    std::string name, bytes;
  } files[] = {
      {model, std::string(mesh.begin(), mesh.end())},
      {"tools/tool_0012.tol", toolwriter::Write(toolwriter::DemoPistol(model))},
      {"txt/tools.txt", toolwriter::ToolsText(toolwriter::DemoToolsText())},
      {"tools/tools_mapping.txt", toolwriter::DemoToolsMapping()},
  };
  for (const auto& file : files) {
    if (!WriteFile(folder + "/" + file.name, file.bytes)) {
      std::fprintf(stderr, "make_demo_tools: cannot write %s into %s\n", file.name.c_str(), folder.c_str());
      return 1;
    }
  }
  return 0;
}
