// libFuzzer target of the scene file reader: any input must be read or
// rejected without a crash, a leak, a runaway allocation or a read out of
// bounds. Loaded level objects then run one per-frame update and one draw.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "SceneWriter.h"
#include "core/ConsoleVars.h"
#include "base/files/ResourceManager.h"
#include "persons/PersonTable.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "world/NakModel.h"
#include "world/SceneFile.h"

namespace {

using fuzzseeds::WriteSeed;

// Two seeds: a scene with no records at all, and one with a few records in many sections, so that
// mutation starts from input that gets deep into the reader.
void WriteSeeds(const std::string& dir) {
  namespace sw = scenewriter;
  sw::SceneFile empty;
  WriteSeed(dir, "empty.scn", empty.Write());

  sw::SceneFile full;
  // The waypoints name each other by index, the first {1} and the second {0}, so both indices stay
  // inside the list of two.
  full.waypoints = {sw::MakeWaypoint(0, 0, 0, 0, {1}), sw::MakeWaypoint(0, 10, 0, 0, {0})};
  full.zonePortals = {sw::Record(64).U8(0, 1)};
  // Where a section is built from sw::Record(n), its size field repeats n, here 64 and 64. Change
  // both together, or the seed announces a record length it doesn't hold.
  full.zonePortalSize = 64;
  full.nakModels = {sw::MakeNakModel("models/a.msh", 1, 2, 3), sw::MakeNakModel("models/b.msh", 4, 5, 6)};
  full.nakModelSize = 2400;
  sw::Projector projector;
  // Nine floats are three corners, so the indices 0, 1 and 2 make one triangle and all lie in
  // range.
  projector.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  projector.indices = {0, 1, 2};
  full.projectors = {projector};
  full.triggers = {sw::Record(64).Vec3(4, 1, 2, 3)};
  full.triggerSize = 64;
  full.monsterGenerators = {sw::Record(8)};
  full.monsterGeneratorSize = 8;
  full.persons = {sw::Record(200).Text(0, "persons/none.prs", 128)};
  full.personSize = 200;
  full.worldItems = {sw::Record(64).Text(34, "tools/tool_0001.tol", 30)};
  full.worldItemSize = 64;
  full.eaxZones = {sw::Record(16)};
  full.eaxZoneSize = 16;
  full.pointSounds = {sw::Record(sw::kPointSoundSize).Text(0, "sounds/x.wav", 128)};
  full.levelVolumes = {sw::Record(40)};
  full.levelVolumeSize = 40;
  full.emitters = {sw::Record(400).U32(308, 3).U8(624, 1).U8(20, 5)};
  full.emitterSize = 400;
  full.jointSetupSize = 64;
  full.lightBolts = {sw::Record(16)};
  full.lightBoltSize = 16;
  sw::Interaction entry;
  entry.key = 3;
  full.interactions = {entry};
  WriteSeed(dir, "full.scn", full.Write());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ENGINE_FUZZ_SEEDS")) WriteSeeds(dir);
  cv::drawnakmd = 1;
  cv::multicore = 1;
  // Level objects load a model for every name.
  RegisterSceneModel("models/a.msh", ModelRecord());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The limit is 67108864 bytes, so the cast of size to uint32_t below loses nothing.
  if (size > (64u << 20)) return 0;
  ResourceFile* file = ResourceFile::CreateFromMemory(data, uint32_t(size), "levels/fuzz.scn");
  ReadSceneFile(file);
  ResourceManager::Close(file);
  // The reader's result isn't looked at: these steps also run after a refused file, on whatever it
  // left in the tables.
  UpdateNakModelsFrame();
  DrawNakModels(0);
  DrawNakModels(1);
  InitNakModelColliders();
  PlaceNakModelColliders();
  // The tables are global and the next input runs in the same process, so they are emptied here to
  // keep one input from affecting another.
  FreeNakModelBuffers();
  ClearNakModelTable();
  ReleasePersonTable();
  return 0;
}
