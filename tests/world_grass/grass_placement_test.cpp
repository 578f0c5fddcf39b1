// Grass placement on small floor maps read by the real map reader, with the
// grass baked into buffers of the null Direct3D device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "MapWriter.h"
#include "TestFiles.h"
#include "PhysicsTestWorld.h"
#include "core/ConsoleVars.h"
#include "base/math/MathUtilRandom.h"
#include "base/files/ResourceManager.h"
#include "NullTestDevice.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "world/GrassModelSlots.h"
#include "device/LevelFileTextures.h"
#include "world/GrassPlacement.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/LevelText.h"
#include "world/MapRenderSetup.h"
#include "world/SceneFile.h"

namespace {

// A floor quad from (0, 0) to (size, size) at y 0 (polygon 0 of node 0),
// optionally a roof over x 0..500 at height roofY (polygon 1), facing down or
// (with a material of its own, without grass) up.
mapwriter::Map FloorMap(float size, float roofY = 0, bool roofFacesUp = false) {
  mapwriter::Map m = mapwriter::MinimalMap();
  mapwriter::Node n;
  mapwriter::AddFloorQuad(n, 0, 0, size, 0);
  n.min = {0, 0, 0};
  n.max = {size, roofY, size};
  if (roofY > 0) {
    const float xs[4] = {0, 0, 500, 500}, zs[4] = {0, size, 0, size};
    mapwriter::Polygon p;
    p.firstVertex = uint16_t(n.positions.size());
    for (int i = 0; i < 4; ++i) {
      n.positions.push_back({xs[i], roofY, zs[i]});
      n.uvs.push_back({0, 0, 0, 0});
    }
    // A roof facing up is kept from being a grass floor by its material (a
    // second one, without grass), not by the face flag 0x2000: faces with
    // that flag never collide in the physics terrain.
    p.flags = 0x1;
    p.material = roofFacesUp ? 1 : 0;
    p.normal = {0, roofFacesUp ? 1.0f : -1.0f, 0};
    n.polygons.push_back(p);
  }
  m.nodes = {n};
  if (roofFacesUp) m.materials.push_back(mapwriter::MaterialRecord("textures/roof.dds"));
  m.min = {-10, -10, -10};
  m.max = {size + 10, roofY + 400, size + 10};
  return m;
}

// Model vertex 0 at the origin, vertex 1 ten units along x: the baked
// positions give an instance's translation, scale and yaw.
GrassModelSlot QuadModel(uint32_t vertexCount = 4) {
  GrassModelSlot s;
  s.model = 1;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const float h = i < 2 ? 0.0f : 1.0f;
    GrassModelVertex v{{i == 1 ? 10.0f : 0.0f, h * 20.0f, 0}, {0, 0, -1}, float(i & 1), h};
    s.vertices.push_back(v);
    s.heightFactor.push_back(h);
    s.swayWeight.push_back(h * 0.5f);
  }
  s.indices = {0, 1, 2, 2, 1, 3};
  return s;
}

class GrassPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    ASSERT_EQ(null.Open(NullTestDevice::Params(640, 480, false)), D3D_OK);
    device = null.device;
  }
  void TearDown() override {
    physics.reset();
    Reset();
    null.Close();
  }
  static void Reset() {
    ReleaseLevelGrass();
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    ResetGrassModelSlots();
    MapLoadDevice = nullptr;
    MapSlotKind = 0;
    cv::deffered = 0;
    cv::grass = 1;
    LevelHasGrass = 1;
    LevelGrassSwitch = 1;
    LevelSettings.grassDensity = 5;
    LevelPolygonCount = 0;
    EngineSrand(1234);
  }

  // Reads the map into the main slot, gives material 0 grass kind 0 and
  // fills grass slot 0.
  void Load(const mapwriter::Map& m, GrassModelSlot model = QuadModel()) {
    const std::vector<uint8_t> bytes = mapwriter::WriteMap(m);
    ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/grass.map");
    ASSERT_TRUE(ReadMapFile(LevelMaps[0], *file, kMapLoadLevel));
    ResourceManager::Close(file);
    LevelMaps[0].loaded = 1;
    MapMaterial& mat = LevelMaps[0].materials[0];
    mat.flags |= 0x1;
    std::memset(mat.grassDensity, 255, sizeof mat.grassDensity);
    mat.grassDensity[0] = 0;
    GrassModelSlots[0] = std::move(model);
    MapLoadDevice = device;
    // The clearance rays see the map's terrain in a physics world of its own.
    physics.reset();
    physics.reset(new PhysicsTestWorld);
    ASSERT_TRUE(physics->Ready());
    physics->BuildTerrain();
  }
  std::unique_ptr<PhysicsTestWorld> physics;
  // Lets the grid run over the square [lo, hi] of the floor polygon only.
  static void SetGridBounds(float lo, float hi) {
    PolygonBounds& b = LevelMaps[0].nodes[0].polygonBounds[0];
    b.min.x = b.min.z = lo;
    b.max.x = b.max.z = hi;
  }

  struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v, sway;
  };
  static_assert(sizeof(Vertex) == 28, "fixed-function grass vertex");
  static std::vector<Vertex> FixedVertices(const PolygonGrass& g) {
    std::vector<Vertex> out(g.vertexCount);
    void* data = nullptr;
    if (!g.vertexBuffer || FAILED(g.vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY))) return {};
    std::memcpy(out.data(), data, out.size() * sizeof(Vertex));
    g.vertexBuffer->Unlock();
    return out;
  }
  template <class T>
  static std::vector<T> Indices(const PolygonGrass& g) {
    std::vector<T> out(g.triangleCount * 3);
    void* data = nullptr;
    if (!g.indexBuffer || FAILED(g.indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY))) return {};
    std::memcpy(out.data(), data, out.size() * sizeof(T));
    g.indexBuffer->Unlock();
    return out;
  }
  static const PolygonGrass& Floor() { return *FindPolygonGrass(0, 0); }

  NullTestDevice null;
  IDirect3DDevice9* device = nullptr;  // null.device
};

