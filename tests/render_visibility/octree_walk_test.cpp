// The octree walk on the null device: the polygons it writes into the
// materials' index buffers against a brute-force frustum test over every
// polygon of a generated level (exactly equal without portals; with portals
// between the brute force with and without the portal test), cells hidden
// behind a portal, the quad index pattern, the one-sided test at distance 0,
// and materials without visible polygons left unlocked.
#include <set>
#include <tuple>
#include <vector>

#include "../support/NullTestDevice.h"
#include "GeneratedLevel.h"
#include "device/RenderDevice.h"
#include "scene/visibility/FrameVisibility.h"
#include "visibility_test_util.h"

namespace {

using PolygonKey = std::pair<uint32_t, uint32_t>;  // (used material, first vertex in its buffers)

class OctreeWalk : public VisibilityTest {
 protected:
  void SetUp() override {
    VisibilityTest::SetUp();
    savedDeffered_ = cv::deffered;
    cv::deffered = 0;
    ASSERT_EQ(null.Open(NullTestDevice::Params(640, 480, false)), D3D_OK);
    MapLoadDevice = null.device;
  }
  void TearDown() override {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    MapLoadDevice = nullptr;
    null.Close();
    cv::deffered = savedDeffered_;
    VisibilityTest::TearDown();
  }

  LevelMap& Load(const mapwriter::Map& m) { return LoadMainMap(m); }

  static void Walk(LevelMap& map) {
    SetupFrameVisibility();
    ResetVisibleMapPolygons(map);
    CollectVisibleMapPolygons(map);
    UnlockVisibleMapPolygons(map);
  }

  static std::vector<uint32_t> Indices(const LevelMap& map, uint32_t u) {
    const UsedMaterialBuffers& b = map.buffers[u];
    std::vector<uint32_t> out;
    void* data = nullptr;
    if (!b.indexBuffer || FAILED(b.indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY))) return out;
    const uint32_t n = b.rendererCounters[0] * 3;
    for (uint32_t i = 0; i < n; ++i)
      out.push_back(b.index32 ? static_cast<const uint32_t*>(data)[i] : static_cast<const uint16_t*>(data)[i]);
    b.indexBuffer->Unlock();
    return out;
  }

  // The polygons the walk handed over, read back from the index buffers.
  static std::set<PolygonKey> Handed(const LevelMap& map) {
    std::set<PolygonKey> out;
    for (uint32_t u = 0; u < map.buffers.size(); ++u) {
      const std::vector<uint32_t> ix = Indices(map, u);
      for (size_t i = 0; i + 2 < ix.size();) {
        EXPECT_EQ(ix[i + 1], ix[i] + 1);
        EXPECT_EQ(ix[i + 2], ix[i] + 2);
        const bool quad = i + 5 < ix.size() && ix[i + 3] == ix[i] + 2 && ix[i + 4] == ix[i] + 1 &&
                          ix[i + 5] == ix[i] + 3;
        out.insert({u, ix[i]});
        i += quad ? 6 : 3;
      }
    }
    return out;
  }

  // Every polygon of the map tested on its own: the one-sided test, the six
  // frustum planes and (withPortals) the frame's portal frustums.
  static std::set<PolygonKey> BruteForce(const LevelMap& map, bool withPortals) {
    std::set<PolygonKey> out;
    for (const MapNode& node : map.nodes)
      for (size_t i = 0; i < node.polygons.size(); ++i)
        if (genlevel::PolygonPassesFrameTests(map, node, i, withPortals))
          out.insert({node.polygons[i].material, node.polygons[i].bufferOffset});
    return out;
  }

  NullTestDevice null;
  uint8_t savedDeffered_ = 0;
};

