// Placed map models on the gl device, culled by the frame's cell walk and
// portal frustums: a model in a cell that a portal closes off, and one behind
// a portal, are not drawn; one in view is. Both the main thread's culling
// (cell marks, "multicore" off) and the worker's (frustum and portals only).
#include <cstring>

#include "../support/GlTestDevice.h"
#include "GeneratedLevel.h"
#include "persons/models/MapModelData.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "device/RenderDevice.h"
#include "visibility_test_util.h"
#include "world/MapModels.h"
#include "scene/SceneRender.h"
#include "scene/visibility/FrameVisibility.h"

namespace {

class MapModelCulling : public VisibilityTest {
 protected:
  void SetUp() override {
    VisibilityTest::SetUp();
    if (!gl.Open(640, 480)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    MapLoadDevice = gl.device;
    RenderDevice.device = gl.device;
    gl.device->SetFVF(D3DFVF_XYZ);
    switches_ = {cv::multicore.load(), cv::drawstatic, cv::deffered, UseFrameCounter};
    cv::multicore = 0;
    cv::drawstatic = 1;
    cv::deffered = 0;
    UseFrameCounter = 0;
    FurPassFlag = 0;
    DepthPassMode = 0;
    ClearSceneModels();
    MapModelModels.clear();
  }
  void TearDown() override {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    for (MapModelModelData& d : MapModelModels) {
      SafeRelease(d.vertexBuffer);
      for (MapModelMaterialData& mat : d.materials) SafeRelease(mat.indexBuffer);
    }
    MapModelModels.clear();
    ClearSceneModels();
    MapModelPassCalls.Take();
    cv::multicore = switches_.multicore;
    cv::drawstatic = switches_.drawstatic;
    cv::deffered = switches_.deffered;
    UseFrameCounter = switches_.useFrameCounter;
    RenderDevice.device = nullptr;
    MapLoadDevice = nullptr;
    gl.Close();
    VisibilityTest::TearDown();
  }

  // A one-triangle model with buffers on the gl device.
  int32_t Model() {
    RegisterSceneModel("models/crate.msh", ::ModelRecord());
    const int32_t model = LoadModel("models/crate.msh", 0, 0, 0);
    MapModelModelData* d = MakeMapModelData(model);
    d->vertexCount = 3;
    d->polygonCount = 1;
    d->vertexStride = 12;
    d->boneCount = 0;
    EXPECT_EQ(gl.device->CreateVertexBuffer(36, 0, 0, D3DPOOL_MANAGED, &d->vertexBuffer, nullptr), D3D_OK);
    MapModelMaterialData mat;
    EXPECT_EQ(gl.device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &mat.indexBuffer, nullptr), D3D_OK);
    mat.triangleCount = 1;
    d->materials = {mat};
    return model;
  }

  static MapModelInstance Instance(int32_t model, const D3DXVECTOR3& centre, float half) {
    MapModelInstance m;
    m.stored.modelIndex = model;
    m.stored.enabled = 1;
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, centre.x, centre.y, centre.z);
    std::memcpy(m.stored.world, &world, sizeof(m.stored.world));
    for (int i = 0; i < 3; ++i) {
      m.stored.centre[i] = centre[i];
      m.stored.minMinusCentre[i] = -half;
      m.stored.maxMinusCentre[i] = half;
      m.stored.halfExtent[i] = half;
    }
    m.stored.radius = half * 1.7320508f;
    return m;
  }

  // One frame of the world drawing's order: visibility, the cell walk, then
  // the placed models. Returns the instances drawn.
  uint32_t DrawFrame(LevelMap& map) {
    SetupFrameVisibility();
    ResetVisibleMapPolygons(map);
    CollectVisibleMapPolygons(map);
    UnlockVisibleMapPolygons(map);
    if (cv::multicore) CullMapModels(map);  // the worker's job in the threaded frame
    const uint32_t before = MapModelsDrawnCount;
    RenderMapModels(map);
    return MapModelsDrawnCount - before;
  }

  GlTestDevice gl;
  struct {
    uint8_t multicore, drawstatic, deffered, useFrameCounter;
  } switches_{};
};

TEST_F(MapModelCulling, ModelsClosedOffByAPortalOrOutsideTheViewAreNotDrawn) {
  LevelMap& map = LoadMainMap(genlevel::Generate(genlevel::Options()));
  const int32_t model = Model();
  // The camera stands in front of the first portal (a wall quad at x 1000,
  // z 50..950) and looks along +x through it.
  Look(D3DXVECTOR3(500, 300, 500), D3DXVECTOR3(5000, 300, 500));
  DrawFrame(map);
  // A cell in the view that the portal closes off.
  int closed = -1;
  for (int c = 0; c < kMapCellCount && closed < 0; ++c)
    if (!map.cells[c].nodes.empty() && FrameViewFrustum.IsBoxInside(map.cells[c].max, map.cells[c].min) &&
        !MapCellVisible[c])
      closed = c;
  ASSERT_GE(closed, 0);
  map.mapModels = {
      Instance(model, D3DXVECTOR3(800, 300, 300), 20),   // 0: in view, before the portal
      Instance(model, map.cells[closed].centre, 20),     // 1: in the closed-off cell
      Instance(model, D3DXVECTOR3(100, 300, 500), 20),   // 2: behind the camera
      Instance(model, D3DXVECTOR3(1300, 300, 500), 20),  // 3: just behind the portal
  };
  map.mapModelCount = uint32_t(map.mapModels.size());
  InitStaticMeshes(map);
  map.mapModels[1].stored.radius = 400;  // far away, but never culled by its size
  BuildMapModelDrawOrder(map);

  struct Case {
    const char* name;
    uint8_t multicore;
    uint8_t portals;
    uint8_t visible[4];
  } cases[] = {
      {"main thread, portals on", 0, 1, {1, 0, 0, 0}},
      {"worker culling, portals on", 1, 1, {1, 0, 0, 0}},
      {"main thread, portals off", 0, 0, {1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::multicore = c.multicore;
    cv::portals = c.portals;
    uint32_t expected = 0;
    for (uint8_t v : c.visible) expected += v;
    EXPECT_EQ(DrawFrame(map), expected);
    for (size_t i = 0; i < map.mapModels.size(); ++i) EXPECT_EQ(map.mapModels[i].visible, c.visible[i]) << i;
  }
  // The closed-off cell's model is culled by its cell mark alone on the
  // main thread, even with the portal test of its own box passing.
  cv::multicore = 0;
  cv::portals = 1;
  ASSERT_EQ(map.mapModels[1].mapCell, closed);
  map.cells[closed].portalTest = 1;
  map.mapModels[1].worldMin = map.mapModels[1].worldMax = D3DXVECTOR3(600, 300, 500);  // box before the portal
  EXPECT_EQ(DrawFrame(map), 1u);
  EXPECT_EQ(map.mapModels[1].visible, 0);
  // The same box in an open cell is drawn.
  map.cells[closed].portalTest = 0;
  map.mapModels[1].mapCell = map.mapModels[0].mapCell;
  EXPECT_EQ(DrawFrame(map), 2u);
}

}  // namespace