// Every grid point lies on the floor, so instance k belongs to grid point k
// (x inner, z outer); each stays within one step of it either way.
TEST_F(GrassPlacementTest, JitteredGridFollowsTheDensity) {
  struct Case {
    int density;
    float step;
    int perAxis;
  } cases[] = {{5, 125, 3}, {30, 100, 4}, {80, 50, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.density);
    Reset();
    Load(FloorMap(1200));
    SetGridBounds(400, 700);
    LevelSettings.grassDensity = c.density;
    PlaceLevelGrass();
    const uint32_t n = uint32_t(c.perAxis * c.perAxis);
    ASSERT_EQ(LevelGrassInstanceCount, n);
    const PolygonGrass& g = Floor();
    EXPECT_EQ(g.vertexCount, 4 * n);
    EXPECT_EQ(g.triangleCount, 2 * n);
    EXPECT_EQ(g.index32, 0);
    EXPECT_EQ(LevelPolygonCount, 2 * n);
    const std::vector<Vertex> v = FixedVertices(g);
    ASSERT_EQ(v.size(), 4 * n);
    float largestJitter = 0;
    bool scalesDiffer = false;
    for (uint32_t k = 0; k < n; ++k) {
      const float gx = 400 + c.step * float(k % c.perAxis), gz = 400 + c.step * float(k / c.perAxis);
      const Vertex& origin = v[4 * k];
      EXPECT_LT(std::fabs(origin.x - gx), c.step);
      EXPECT_LT(std::fabs(origin.z - gz), c.step);
      EXPECT_NEAR(origin.y, 0.0f, 1e-3f);
      largestJitter = std::max({largestJitter, std::fabs(origin.x - gx), std::fabs(origin.z - gz)});
      // Vertex 1 is ten units along x scaled by 0.75..1.25 and turned about y.
      const Vertex& side = v[4 * k + 1];
      const float length = std::hypot(side.x - origin.x, side.z - origin.z);
      EXPECT_GE(length, 7.5f - 1e-3f);
      EXPECT_LE(length, 12.5f + 1e-3f);
      EXPECT_NEAR(side.y, origin.y, 1e-3f);
      if (std::fabs(length - std::hypot(v[1].x - v[0].x, v[1].z - v[0].z)) > 1e-3f) scalesDiffer = true;
    }
    EXPECT_GT(largestJitter, c.step / 4);
    EXPECT_TRUE(scalesDiffer);
  }
}

// Clearing the main map releases its polygons' grass buffers with it.
TEST_F(GrassPlacementTest, ClearingTheMainMapReleasesItsGrass) {
  Load(FloorMap(600));
  PlaceLevelGrass();
  ASSERT_GT(Floor().vertexCount, 0u);
  ASSERT_NE(FindPolygonGrass(0, 0), nullptr);
  ClearMap(LevelMaps[0]);
  EXPECT_EQ(FindPolygonGrass(0, 0), nullptr);
}