TEST_F(OctreeWalk, HandsOverWhatABruteForceFrustumTestFinds) {
  genlevel::Options o;
  LevelMap& map = Load(genlevel::Generate(o));
  ASSERT_GT(map.usedMaterialCount, 0u);
  struct View {
    const char* name;
    D3DXVECTOR3 eye, target;
    bool portalHides;
  };
  const View views[] = {
      {"behind a portal, along +x", {500, 300, 500}, {5000, 300, 500}, true},
      {"high above, looking down the diagonal", {-500, 2000, -500}, {4000, 0, 4000}, false},
      {"in the middle, looking back", {4200, 250, 3700}, {0, 250, 3000}, false},
  };
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    Look(v.eye, v.target);
    // Without portals the walk and the brute force agree exactly.
    cv::portals = 0;
    Walk(map);
    const std::set<PolygonKey> none = Handed(map);
    const std::set<PolygonKey> all = BruteForce(map, false);
    EXPECT_EQ(none, all);
    EXPECT_GT(all.size(), 0u);
    // With portals the walk drops whole cells and sub-nodes only: it hands
    // over every polygon no portal hides, and nothing the frustum drops.
    cv::portals = 1;
    Walk(map);
    const std::set<PolygonKey> walked = Handed(map);
    const std::set<PolygonKey> open = BruteForce(map, true);
    for (const PolygonKey& k : open) EXPECT_TRUE(walked.count(k)) << k.first << " " << k.second;
    for (const PolygonKey& k : walked) EXPECT_TRUE(all.count(k)) << k.first << " " << k.second;
    if (v.portalHides) EXPECT_LT(walked.size(), all.size());
  }
}

// Seen from in front of the first portal, the cell straight behind it is in
// the frustum but hidden with all its sub-nodes and polygons.
TEST_F(OctreeWalk, CellsBehindAPortalAreSkipped) {
  genlevel::Options o;
  LevelMap& map = Load(genlevel::Generate(o));
  Look(D3DXVECTOR3(500, 300, 500), D3DXVECTOR3(5000, 300, 500));
  Walk(map);
  ASSERT_GE(PortalFrameCount, 1u);
  const uint32_t walkedPolygons = MapWalkStats.polygons;
  int hiddenByPortals = 0;
  for (int c = 0; c < kMapCellCount; ++c) {
    const MapCell& cell = map.cells[c];
    if (cell.nodes.empty() || !FrameViewFrustum.IsBoxInside(cell.max, cell.min)) continue;
    if (!MapCellVisible[c]) {
      ++hiddenByPortals;
      for (uint32_t n : cell.nodes) EXPECT_EQ(map.nodeMarks[n], 0);
      EXPECT_EQ(FrameViewFrustum.BoxVisibleThroughPortals(cell.max, cell.min, nullptr), 0);
    }
  }
  EXPECT_GT(hiddenByPortals, 0);
  cv::portals = 0;
  Walk(map);
  EXPECT_GT(MapWalkStats.polygons, walkedPolygons);
  // The skip lists stay empty with portals off.
  for (const CellSkipLists& l : CellSkipListTable) {
    EXPECT_TRUE(l.cellList.empty());
    for (const auto& s : l.subLists) EXPECT_TRUE(s.empty());
  }
}

// A node of 26 floor quads of one material: the last one starts at vertex
// 100 and yields 100, 101, 102, 102, 101, 103. A second material's polygons
// all face away: its count stays 0 and its buffer is never locked.
TEST_F(OctreeWalk, QuadIndicesAndUnlockedMaterials) {
  mapwriter::Map m = mapwriter::MinimalMap();
  m.nodes.clear();
  mapwriter::Node n;
  n.min = {0, -1, 0};
  n.max = {2600, 1, 100};
  for (int i = 0; i < 26; ++i) mapwriter::AddFloorQuad(n, 100.0f * i, 0, 100, 0, 0);
  mapwriter::AddFloorQuad(n, 0, 0, 100, 0, 1);
  n.polygons.back().normal = {0, -1, 0};  // faces down, the eye is above
  m.nodes.push_back(n);
  m.min = {0, -1, 0};
  m.max = {2600, 1, 100};
  m.materials.push_back(mapwriter::MaterialRecord("textures/second.dds"));
  LevelMap& map = Load(m);
  ASSERT_EQ(map.usedMaterialCount, 2u);
  Look(D3DXVECTOR3(1300, 2000, 50), D3DXVECTOR3(1300, 0, 51));
  cv::zfar = 100000.0f;
  Walk(map);
  const std::vector<uint32_t> ix = Indices(map, 0);
  ASSERT_EQ(ix.size(), 26u * 6u);
  const std::vector<uint32_t> last(ix.end() - 6, ix.end());
  EXPECT_EQ(last, (std::vector<uint32_t>{100, 101, 102, 102, 101, 103}));
  EXPECT_EQ(map.buffers[1].rendererCounters[0], 0u);
  EXPECT_EQ(MapWalkStats.lockedBuffers, 1u);
  EXPECT_EQ(MapWalkStats.polygons, 52u);
  EXPECT_EQ(MapWalkStats.vertices, 104u);
  // The visible box is the union of the visible polygons' boxes.
  EXPECT_FLOAT_EQ(VisibleLevelMin.x, 0.0f);
  EXPECT_FLOAT_EQ(VisibleLevelMax.x, 2600.0f);
  EXPECT_FLOAT_EQ(VisibleLevelMax.z, 100.0f);
}

