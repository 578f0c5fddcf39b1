// libFuzzer target of the saved physics records: any ".phsave" input is
// read into the physics world or refused, without a crash, a runaway
// allocation or a read out of bounds. The world has two level objects with
// bodies and a scene file of its own save beside the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzSeeds.h"
#include "PhysicsTestWorld.h"
#include "physics/bodies/DynamicBody.h"
#include "persons/models/ModelTable.h"
#include "physics_save/ArchiveBuilder.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

PhysicsTestWorld* World = nullptr;
std::string ScenePath;

int BoxModel(const char* name, int32_t kind) {
  ModelRecord r;
  std::snprintf(r.Name, sizeof r.Name, "%s", name);
  r.Colliders[0].Enabled = 1;
  for (float& v : r.Colliders[0].HalfSize) v = 20.0f;
  r.ColliderCount = 1;
  r.ModelKind = r.kind = kind;
  r.Mass = 5.0f;
  RegisterSceneModel(name, r);
  return LoadModel(name, 0, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NakModels.rows.assign(2, NakModel());
  NakModels.count = 2;
  WorldItemRecords.assign(2, WorldItemRecord());
  const int models[2] = {BoxModel("models/fuzz/crate.msh", 2), BoxModel("models/fuzz/pillar.msh", 0)};
  for (int i = 0; i < 2; ++i) {
    NakModel& o = NakModels.rows[i];
    o.active = o.visible = o.dynamic = 1;
    o.model = models[i];
    for (float& s : o.scale) s = 1.0f;
    o.position[0] = 200.0f * float(i);
  }
  World = new PhysicsTestWorld();
  for (int i = 0; i < 2; ++i) {
    auto* body = new GameDynamicBody();
    if (body->CreateForLevelObject(i, 0, i == 1))
      World->world->m_gameDynBodies.push_back(body);
    else
      delete body;
  }
  char folder[] = "/tmp/physics_save_fuzz_XXXXXX";
  ScenePath = std::string(mkdtemp(folder) ? folder : "/tmp") + "/scene.xml";
  std::ostringstream save;
  World->world->save(save, ScenePath.c_str());

  if (const char* dir = std::getenv("ENGINE_FUZZ_SEEDS")) {
    fuzzseeds::WriteSeed(dir, "world.phsave", save.str());
    phsave::FileFields file;
    phsave::ObjectFields crate, tool;
    tool.kind = 2;
    file.objects = {crate, tool};
    phsave::BodyFields a, b;
    b.object = 1;
    b.hasModel = 1;
    b.modelName = "models/fuzz/crate.msh";
    file.bodies = {a, b};
    file.list = {0, 1};
    file.headers = {{1, 0, 0}, {0, 0, 0}};
    file.meshes = {phsave::MeshFields()};
    fuzzseeds::WriteSeed(dir, "built.phsave", phsave::Build(file));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  World->world->load(in, ScenePath.c_str());
  return 0;
}
