// Small level maps for the collision tests, written with the map writer and
// read into a map slot by the real reader.
#pragma once

#include "persons/PersonControl.h"
#include "persons/PersonTable.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "MapWriter.h"
#include "PhysicsTestWorld.h"
#include "physics/level/LevelVolumes.h"
#include "base/files/ResourceManager.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"
#include "device/FrameClock.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace collisiontest {

using V3 = std::array<float, 3>;

// A polygon of three or four corners (four: the quad flag, triangles (q0,
// q1, q2) and (q3, q2, q1)) with the stored normal; extra flags are or-ed in.
inline void AddPolygon(mapwriter::Node& n, const V3* corners, int count, V3 normal, uint32_t flags = 0,
                       uint16_t material = 0) {
  const uint16_t first = uint16_t(n.positions.size());
  for (int i = 0; i < count; ++i) {
    n.positions.push_back(corners[i]);
    n.uvs.push_back({0, 0, 0, 0});
  }
  mapwriter::Polygon p;
  p.firstVertex = first;
  p.flags = (count == 4 ? 0x1 : 0) | flags;
  p.material = material;
  p.normal = normal;
  n.polygons.push_back(p);
}

inline void AddQuad(mapwriter::Node& n, const V3 q[4], V3 normal, uint32_t flags = 0, uint16_t material = 0) {
  AddPolygon(n, q, 4, normal, flags, material);
}

// A horizontal quad from (x0, z0) to (x1, z1) at height y, facing up.
inline void AddFloor(mapwriter::Node& n, float x0, float z0, float x1, float z1, float y, uint16_t material = 0) {
  const V3 q[4] = {{x0, y, z0}, {x1, y, z0}, {x0, y, z1}, {x1, y, z1}};
  AddQuad(n, q, {0, 1, 0}, 0, material);
}

// A wall in the plane x = x from z0 to z1 and y0 to y1, facing -x.
inline void AddWallFacingMinusX(mapwriter::Node& n, float x, float z0, float z1, float y0, float y1,
                                uint32_t flags = 0, uint16_t material = 0) {
  const V3 q[4] = {{x, y0, z1}, {x, y0, z0}, {x, y1, z1}, {x, y1, z0}};
  AddQuad(n, q, {-1, 0, 0}, flags, material);
}

// Sets the node box to the bounds of its vertices.
inline void FitNode(mapwriter::Node& n) {
  V3 mn = {1e30f, 1e30f, 1e30f}, mx = {-1e30f, -1e30f, -1e30f};
  for (const V3& p : n.positions)
    for (int i = 0; i < 3; ++i) {
      mn[i] = std::min(mn[i], p[i]);
      mx[i] = std::max(mx[i], p[i]);
    }
  n.min = mn;
  n.max = mx;
}

// A map of the given nodes with `materials` plain opaque materials; the map
// box covers the nodes.
inline mapwriter::Map MakeMap(std::vector<mapwriter::Node> nodes, int materials = 1) {
  mapwriter::Map m;
  V3 mn = {1e30f, 1e30f, 1e30f}, mx = {-1e30f, -1e30f, -1e30f};
  for (mapwriter::Node& n : nodes) {
    FitNode(n);
    for (int i = 0; i < 3; ++i) {
      mn[i] = std::min(mn[i], n.min[i]);
      mx[i] = std::max(mx[i], n.max[i]);
    }
  }
  m.min = {mn[0] - 1, mn[1] - 1, mn[2] - 1};
  m.max = {mx[0] + 1, mx[1] + 1, mx[2] + 1};
  m.nodes = std::move(nodes);
  for (int i = 0; i < materials; ++i) m.materials.push_back(mapwriter::MaterialRecord("textures/t.dds"));
  return m;
}

// Reads the map into slot `slot` (0 main, 2 collision map 1) and marks it loaded.
inline bool LoadSlot(int slot, const mapwriter::Map& m) {
  const std::vector<uint8_t> bytes = mapwriter::WriteMap(m);
  MapSlotKind = slot == 0 ? 0 : 2;
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/test.map");
  const bool ok = ReadMapFile(LevelMaps[slot], *file, kMapLoadLevel);
  ResourceManager::Close(file);
  MapSlotKind = 0;
  if (ok) LevelMaps[slot].loaded = 1;
  return ok;
}

// Resets the level tables the queries read; the physics queries see the
// terrain that BuildPhysics makes from the maps read so far.
class CollisionTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    physics.reset();
    Reset();
  }
  void BuildPhysics() {
    physics.reset(new PhysicsTestWorld);
    ASSERT_TRUE(physics->Ready());
    physics->BuildTerrain();
  }
  std::unique_ptr<PhysicsTestWorld> physics;
  static void Reset() {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    ClearNakModelTable();
    ReleasePersonTable();
    ClearSceneModels();
    LevelVolumeRecords.clear();
    for (auto& row : GroupRelations)
      for (auto& v : row) v = 0;
    ReleasePersonTable();
    SceneClock = 100.0;
  }
};

}  // namespace collisiontest