// A one-sided polygon exactly in the eye's plane stays; 0.0001 behind it goes.
TEST_F(OctreeWalk, OneSidedPolygonAtDistanceZero) {
  mapwriter::Map m = mapwriter::MinimalMap();  // one floor quad at y 0, normal up
  LevelMap& map = Load(m);
  struct Case {
    const char* name;
    float eyeY;
    uint32_t triangles;
  };
  const Case cases[] = {{"in the plane", 0.0f, 2}, {"just below", -0.0001f, 0}, {"above", 10.0f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Look(D3DXVECTOR3(-200, c.eyeY, 50), D3DXVECTOR3(300, c.eyeY, 50));
    Walk(map);
    EXPECT_EQ(map.buffers[0].rendererCounters[0], c.triangles);
  }
}

}  // namespace

namespace {

// The shadow split walk writes from the base the split code set, keeps the
// one-sided polygons by the light point and the cull mode, and leaves out
// the excluded polygons; the secondary view walk uses the frame's frustum
// without portals.
TEST_F(OctreeWalk, ShadowSplitAndSecondaryViewWalks) {
  mapwriter::Map m = mapwriter::MinimalMap();
  m.nodes.clear();
  mapwriter::Node n;
  n.min = {0, -1, 0};
  n.max = {300, 1, 100};
  for (int i = 0; i < 3; ++i) mapwriter::AddFloorQuad(n, 100.0f * i, 0, 100, 0, 0);
  m.nodes.push_back(n);
  m.min = n.min;
  m.max = n.max;
  LevelMap& map = Load(m);
  Look(D3DXVECTOR3(150, 500, 50), D3DXVECTOR3(150, 0, 51));
  SetupFrameVisibility();

  std::vector<uint16_t> list(64, 0xFFFF);
  ShadowSplitLists& split = ShadowSplitPolygonLists[2];
  split.base[0] = reinterpret_cast<uint8_t*>(list.data());
  PolygonExclusion excluded(map.nodes.size());
  excluded[0].assign(map.nodes[0].polygons.size(), 0);
  excluded[0][1] = 1;  // the middle quad never casts
  const uint32_t savedCull = WorldCullMode;
  struct Case {
    const char* name;
    D3DXVECTOR3 light;
    uint32_t cull;
    uint32_t triangles;
  };
  const Case cases[] = {{"light above, clockwise", {150, 100, 50}, D3DCULL_CW, 4},
                        {"light above, counter-clockwise", {150, 100, 50}, D3DCULL_CCW, 0},
                        {"light below, counter-clockwise", {150, -100, 50}, D3DCULL_CCW, 4},
                        {"light in the plane, either", {150, 0, 50}, D3DCULL_CCW, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldCullMode = c.cull;
    CollectShadowSplitPolygons(map, &excluded, 2, FrameViewFrustum, c.light);
    EXPECT_EQ(split.triangles[0], c.triangles);
  }
  CollectShadowSplitPolygons(map, &excluded, 2, FrameViewFrustum, D3DXVECTOR3(150, 100, 50));
  WorldCullMode = D3DCULL_CW;
  CollectShadowSplitPolygons(map, &excluded, 2, FrameViewFrustum, D3DXVECTOR3(150, 100, 50));
  EXPECT_EQ(split.write[0], reinterpret_cast<uint8_t*>(list.data() + 12));
  EXPECT_EQ(std::vector<uint16_t>(list.begin(), list.begin() + 12),
            (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 8, 9, 10, 10, 9, 11}));
  EXPECT_EQ(list[12], 0xFFFF);
  split = ShadowSplitLists();

  // The secondary view: the same exclusion, the frame's frustum.
  ResetVisibleMapPolygons(map);
  CollectSecondaryViewPolygons(map, &excluded);
  UnlockVisibleMapPolygons(map);
  EXPECT_EQ(map.buffers[0].rendererCounters[0], 4u);
  WorldCullMode = savedCull;
}

}  // namespace
