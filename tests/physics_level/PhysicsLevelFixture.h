// Shared set-up of the level physics tests: a physics world of the test's
// own, the engine log captured in a temporary folder, and level maps built
// in memory face by face.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/log/LogMgr.h"
#include "PhysicsTestWorld.h"
#include "TestFiles.h"
#include "persons/models/ModelTable.h"
#include "world/LevelMapFile.h"

namespace physicslevel {

using V3 = std::array<float, 3>;

// Material record fields the terrain reads (byte offsets of the stored record).
inline void SetFaceTag(MapMaterial& m, int32_t tag) {
  std::memcpy(reinterpret_cast<uint8_t*>(&m) + 296, &tag, sizeof tag);
}
inline void SetCollisionMode(MapMaterial& m, uint8_t mode) { reinterpret_cast<uint8_t*>(&m)[761] = mode; }

// Fills a map slot in memory: materials, one mesh per AddMesh, every mesh
// listed in cell 0 (or in the cells given), used-material slot i naming
// material i.
class MapBuilder {
 public:
  explicit MapBuilder(LevelMap& map) : map_(map) {
    FreeLevelMapContents(map_);
    for (uint32_t i = 0; i < kUsedMaterialTableSize; ++i) map_.usedMaterials[i].material = uint16_t(i);
    map_.loaded = 1;
  }
  // A material: two-sided byte, blend kind (non-zero: no collision), surface
  // number, collision mode and face tag.
  uint16_t AddMaterial(bool twoSided, uint8_t blend, uint8_t surface, uint8_t mode, int32_t tag) {
    MapMaterial m;
    std::memset(&m, 0, sizeof m);
    m.twoSided = twoSided ? 128 : 0;
    m.blendKind = blend;
    m.surfaceMaterial = surface;
    SetCollisionMode(m, mode);
    SetFaceTag(m, tag);
    map_.materials.push_back(m);
    return uint16_t(map_.materials.size() - 1);
  }
  // A new mesh listed in the given cells; its index.
  uint32_t AddMesh(std::vector<int> cells = {0}) {
    map_.nodes.emplace_back();
    const uint32_t index = uint32_t(map_.nodes.size() - 1);
    for (int c : cells) map_.cells[c].nodes.push_back(index);
    return index;
  }
  // A face of three or four corners (a quad: P0..P3) in mesh `mesh`.
  void AddFace(uint32_t mesh, const std::vector<V3>& corners, uint16_t material, uint32_t flags = 0) {
    MapNode& n = map_.nodes[mesh];
    MapPolygon p;
    p.firstVertex = uint32_t(n.vertices.size());
    p.flags = flags | (corners.size() == 4 ? kPolyQuad : 0u);
    p.material = material;
    for (const V3& c : corners) {
      MapVertex v{};
      for (int i = 0; i < 3; ++i) v.position[i] = c[i];
      n.vertices.push_back(v);
    }
    n.polygons.push_back(p);
  }
  // A small upward triangle number i of a grid of 10-unit cells at height y.
  void AddGridTriangle(uint32_t mesh, uint32_t i, uint16_t material, float y = 0) {
    const float x = float(i % 256) * 10.0f, z = float(i / 256) * 10.0f;
    AddFace(mesh, {{x, y, z}, {x + 5, y, z}, {x, y, z + 5}}, material);
  }
  // A horizontal quad from (x0, z0) to (x1, z1) at height y.
  void AddFloor(uint32_t mesh, float x0, float z0, float x1, float z1, float y, uint16_t material,
                uint32_t flags = 0) {
    AddFace(mesh, {{x0, y, z0}, {x1, y, z0}, {x0, y, z1}, {x1, y, z1}}, material, flags);
  }

 private:
  LevelMap& map_;
};

// A physics world, the engine log in a temporary folder and clean map slots.
class PhysicsLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    previousLog_ = g_LogMgr;
    log_.reset(new LogMgr(dir_ / "scripts.html"));
    physics.reset(new PhysicsTestWorld);
    ASSERT_TRUE(physics->Ready());
  }
  void TearDown() override {
    physics.reset();
    log_.reset();
    g_LogMgr = previousLog_;
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    ClearSceneModels();
  }
  // The engine log so far.
  std::string Log() const { return testfiles::ReadFile(dir_ / "scripts.html"); }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  NxScene& Scene() { return *physics->world->scene(); }
  NxPhysicsSDK& Sdk() { return *physics->world->sdk(); }

  // A static actor of one box shape (half extents in metres) at a position.
  NxActor* StaticBox(const NxVec3& position, const NxVec3& half, NxActorGroup group = 0,
                     NxCollisionGroup shapeGroup = 0) {
    NxBoxShapeDesc box;
    box.dimensions = half;
    box.group = shapeGroup;
    NxActorDesc desc;
    desc.shapes.pushBack(&box);
    desc.globalPose.t = position;
    desc.group = group;
    return Scene().createActor(desc);
  }
  NxActor* DynamicBox(const NxVec3& position, const NxVec3& half) {
    NxBoxShapeDesc box;
    box.dimensions = half;
    NxBodyDesc body;
    NxActorDesc desc;
    desc.shapes.pushBack(&box);
    desc.body = &body;
    desc.density = 10;
    desc.globalPose.t = position;
    return Scene().createActor(desc);
  }

  std::unique_ptr<PhysicsTestWorld> physics;

 private:
  testfiles::TempDir dir_;
  std::unique_ptr<LogMgr> log_;
  LogMgr* previousLog_ = nullptr;
};

}  // namespace physicslevel