TEST_F(GrassPlacementTest, TheSameSeedPlantsTheSameGrass) {
  auto run = [&](unsigned seed) {
    Reset();
    Load(FloorMap(600));
    EngineSrand(seed);
    PlaceLevelGrass();
    std::vector<Vertex> v = FixedVertices(Floor());
    std::vector<float> xs;
    for (const Vertex& e : v) xs.push_back(e.x);
    return xs;
  };
  const std::vector<float> a = run(77), b = run(77), c = run(78);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(GrassPlacementTest, FixedFunctionVerticesCarryHeightShadeAndSway) {
  Load(FloorMap(1200));
  SetGridBounds(400, 500);
  PlaceLevelGrass();
  const std::vector<Vertex> v = FixedVertices(Floor());
  ASSERT_EQ(v.size(), 4u * LevelGrassInstanceCount);
  ASSERT_GT(v.size(), 0u);
  for (size_t i = 0; i < v.size(); ++i) {
    const bool top = (i % 4) >= 2;
    EXPECT_EQ(v[i].colour, top ? 0xFFFFFFFFu : 0xFF7F7F7Fu);
    EXPECT_EQ(v[i].sway, top ? 0.5f : 0.0f);
    EXPECT_EQ(v[i].u, float(i & 1));
    EXPECT_EQ(v[i].v, top ? 1.0f : 0.0f);
  }
  // Each instance's indices are the model's moved past the instances before it.
  const std::vector<uint16_t> idx = Indices<uint16_t>(Floor());
  const uint16_t model[6] = {0, 1, 2, 2, 1, 3};
  ASSERT_EQ(idx.size(), 6u * LevelGrassInstanceCount);
  for (size_t i = 0; i < idx.size(); ++i) EXPECT_EQ(idx[i], model[i % 6] + 4 * (i / 6));
}

TEST_F(GrassPlacementTest, DeferredVerticesCarryTheTurnedNormal) {
  cv::deffered = 1;
  Load(FloorMap(1200));
  SetGridBounds(400, 500);
  PlaceLevelGrass();
  const PolygonGrass& g = Floor();
  ASSERT_GT(g.vertexCount, 0u);
  D3DVERTEXBUFFER_DESC desc{};
  g.vertexBuffer->GetDesc(&desc);
  EXPECT_EQ(desc.Size, g.vertexCount * 36);
  EXPECT_EQ(desc.FVF, 0u);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  void* data = nullptr;
  ASSERT_EQ(g.vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const float* f = static_cast<const float*>(data);
  for (uint32_t i = 0; i < g.vertexCount; ++i) {
    const float* e = f + 9 * i;
    // The model normal (0, 0, -1) turned about y stays horizontal; its
    // length is the instance's scale.
    EXPECT_NEAR(e[4], 0.0f, 1e-4f);
    const float length = std::hypot(e[3], e[5]);
    EXPECT_GE(length, 0.75f - 1e-4f);
    EXPECT_LE(length, 1.25f + 1e-4f);
    EXPECT_EQ(e[8], (i % 4) >= 2 ? 0.5f : 0.0f);
  }
  g.vertexBuffer->Unlock();
}

// Under a roof 100 above the floor nothing grows, whichever way the roof
// faces; a roof 300 up is no matter.
TEST_F(GrassPlacementTest, SolidShapesWithinClearanceBlockGrass) {
  struct Case {
    float roof;
    bool facesUp;
  } cases[] = {{100, false}, {100, true}, {300, false}};
  for (const Case& c : cases) {
    const float roof = c.roof;
    SCOPED_TRACE(roof);
    SCOPED_TRACE(c.facesUp);
    Reset();
    Load(FloorMap(1000, roof, c.facesUp));
    PlaceLevelGrass();
    const std::vector<Vertex> v = FixedVertices(Floor());
    ASSERT_GT(v.size(), 0u);
    size_t underRoof = 0;
    for (size_t i = 0; i < v.size(); i += 4)
      if (v[i].x < 500) ++underRoof;
    if (roof < 200)
      EXPECT_EQ(underRoof, 0u);
    else
      EXPECT_GT(underRoof, 0u);
    // The roof is no floor and gets no grass itself.
    EXPECT_EQ(FindPolygonGrass(0, 1)->vertexCount, 0u);
  }
}

// The kinds come from the grass table; each grid point draws one of them.
TEST_F(GrassPlacementTest, KindsFromTheGrassTableAreMixed) {
  Load(FloorMap(1200));
  GrassModelSlot triangle = QuadModel(3);
  triangle.indices = {0, 1, 2};
  GrassModelSlots[1] = triangle;
  MapMaterial& mat = LevelMaps[0].materials[0];
  std::memset(mat.grassDensity, 0, sizeof mat.grassDensity);
  mat.flags &= ~0xFu;
  mat.glow = 1;
  LevelHasGrass = 0;
  testfiles::TempDir dir;
  ASSERT_TRUE(testfiles::WriteFile(dir / "grass.txt", "type 0 1\ntextures/floor.dds\n"));
  ReadGrassTable(LevelMaps[0], (dir / "grass.txt").c_str());
  ASSERT_EQ(LevelHasGrass, 1);
  SetGridBounds(300, 900);
  LevelSettings.grassDensity = 80;  // 13 x 13 points
  PlaceLevelGrass();
  const uint32_t n = LevelGrassInstanceCount;
  ASSERT_EQ(n, 169u);
  const PolygonGrass& g = Floor();
  // Quads give 4 vertices and 2 triangles, triangles 3 and 1.
  const uint32_t quads = g.triangleCount - n, triangles = 2 * n - g.triangleCount;
  EXPECT_EQ(quads + triangles, n);
  EXPECT_EQ(g.vertexCount, 4 * quads + 3 * triangles);
  EXPECT_GT(quads, 30u);
  EXPECT_GT(triangles, 30u);
}

TEST_F(GrassPlacementTest, APolygonStopsAtItsInstanceCap) {
  // Step 1 over a 3000-unit floor: the cap ends the polygon at once. 40
  // vertices per model exceed 16-bit indices.
  Load(FloorMap(3000), QuadModel(40));
  LevelSettings.grassDensity = 129;
  PlaceLevelGrass();
  EXPECT_EQ(LevelGrassInstanceCount, kGrassInstancesPerPolygon);
  const PolygonGrass& g = Floor();
  EXPECT_EQ(g.vertexCount, 40 * kGrassInstancesPerPolygon);
  EXPECT_EQ(g.index32, 1);
  const std::vector<uint32_t> idx = Indices<uint32_t>(Floor());
  ASSERT_EQ(idx.size(), 6u * kGrassInstancesPerPolygon);
  EXPECT_EQ(idx.back(), 3u + 40u * (kGrassInstancesPerPolygon - 1));
  D3DINDEXBUFFER_DESC desc{};
  g.indexBuffer->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
}

// A density of 130 or more would leave a grid step of 0 or less: the
// placement returns at once instead of walking an endless grid.
TEST_F(GrassPlacementTest, DensityWithoutAStepPlantsNothing) {
  for (int density : {130, 500}) {
    Reset();
    Load(FloorMap(600));
    LevelSettings.grassDensity = density;
    PlaceLevelGrass();
    EXPECT_EQ(LevelGrassInstanceCount, 0u);
    EXPECT_EQ(FindPolygonGrass(0, 0), nullptr);
  }
}

TEST_F(GrassPlacementTest, PreconditionsLeaveEveryPolygonWithoutGrass) {
  struct Case {
    const char* name;
    void (*change)();
  } cases[] = {
      {"GRASS 0", [] { cv::grass = 0; }},
      {"no grass materials", [] { LevelHasGrass = 0; }},
      {"material without grass bits", [] { LevelMaps[0].materials[0].flags &= ~0x3u; }},
      {"material without kinds", [] { LevelMaps[0].materials[0].grassDensity[0] = 255; }},
      {"not the main map kind", [] { MapSlotKind = 1; }},
      {"no nodes", [] { LevelMaps[0].nodes.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Load(FloorMap(600));
    c.change();
    const int32_t vertexBuffers = LiveVertexBuffers;
    PlaceLevelGrass();
    EXPECT_EQ(LevelGrassInstanceCount, 0u);
    EXPECT_EQ(LevelPolygonCount, 0u);
    EXPECT_EQ(LiveVertexBuffers, vertexBuffers);
    const PolygonGrass* g = FindPolygonGrass(0, 0);
    if (g) {
      EXPECT_EQ(g->vertexCount, 0u);
      EXPECT_EQ(g->triangleCount, 0u);
      EXPECT_EQ(g->vertexBuffer, nullptr);
      EXPECT_EQ(g->indexBuffer, nullptr);
    }
  }
}

TEST_F(GrassPlacementTest, BuffersAreCountedAndReleased) {
  Load(FloorMap(600));
  const int32_t vb = LiveVertexBuffers, ib = LiveIndexBuffers;
  PlaceLevelGrass();
  ASSERT_NE(Floor().vertexBuffer, nullptr);
  EXPECT_EQ(LiveVertexBuffers, vb + 1);
  EXPECT_EQ(LiveIndexBuffers, ib + 1);
  // A second placement replaces the first one's buffers.
  PlaceLevelGrass();
  EXPECT_EQ(LiveVertexBuffers, vb + 1);
  ReleaseLevelGrass();
  EXPECT_EQ(LiveVertexBuffers, vb);
  EXPECT_EQ(LiveIndexBuffers, ib);
  EXPECT_EQ(FindPolygonGrass(0, 0), nullptr);
}

TEST_F(GrassPlacementTest, WithoutADeviceOnlyTheCountsAreSet) {
  Load(FloorMap(600));
  MapLoadDevice = nullptr;
  PlaceLevelGrass();
  EXPECT_GT(LevelGrassInstanceCount, 0u);
  EXPECT_EQ(Floor().vertexCount, 4 * LevelGrassInstanceCount);
  EXPECT_EQ(Floor().vertexBuffer, nullptr);
  EXPECT_EQ(Floor().indexBuffer, nullptr);
}

}  // namespace
