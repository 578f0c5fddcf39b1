// libFuzzer target of the level map reader and the camera path reader: any
// input must be read or rejected without a crash, a leak or a read out of
// bounds. The map render set-up runs on the CPU side for maps that load.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "MapWriter.h"
#include "base/files/ResourceManager.h"
#include "world/LevelMapFile.h"
#include "world/MapRenderSetup.h"

namespace {

using fuzzseeds::WriteSeed;

void WriteSeeds(const std::string& dir) {
  using namespace mapwriter;
  WriteSeed(dir, "minimal.map", WriteMap(MinimalMap()));
  Map ao = MinimalMap();
  ao.version = 0x300;
  ao.tag = "Kravo AO Map";
  ao.pages[0].texels = AoTexels(4, 4);
  WriteSeed(dir, "ao.map", WriteMap(ao));
  Map full = MinimalMap();
  Polygon layered = full.nodes[0].polygons[0];
  Layer l;
  l.group = 1;
  layered.layers = {l, l};
  layered.flags |= 0x8000;
  full.nodes[0].polygons.push_back(layered);
  full.fires = {Record(568)};
  std::array<std::array<float, 3>, 4> corners = {{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}};
  full.portals = {PortalRecord(corners)};
  full.mirrors = {PortalRecord(corners)};
  full.volumetrics = {VolumetricRecord(1, {0, 0, 0}, 10, 1)};
  Model m;
  m.record = ModelRecord("models\\a.msh", 2);
  m.colours = {1, 2};
  m.streams = {{3, 4}};
  full.models = {m};
  WriteSeed(dir, "full.map", WriteMap(full));
  CameraKey key;
  WriteSeed(dir, "path.cam", WriteCameraFile({key, key}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ENGINE_FUZZ_SEEDS")) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LevelMap* slot = new LevelMap;
  if (size > (64u << 20)) return 0;
  ResourceFile* file = ResourceFile::CreateFromMemory(data, uint32_t(size), "maps/fuzz.map");
  MapSlotKind = int32_t(size % 3);
  if (ReadMapFile(*slot, *file, size % 5 == 0 ? kMapLoadEditorTools : kMapLoadLevel) && MapSlotKind != 2)
    MapRenderSetup(*slot, nullptr);
  FreeLevelMapContents(*slot);
  file->Seek(0, 0);
  CameraPath path;
  ReadCameraFile(path, *file);
  ResourceManager::Close(file);
  MapSlotKind = 0;
  return 0;
}
