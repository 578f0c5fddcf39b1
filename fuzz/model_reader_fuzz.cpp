// libFuzzer target of the model file reader: any input must be read or
// rejected without a crash, a leak or a read out of bounds. No device
// exists, so the reader does all but create buffers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "../tools/MeshWriter.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"

namespace {

using fuzzseeds::WriteSeed;

void WriteSeeds(const std::string& dir) {
  meshwriter::Mesh box = meshwriter::RigidBox(10.0f);
  WriteSeed(dir, "box.msh", meshwriter::Write(box));
  box.version = 0x0101;
  WriteSeed(dir, "old_layout.msh", meshwriter::Write(box));
  meshwriter::Mesh figure = meshwriter::BoxFigure();
  figure.frames = 3;
  figure.frameNotes = {"a", "", "bc"};
  figure.attachments = {{31, "models/gun.msh"}};
  WriteSeed(dir, "figure.msh", meshwriter::Write(figure));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ENGINE_FUZZ_SEEDS")) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ModelRecord record;
  ReadMeshBytes(&record, data, size, "models/fuzz.msh", 0, 0, 0, 0);
  ReleaseModelData(&record);
  return 0;
}
