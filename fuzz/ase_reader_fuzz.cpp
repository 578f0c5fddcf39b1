// libFuzzer target of the level compiler's scene export reader: any text
// must be read or refused without a crash or a read out of bounds. A small
// scene that reads is merged, baked and written, and the level map reader
// must accept the written map.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "AseWriter.h"
#include "FuzzSeeds.h"
#include "base/files/ResourceManager.h"
#include "editor/import/AseScene.h"
#include "editor/compiler/MapCompiler.h"
#include "world/LevelMapFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ENGINE_FUZZ_SEEDS")) {
    fuzzseeds::WriteSeed(dir, "tiny.ase", asewriter::Write(asewriter::TinyScene()));
    asewriter::Scene floor;
    floor.materials.push_back({"floor", "textures\\floor.bmp"});
    floor.objects.push_back(asewriter::Quad("floor", {-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}));
    fuzzseeds::WriteSeed(dir, "floor.ase", asewriter::Write(floor));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  mapc::CompileSettings settings;
  settings.LightmapQuality = 2;
  settings.threads = 1;
  mapc::AseScene scene;
  mapc::SummaryLog log;
  std::string error;
  if (!mapc::ReadAseScene(text, settings, scene, log, error)) return 0;
  if (scene.triangles.empty() || scene.triangles.size() > 64 || scene.lights.size() > 8) return 0;
  mapc::CompiledMap map;
  std::vector<uint8_t> mapBytes, nakBytes;
  if (!mapc::BakeScene(scene, settings, map, log, error) ||
      !mapc::WriteLevelMap(scene, settings, map, mapBytes, nakBytes, log, error))
    return 0;
  MapSlotKind = 0;
  ResourceFile* file = ResourceFile::CreateFromMemory(mapBytes.data(), uint32_t(mapBytes.size()), "maps/fuzz.map");
  const bool loaded = ReadMapFile(LevelMaps[0], *file, kMapLoadLevel);
  ResourceManager::Close(file);
  FreeLevelMapContents(LevelMaps[0]);
  if (!loaded) std::abort();  // the compiler wrote a map its reader refuses
  return 0;
}
