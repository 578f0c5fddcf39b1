// Segments against the placed map models of the main map: the collision
// boxes of an instance (leaving out disabled boxes and boxes of the material
// "LEAVES"), or its model's collision model when it has one, found through
// the map cells. Instances are set up by the map models' own set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../world_collision/CollisionTestMaps.h"
#include "persons/models/ModelTable.h"
#include "world/LevelMapFile.h"
#include "world/MapModelSegmentHits.h"
#include "world/MapModels.h"
#include "world/SurfaceMaterials.h"

namespace {

using namespace collisiontest;

constexpr int32_t kStone = 1, kLeaves = 9;

// A model whose collision box is a cube of half size 50 standing on y = 0,
// with the box's own material (-1 none) and the model's body material.
::ModelRecord CrateRecord(int32_t boxMaterial, int32_t bodyMaterial) {
  ::ModelRecord r;
  r.boxes.resize(1);
  r.boxes[0].centre[1] = 50;
  for (float& h : r.boxes[0].halfSize) h = 50;
  if (boxMaterial >= 0) {
    r.Colliders[0].HasMaterial = 1;
    r.Colliders[0].Material = uint16_t(boxMaterial);
  }
  r.surfaceMaterial = bodyMaterial;
  return r;
}

// A model with a collision model: a wall across the x axis at x = 0 (two
// triangles, y 0 to 200, z -100 to 100), facing -x; the body material given.
::ModelRecord WallRecord(int32_t bodyMaterial) {
  ::ModelRecord r;
  r.HasCollisionModel = 1;
  r.collisionVertices = {0, 0, -100, 0, 200, -100, 0, 0, 100,  //
                         0, 200, 100, 0, 0, 100, 0, 200, -100};
  r.surfaceMaterial = bodyMaterial;
  return r;
}

class MapModelSegmentTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    SurfaceMaterials::Reset();
    const std::string text = "1 STONE\n9 LEAVES\n";
    SurfaceMaterials::LoadFromText(text.data(), text.size());
    ASSERT_EQ(SurfaceMaterials::FindByName("LEAVES"), kLeaves);
  }
  void TearDown() override {
    SurfaceMaterials::Reset();
    CollisionTest::TearDown();
  }

  // One instance of `record` placed at x along the x axis, alone in the main
  // map's cell 0.
  MapModelInstance& Place(const ::ModelRecord& record, float x) {
    static int serial = 0;
    const std::string name = "models/test/placed" + std::to_string(++serial) + ".msh";
    RegisterSceneModel(name, record);
    LevelMap& map = LevelMaps[0];
    FreeLevelMapContents(map);
    MapModelInstance m;
    m.stored.modelIndex = LoadModel(name.c_str(), 0, 0, 0);
    m.stored.enabled = 1;
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, x, 0, 0);
    std::memcpy(m.stored.world, &world, sizeof m.stored.world);
    for (int k = 0; k < 3; ++k) m.stored.centre[k] = k == 0 ? x : 0;
    map.mapModels = {m};
    map.mapModelCount = 1;
    for (MapCell& c : map.cells) {
      c.centre = D3DXVECTOR3(0, 0, 0);
      c.halfExtent = D3DXVECTOR3(5000, 5000, 5000);
      c.min = c.centre - c.halfExtent;
      c.max = c.centre + c.halfExtent;
    }
    InitStaticMeshes(map);
    return map.mapModels[0];
  }
};

const D3DXVECTOR3 Across(float x) { return D3DXVECTOR3(x, 50, 0); }

TEST_F(MapModelSegmentTest, CollisionBoxesBlockBarLeavesAndDisabledOnes) {
  const struct {
    const char* name;
    int32_t boxMaterial, bodyMaterial;
    D3DXVECTOR3 start, end;
    int32_t blocked;  // the instance index, or -1
  } cases[] = {
      // The crate at x = 300 spans x 250 to 350.
      {"through the crate", -1, kStone, Across(0), Across(500), 0},
      {"from the other side", -1, kStone, Across(500), Across(0), 0},
      {"ends on its face", -1, kStone, Across(0), Across(250), 0},
      {"ends short of it", -1, kStone, Across(0), Across(249), -1},
      {"starts inside it", -1, kStone, Across(300), Across(500), 0},
      {"passes above", -1, kStone, D3DXVECTOR3(0, 150, 0), D3DXVECTOR3(500, 150, 0), -1},
      {"the box of LEAVES", kLeaves, kStone, Across(0), Across(500), -1},
      {"a body of LEAVES", -1, kLeaves, Across(0), Across(500), -1},
      {"a box of stone on a body of LEAVES", kStone, kLeaves, Across(0), Across(500), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place(CrateRecord(c.boxMaterial, c.bodyMaterial), 300);
    ASSERT_EQ(LevelMaps[0].cells[0].mapModels, (std::vector<uint32_t>{0}));
    EXPECT_EQ(SegmentBlockedByMapModels(c.start, c.end), c.blocked);
  }
}

TEST_F(MapModelSegmentTest, InstancesAndBoxesSwitchedOff) {
  const struct {
    const char* name;
    void (*change)(MapModelInstance&);
  } cases[] = {
      {"instance disabled", [](MapModelInstance& m) { m.stored.enabled = 0; }},
      {"instance without a model", [](MapModelInstance& m) { m.stored.noModel = 1; }},
      {"its box disabled by a trigger",
       [](MapModelInstance& m) { GetModel(m.stored.modelIndex)->boxes[0].enabled = 0; }},
      {"its stored box elsewhere", [](MapModelInstance& m) { m.stored.centre[2] = 1000; }},
      {"its cell's box elsewhere", [](MapModelInstance&) { LevelMaps[0].cells[0].centre.z = 20000; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MapModelInstance& m = Place(CrateRecord(-1, kStone), 300);
    EXPECT_EQ(SegmentBlockedByMapModels(Across(0), Across(500)), 0);
    c.change(m);
    EXPECT_EQ(SegmentBlockedByMapModels(Across(0), Across(500)), -1);
  }
}

TEST_F(MapModelSegmentTest, ACollisionModelIsTestedTriangleByTriangle) {
  const struct {
    const char* name;
    int32_t bodyMaterial;
    D3DXVECTOR3 start, end;
    int32_t blocked;
  } cases[] = {
      // The wall at x = 300.
      {"through the wall", kStone, Across(0), Across(500), 0},
      {"through its back", kStone, Across(500), Across(0), 0},
      {"ends short of it", kStone, Across(0), Across(299), -1},
      {"passes beside it", kStone, D3DXVECTOR3(0, 50, 150), D3DXVECTOR3(500, 50, 150), -1},
      {"a body of LEAVES still blocks", kLeaves, Across(0), Across(500), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place(WallRecord(c.bodyMaterial), 300);
    EXPECT_EQ(SegmentBlockedByMapModels(c.start, c.end), c.blocked);
  }
}

}  // namespace
