// Placed map models: set-up after the read (bounds, collision cells, the map
// cell, levels of detail), the per-frame culling and fade, the drawing passes
// on the null device, the script switch and the fire of a burning model.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "MapWriter.h"
#include "physics/PhysXUtils.h"
#include "PhysicsTestWorld.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/ResourceManager.h"
#include "core/ProgramModes.h"
#include "persons/models/MapModelData.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "GameDir.h"
#include "NullTestDevice.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "effects/particles/FireTable.h"
#include "device/FrameClock.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "scene/visibility/MapCells.h"
#include "device/ViewFrustum.h"
#include "device/CameraState.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "effects/VisualEffects.h"
#include "scene/WorldDraw.h"
#include "scene/SceneRender.h"

namespace {

// An instance of the model at a box of the given centre and half size.
MapModelInstance Instance(int32_t model, D3DXVECTOR3 centre, D3DXVECTOR3 half) {
  // Builds an instance with an identity matrix and the given box, stored both relative to the
  // centre and in world space. The centre is not written into the matrix, so a test that needs a
  // placed model sets world[12] to world[14] itself.
  MapModelInstance m;
  m.stored.modelIndex = model;
  m.stored.enabled = 1;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  std::memcpy(m.stored.world, &identity, sizeof(m.stored.world));
  for (int i = 0; i < 3; ++i) {
    // Indexing from the address of x treats x, y and z as three consecutive floats, which is how
    // D3DXVECTOR3 lays them out.
    m.stored.centre[i] = (&centre.x)[i];
    m.stored.minMinusCentre[i] = -(&half.x)[i];
    m.stored.maxMinusCentre[i] = (&half.x)[i];
    m.stored.halfExtent[i] = (&half.x)[i];
  }
  // The radius is half the box diagonal: half sizes of 10, 10, 10 give about 17.3, which falls
  // into the smallest size class of the distance culling.
  m.stored.radius = D3DXVec3Length(&half);
  m.worldMin = centre - half;
  m.worldMax = centre + half;
  return m;
}

// Keeps each test apart from the others: the scene models, the map slots and the global switches
// are put into a known state before it, and the buffers and device pointers are dropped after it.
class MapModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSceneModels();
    MapModelModels.clear();
    // Taking the record empties it, so calls left by an earlier test do not show up in this one.
    MapModelPassCalls.Take();
    FrameViewFrustum = ViewFrustum{};
    // All cells count as visible unless a test hides one, so the cell marks do not cull by
    // accident.
    for (uint8_t& v : MapCellVisible) v = 1;
    MapSlotKind = 0;
    MapCompileMode = 0;
    MapBatchMode = 0;
    NewRendererSwitch = 0;
    cv::drawstatic = 1;
    cv::multicore = 0;
    cv::lod = 1;
    cv::wire = 0;
    cv::bump = 0;
    MainPassFlag = 1;
    FurPassFlag = 0;
    DepthPassMode = 0;
    Inking = 0;
    UseFrameCounter = 0;
    FrameTime = 1.0f / 30.0f;
    std::memset(CameraState.eye, 0, sizeof(CameraState.eye));
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
  }
  void TearDown() override {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    // The buffers of the model data were created by the tests themselves and are released here,
    // while the device is still open.
    for (MapModelModelData& d : MapModelModels) {
      SafeRelease(d.vertexBuffer);
      for (MapModelMaterialData& mat : d.materials) SafeRelease(mat.indexBuffer);
    }
    MapModelModels.clear();
    ClearSceneModels();
    // The global device pointers are cleared before the device closes, so that nothing reaches it
    // afterwards through them.
    RenderDevice.device = nullptr;
    MapLoadDevice = nullptr;
    null.Close();
    MainPassFlag = 0;
  }
  // Call this before DrawableModel or LoadSceneEffect: the first creates buffers only if there is
  // a device, and the second compiles shaders for it.
  void UseNullDevice() {
    ASSERT_EQ(null.Open(NullTestDevice::Params(640, 480, false)), D3D_OK);
    device = null.device;
    RenderDevice.device = device;
    MapLoadDevice = device;
    // The model declarations come with the shader sets; positions alone do here.
    device->SetFVF(D3DFVF_XYZ);
  }
  // A model with draw data: one bone, vertex and index buffers, the materials given.
  int32_t DrawableModel(const char* name, std::vector<MapModelMaterialData> materials) {
    ::ModelRecord record;
    // The scene model gets as many material rows as the draw data has materials, since both are
    // looked up by the same material number.
    record.materials.resize(materials.size());
    record.MaterialRows.resize(materials.size());
    RegisterSceneModel(name, record);
    const int32_t model = LoadModel(name, 0, 0, 0);
    MapModelModelData* d = MakeMapModelData(model);
    d->vertexCount = 3;
    d->polygonCount = 1;
    d->vertexStride = 12;
    d->boneCount = 1;
    if (device) {
      // Three vertices of 12 bytes make 36, and one triangle of three 16-bit indices makes 6. The
      // contents do not matter, because the tests look at the recorded calls and not at pixels.
      device->CreateVertexBuffer(36, 0, 0, D3DPOOL_MANAGED, &d->vertexBuffer, nullptr);
      for (MapModelMaterialData& mat : materials) {
        device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &mat.indexBuffer, nullptr);
        mat.triangleCount = 1;
      }
    }
    // The list is stored only after the index buffers have been created in it, so the model data
    // holds the pointers that TearDown later releases.
    d->materials = materials;
    return model;
  }
  // The count runs from the last ClearDeviceRecord, or from the opening of the device, so checks
  // within one test add up.
  int Draws() const { return d3d9::DeviceRecord(device).drawCount; }
  // The scene effect of the material passes (plain and outline variants) in
  // a game folder of its own; each variant compiles to its own shaders.
  void LoadSceneEffect(testfiles::GameDir& dir) {
    // The path below is relative, so the game folder has to be the current one before anything is
    // written.
    ASSERT_TRUE(dir.entered());
    mkdir("pshaders", 0755);
    ASSERT_TRUE(dir.Write("pshaders/shdrs.psh",
                          "float4 Ambient;\nfloat4 PS() : COLOR { return Ambient; }\n"
                          "technique MRTStaticMeshInterpolatedNormal { pass { PixelShader = compile ps_2_0 PS(); } }\n"));
    LoadSceneEffects();
    ASSERT_NE(SceneEffectSet.effects[0], nullptr);
    ASSERT_NE(SceneEffectSet.effects[1], nullptr);
  }
  void ReleaseSceneEffect(testfiles::GameDir& dir) {
    // A pass still held in the cache has to end before its effect is released. This runs in the
    // test body, ahead of TearDown, because the effects belong to the null device.
    if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
    ClearEffectSet(SceneEffectSet);
    EXPECT_TRUE(dir.Leave());
  }
  LevelMap& Main() { return LevelMaps[0]; }

  NullTestDevice null;
  IDirect3DDevice9* device = nullptr;  // null.device
};

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

TEST(MapModelCollisionCells, OnePer200UnitsBetweenOneAnd32) {
  // The count is the size divided by 200, rounded up and kept between 1 and 32: 201 gives 2, 10000
  // would give 50 and is held at 32, and zero or a negative size still gives 1.
  struct Case {
    float size;
    int cells;
  } cases[] = {{100, 1}, {1000, 5}, {200, 1}, {201, 2}, {0, 1}, {10000, 32}, {-5, 1}};
  for (const Case& c : cases) EXPECT_EQ(MapModelCollisionCellsForSize(c.size), c.cells) << c.size;
}

TEST_F(MapModelsTest, CollisionModelGivesBoundsAndBucketsTrianglesIntoCells) {
  ::ModelRecord record;
  // Two triangles: one near the bottom, one near the top of a 100 x 1000 x 100 box.
  record.collisionVertices = {-50, 0, -50, 50, 0, -50, 0, 10, 50,  //
                              -50, 990, -50, 50, 1000, 50, 0, 995, 0};
  RegisterSceneModel("models/tower.msh", record);
  const int32_t model = LoadModel("models/tower.msh", 0, 0, 0);
  // The stored box: a point at the placed centre.
  MapModelInstance m = Instance(model, D3DXVECTOR3(1000, 500, 0), D3DXVECTOR3(0, 0, 0));
  m.stored.world[12] = 1000;  // placed 1000 units along x
  Main().mapModels = {m};
  Main().mapModelCount = 1;
  InitStaticMeshes(Main());
  const MapModelInstance& r = Main().mapModels[0];
  // The collision vertices span -50 to 50 in x and are moved 1000 along x by the world matrix,
  // giving 950 to 1050. The stored centre and half sizes are then worked out again from the new
  // bounds.
  EXPECT_FLOAT_EQ(r.worldMin.x, 950);
  EXPECT_FLOAT_EQ(r.worldMax.x, 1050);
  EXPECT_FLOAT_EQ(r.worldMin.y, 0);
  EXPECT_FLOAT_EQ(r.worldMax.y, 1000);
  EXPECT_FLOAT_EQ(r.stored.centre[0], 1000);
  EXPECT_FLOAT_EQ(r.stored.halfExtent[1], 500);
  ASSERT_EQ(r.collisionVertices.size(), 18u);
  EXPECT_FLOAT_EQ(r.collisionVertices[0], 950);
  // The world box is 100 x 1000 x 100, so only the y axis is cut, into 1000 / 200 = 5 cells.
  ASSERT_EQ(r.collisionCellCount, 1u * 5u * 1u);
  ASSERT_EQ(r.collisionCells.size(), 5u);
  // Each cell covers 200 units of height. Triangle 0 lies between 0 and 10, in the first cell, and
  // triangle 1 between 990 and 1000, in the last; the cells between stay in the list without
  // triangles.
  EXPECT_EQ(r.collisionCells[0].triangles, (std::vector<uint32_t>{0}));
  EXPECT_EQ(r.collisionCells[4].triangles, (std::vector<uint32_t>{1}));
  EXPECT_TRUE(r.collisionCells[2].triangles.empty());
  // Cell boxes are tightened to their triangles.
  EXPECT_FLOAT_EQ(r.collisionCells[0].max.y, 10);
  EXPECT_FLOAT_EQ(r.collisionCells[4].min.y, 990);
  EXPECT_FLOAT_EQ(r.collisionCells[4].centre.y, 995);
}

TEST_F(MapModelsTest, WideCollisionModelIsCutInto32CellsOnThatAxis) {
  ::ModelRecord record;
  record.collisionVertices = {0, 0, 0, 10000, 0, 0, 0, 1, 1};
  RegisterSceneModel("models/wall.msh", record);
  MapModelInstance m = Instance(LoadModel("models/wall.msh", 0, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
  Main().mapModels = {m};
  InitStaticMeshes(Main());
  // The x axis would need 10000 / 200 = 50 cells and is held at 32. The other two axes are 1 unit
  // wide and get one cell each, so the product is 32.
  EXPECT_EQ(Main().mapModels[0].collisionCellCount, 32u);
}

TEST_F(MapModelsTest, ModelBoxesGiveBoundsUpToTheLastBoxInUse) {
  ::ModelRecord record;
  record.boxes.resize(3);
  record.boxes[0].centre[1] = 10;
  record.boxes[0].halfSize[0] = record.boxes[0].halfSize[1] = record.boxes[0].halfSize[2] = 5;
  // Boxes 1 and 2 are switched off and follow the last one in use, so they drop out of the box
  // count.
  record.boxes[1].enabled = 0;
  record.boxes[2].enabled = 0;
  RegisterSceneModel("models/crate.msh", record);
  MapModelInstance m =
      Instance(LoadModel("models/crate.msh", 0, 0, 0), D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(0, 0, 0));
  m.stored.world[12] = 100;
  Main().mapModels = {m};
  InitStaticMeshes(Main());
  const MapModelInstance& r = Main().mapModels[0];
  EXPECT_EQ(r.boxCount, 1u);
  // Eight corners of three floats each, already in world space. Corner 7 starts at float 21: x is
  // 100 + 5, y is 10 + 5 and z is 0 + 5.
  ASSERT_EQ(r.boxCorners.size(), 24u);
  // Corner 7 is (+x, +y, +z).
  EXPECT_FLOAT_EQ(r.boxCorners[21], 105);
  EXPECT_FLOAT_EQ(r.boxCorners[22], 15);
  EXPECT_FLOAT_EQ(r.boxCorners[23], 5);
  EXPECT_FLOAT_EQ(r.worldMin.x, 95);
  EXPECT_FLOAT_EQ(r.worldMax.y, 15);
  EXPECT_FLOAT_EQ(r.worldMin.y, 0);  // the stored (point) box stays inside
  EXPECT_EQ(MapModelBoxFaces[2][0], 6);
  // Cells are made from collision triangles, and this model has only boxes, so it gets none.
  EXPECT_EQ(r.collisionCellCount, 0u);
}

TEST_F(MapModelsTest, CellAssignmentTakesTheFirstOverlappingCellElseTheNearest) {
  LevelMap& map = Main();
  // Cell 5 holds nodes and lies far away; cells 1 and 2 are empty and overlap.
  for (int c = 0; c < kMapCellCount; ++c) {
    // All cells start far away, so only the ones placed by hand below can overlap an instance or
    // be nearest to it.
    map.cells[c].centre = D3DXVECTOR3(100000.0f + c * 1000.0f, 0, 0);
    map.cells[c].halfExtent = D3DXVECTOR3(10, 10, 10);
  }
  map.cells[1].centre = D3DXVECTOR3(50, 0, 0);
  map.cells[1].halfExtent = D3DXVECTOR3(100, 100, 100);
  map.cells[2].centre = D3DXVECTOR3(10, 0, 0);
  map.cells[2].halfExtent = D3DXVECTOR3(100, 100, 100);
  map.cells[5].centre = D3DXVECTOR3(250, 0, 0);
  map.cells[5].halfExtent = D3DXVECTOR3(200, 100, 100);
  map.cells[5].nodes = {0};
  map.cells[9].centre = D3DXVECTOR3(0, 0, 5000);
  // The minimum and maximum are derived only now, after the centres and half sizes have their
  // final values.
  for (MapCell& c : map.cells) {
    c.min = c.centre - c.halfExtent;
    c.max = c.centre + c.halfExtent;
  }
  map.mapModels = {
      Instance(-1, D3DXVECTOR3(90, 0, 0), D3DXVECTOR3(5, 5, 5)),      // overlaps 1, 2 and 5: 5 has nodes
      Instance(-1, D3DXVECTOR3(-50, 0, 0), D3DXVECTOR3(5, 5, 5)),     // overlaps 2 (nearer the origin) and 1
      Instance(-1, D3DXVECTOR3(0, 0, 4800), D3DXVECTOR3(5, 5, 5)),    // overlaps nothing: nearest is 9
  };
  for (MapModelInstance& m : map.mapModels) m.stored.noModel = 1;
  InitStaticMeshes(map);
  // The instance spans 85 to 95 in x and touches cells 1, 2 and 5. Cell 5 wins although it comes
  // last, because it is the one that holds nodes.
  EXPECT_EQ(map.mapModels[0].mapCell, 5);
  // Both cells are without nodes here. Cell 2, centred 10 from the origin, is taken before cell 1,
  // centred at 50, so the order is not that of the cell numbers.
  EXPECT_EQ(map.mapModels[1].mapCell, 2);
  EXPECT_EQ(map.mapModels[2].mapCell, 9);
  // The assignment is kept both ways: the instance knows its cell and the cell lists the
  // instance's index.
  EXPECT_EQ(map.cells[5].mapModels, (std::vector<uint32_t>{0}));
  EXPECT_EQ(map.cells[9].mapModels, (std::vector<uint32_t>{2}));
  EXPECT_EQ(map.cells[9].hasMapModels, 1);
  EXPECT_EQ(map.cells[1].hasMapModels, 0);
  // Cell 9 grew to hold its instance.
  EXPECT_FLOAT_EQ(map.cells[9].min.z, 4795);
  EXPECT_FLOAT_EQ(map.cells[9].max.z, 5010);
  // The centre is worked out again after the cell has grown, otherwise it would still be at 5000
  // and no longer match the bounds.
  EXPECT_FLOAT_EQ(map.cells[9].centre.z, (4795.0f + 5010.0f) / 2);
}

TEST_F(MapModelsTest, LevelsOfDetailStopAtTheFirstMissingFile) {
  RegisterSceneModel("models/chair.msh", ::ModelRecord());
  RegisterSceneModel("models/chair_l1.mda", ::ModelRecord());
  // Level 3 exists but level 2 does not. The search stops at the gap, so this file is never used.
  RegisterSceneModel("models/chair_l3.mda", ::ModelRecord());
  MapModelInstance m = Instance(LoadModel("models/chair.msh", 0, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
  // The names of the detail levels are made from the stored model name, so it has to be set along
  // with the model index.
  std::strcpy(m.stored.modelName, "models/chair.msh");
  Main().mapModels = {m};
  InitStaticMeshes(Main());
  const MapModelInstance& r = Main().mapModels[0];
  // The count includes the base model at index 0, so one detail file makes 2. Unused places hold
  // -1.
  EXPECT_EQ(r.lodCount, 2u);
  EXPECT_EQ(r.lodModels[0], m.stored.modelIndex);
  EXPECT_EQ(GetModel(r.lodModels[1])->file, "models/chair_l1.mda");
  EXPECT_EQ(r.lodModels[2], -1);

  char name[64];
  // The name is cut at its first dot, not at the last one, so the b of a.b.msh is lost.
  MapModelLodName("models/a.b.msh", 2, name, sizeof(name));
  EXPECT_STREQ(name, "models/a_l2.mda");
}

TEST_F(MapModelsTest, LevelOfDetailColoursComeFromTheNearestBaseVertex) {
  UseNullDevice();
  RegisterSceneModel("models/rock.msh", ::ModelRecord());
  RegisterSceneModel("models/rock_l1.mda", ::ModelRecord());
  const int32_t base = LoadModel("models/rock.msh", 0, 0, 0);
  const int32_t lod = LoadModel("models/rock_l1.mda", 0, 0, 0);
  MakeMapModelData(base)->vertexPositions = {0, 0, 0, 10, 0, 0, 20, 0, 0};
  MapModelModelData* l = MakeMapModelData(lod);
  l->vertexCount = 2;
  // Vertex 0 at x = 19 is nearest to base vertex 2 at 20 and takes its colour 0xC; vertex 1 at x =
  // 4 is 4 from base vertex 0 and 6 from vertex 1, so it takes 0xA.
  l->vertexPositions = {19, 0, 0, 4, 0, 0};
  EXPECT_EQ(NearestModelVertex(base, D3DXVECTOR3(5, 0, 0)), 0);  // tie: the first minimum
  MapModelInstance m = Instance(base, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
  std::strcpy(m.stored.modelName, "models/rock.msh");
  m.baseColours = {0xA, 0xB, 0xC};
  Main().mapModels = {m};
  InitStaticMeshes(Main());
  // Place 0 belongs to the first detail level, not to the base model, whose own colours are in
  // baseColours.
  IDirect3DVertexBuffer9* vb = Main().mapModels[0].lodColourBuffers[0];
  ASSERT_NE(vb, nullptr);
  void* data = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const uint32_t* colours = static_cast<const uint32_t*>(data);
  EXPECT_EQ(colours[0], 0xCu);
  EXPECT_EQ(colours[1], 0xAu);
  vb->Unlock();
}

TEST_F(MapModelsTest, OneBoneModelIsPosedByItsSkinMatrix) {
  RegisterSceneModel("models/fan.msh", ::ModelRecord());
  const int32_t model = LoadModel("models/fan.msh", 0, 0, 0);
  MapModelModelData* d = MakeMapModelData(model);
  d->boneCount = 1;
  // The skin matrix lifts the model by 5 and the world matrix moves it 100 along x. The pose has
  // to contain both, which is why the two use different axes.
  D3DXMatrixTranslation(&d->singleBoneSkin, 0, 5, 0);
  MapModelInstance m = Instance(model, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
  m.stored.world[12] = 100;
  Main().mapModels = {m};
  BuildStaticMeshesTransform(Main());
  EXPECT_FLOAT_EQ(Main().mapModels[0].poseMatrix._41, 100);
  EXPECT_FLOAT_EQ(Main().mapModels[0].poseMatrix._42, 5);
}

// ---------------------------------------------------------------------------
// Reading: model data, fires
// ---------------------------------------------------------------------------

TEST_F(MapModelsTest, BurningModelGetsAFireAboveTheBottomOfItsBox) {
  ::ModelRecord burning;
  burning.materialKind = 4;
  burning.materials.resize(2);
  burning.materials[1].scrollSpeedU = 0.5f;
  RegisterSceneModel("models\\torch.msh", burning);
  // The model data is made before the map is read, because the read copies the fade distance from
  // it into the instance. The scene models were cleared in SetUp, so the torch gets index 0 when
  // the map loads it.
  MakeMapModelData(0);  // the first model loaded gets index 0
  MapModelModels[0].fadeDistance = 700;

  mapwriter::Map map = mapwriter::MinimalMap();
  mapwriter::Model a;
  a.record = mapwriter::ModelRecord("models\\torch.msh", 0);
  // Centre (100, 500, 30), box minimum 40 below it.
  a.record.Put<float>(624, 100);
  a.record.Put<float>(628, 500);
  a.record.Put<float>(632, 30);
  a.record.Put<float>(640, -40);
  map.models = {a};
  const std::vector<uint8_t> bytes = mapwriter::WriteMap(map);
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/t.map");
  ASSERT_TRUE(ReadMapFile(Main(), *file, kMapLoadLevel));
  ResourceManager::Close(file);

  const MapModelInstance& m = Main().mapModels[0];
  ASSERT_EQ(m.stored.modelIndex, 0);
  EXPECT_EQ(m.burning, 1);
  EXPECT_FLOAT_EQ(m.fadeDistance, 700);
  EXPECT_FLOAT_EQ(m.scrollSpeedU[1], 0.5f);
  ASSERT_GE(m.fireIndex, 0);
  // 10 units above the bottom of the box in world space (500 - 40 + 10), not
  // the value relative to the centre (-30).
  EXPECT_FLOAT_EQ(FireTable[m.fireIndex].position[0], 100);
  EXPECT_FLOAT_EQ(FireTable[m.fireIndex].position[1], 470);
  EXPECT_FLOAT_EQ(FireTable[m.fireIndex].position[2], 30);
  EXPECT_EQ(FireTable[m.fireIndex].isOn, 0) << "lit when the model burns";
  // The fire table is global and TearDown does not touch it, so the new fire is removed here.
  ClearFireTable();
}

// ---------------------------------------------------------------------------
// Culling
// ---------------------------------------------------------------------------

TEST_F(MapModelsTest, DistanceRulesByRadiusAndModelLimit) {
  ::ModelRecord plain, limited, never;
  limited.drawDistance = 500;
  never.noCull = 1;
  RegisterSceneModel("models/plain.msh", plain);
  RegisterSceneModel("models/limited.msh", limited);
  RegisterSceneModel("models/never.msh", never);
  const int32_t p = LoadModel("models/plain.msh", 0, 0, 0);
  const int32_t l = LoadModel("models/limited.msh", 0, 0, 0);
  const int32_t n = LoadModel("models/never.msh", 0, 0, 0);
  // For plain models the limit grows with the radius: 2000 up to a radius of 25, 3000 at 26, 9000
  // at 300 and none at 301. The test is strict, so exactly 2000 is still drawn. A model's own draw
  // distance goes before its size: radius 1000 is culled at 501. Distance mode 1 lifts that limit,
  // and mode 3 does not.
  struct Case {
    int32_t model;
    float radius;
    uint8_t mode;
    float distance;
    bool culled;
  } cases[] = {
      {p, 25, 0, 2001, true},   {p, 25, 0, 2000, false},  {p, 26, 0, 2999, false}, {p, 26, 0, 3001, true},
      {p, 301, 0, 1e6f, false}, {p, 300, 0, 9001, true},  {p, 220, 7, 7001, true},  {n, 10, 0, 1e6f, false},
      {l, 1000, 0, 501, true},  {l, 1000, 3, 501, true},  {l, 10, 0, 499, false},   {l, 10, 1, 1e6f, false},
  };
  for (const Case& c : cases) {
    MapModelInstance m = Instance(c.model, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    // The radius is set by hand, so it no longer agrees with the box; the distance rules read the
    // radius alone.
    m.stored.radius = c.radius;
    m.distanceMode = c.mode;
    EXPECT_EQ(MapModelCulledByDistance(m, c.distance), c.culled)
        << "model " << c.model << " radius " << c.radius << " mode " << int(c.mode) << " at " << c.distance;
  }
}

TEST_F(MapModelsTest, LevelOfDetailByDistance) {
  ::ModelRecord record;
  record.lodDistance = 1000;
  RegisterSceneModel("models/tree.msh", record);
  MapModelInstance m = Instance(LoadModel("models/tree.msh", 0, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
  m.lodCount = 3;
  // The level is the distance divided by 1000, rounded down and held at the last level: 999 gives
  // 0, 1000 gives 1, and both 2500 and 90000 give 2. Distance mode 3 or a cleared lod switch keeps
  // the base model.
  struct Case {
    float distance;
    uint8_t mode;
    int32_t lodSwitch;
    uint32_t level;
  } cases[] = {{0, 0, 1, 0},    {999, 0, 1, 0}, {1000, 0, 1, 1}, {2500, 0, 1, 2},
               {90000, 0, 1, 2}, {2500, 3, 1, 0}, {2500, 0, 0, 0}};
  for (const Case& c : cases) {
    m.distance = c.distance;
    m.distanceMode = c.mode;
    cv::lod = c.lodSwitch;
    EXPECT_EQ(MapModelLodLevel(m), c.level) << c.distance << " mode " << int(c.mode) << " lod " << c.lodSwitch;
  }
  // With only the base model there is no other level to change to, however far away the instance
  // is.
  m.lodCount = 1;
  cv::lod = 1;
  m.distance = 5000;
  EXPECT_EQ(MapModelLodLevel(m), 0u);
}

TEST_F(MapModelsTest, CullingAgainstTheViewFrustum) {
  RegisterSceneModel("models/box.msh", ::ModelRecord());
  const int32_t model = LoadModel("models/box.msh", 0, 0, 0);
  // Camera at the origin looking along +z, 90 degrees, far 10000.
  D3DXMATRIX view, projection, viewProjection;
  const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  // With a field of view of 90 degrees the view is as wide to each side as it is deep. At z = 500
  // the right edge is at x = 500, so a box from 495 to 515 is partly in and one from 590 to 610 is
  // out.
  D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, 1.0f, 1.0f, 10000.0f);
  D3DXMatrixMultiply(&viewProjection, &view, &projection);
  FrameViewFrustum.SetFromMatrix(viewProjection);

  LevelMap& map = Main();
  map.mapModels = {
      Instance(model, D3DXVECTOR3(0, 0, 500), D3DXVECTOR3(10, 10, 10)),     // ahead
      Instance(model, D3DXVECTOR3(0, 0, -500), D3DXVECTOR3(10, 10, 10)),    // behind
      Instance(model, D3DXVECTOR3(600, 0, 500), D3DXVECTOR3(10, 10, 10)),   // right of the view
      Instance(model, D3DXVECTOR3(505, 0, 500), D3DXVECTOR3(10, 10, 10)),   // straddles the right plane
      Instance(model, D3DXVECTOR3(0, 0, 500), D3DXVECTOR3(10, 10, 10)),     // ahead, but disabled
      Instance(model, D3DXVECTOR3(0, 0, 3000), D3DXVECTOR3(10, 10, 10)),    // ahead, small and far
      Instance(model, D3DXVECTOR3(0, 0, 500), D3DXVECTOR3(10, 10, 10)),     // ahead, in a hidden cell
      Instance(model, D3DXVECTOR3(0, 0, 500), D3DXVECTOR3(10, 10, 10)),     // ahead, in a cell without nodes
  };
  map.mapModels[4].stored.enabled = 0;
  map.mapModels[6].mapCell = 7;
  map.cells[7].nodes = {0};  // a cell the frame walks (it holds a node) and found hidden
  MapCellVisible[7] = 0;
  // The frame never walks a cell without nodes: its visibility mark says
  // nothing, the frustum decides.
  map.mapModels[7].mapCell = 8;
  map.cells[8].nodes.clear();
  MapCellVisible[8] = 0;
  // The result counts the instances looked at, including the disabled and the culled ones, and not
  // those found visible.
  EXPECT_EQ(CullMapModels(map), 8u);
  // The sixth instance, at 3000, is inside the frustum. It is dropped by distance, because its
  // radius of about 17.3 allows only 2000.
  const uint8_t expected[] = {1, 0, 0, 1, 0, 0, 0, 1};
  for (size_t i = 0; i < map.mapModels.size(); ++i) EXPECT_EQ(map.mapModels[i].visible, expected[i]) << i;
  EXPECT_FLOAT_EQ(map.mapModels[0].distance, 500);

  // With "multicore" on, the cell marks belong to the main thread and are not used.
  cv::multicore = 1;
  CullMapModels(map);
  EXPECT_EQ(map.mapModels[6].visible, 1);
  // Without "drawstatic" nothing is looked at.
  cv::drawstatic = 0;
  EXPECT_EQ(CullMapModels(map), 0u);
}

TEST_F(MapModelsTest, CullingScrollsMaterialsInTheMainPassOnly) {
  ::ModelRecord record;
  record.materials.resize(2);
  RegisterSceneModel("models/water.msh", record);
  MapModelInstance m = Instance(LoadModel("models/water.msh", 0, 0, 0), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
  m.scrollSpeedU[1] = 2;
  m.scrollSpeedV[1] = -1;
  Main().mapModels = {m};
  // The offset grows by speed x frame time: 2 x 0.5 = 1 for u and -1 x 0.5 = -0.5 for v.
  FrameTime = 0.5f;
  CullMapModels(Main());
  EXPECT_FLOAT_EQ(Main().mapModels[0].scrollOffsetU[1], 1.0f);
  EXPECT_FLOAT_EQ(Main().mapModels[0].scrollOffsetV[1], -0.5f);
  // The models can be culled again for other passes of the same frame. Scrolling there too would
  // make the textures run faster than their speed.
  MainPassFlag = 0;
  CullMapModels(Main());
  EXPECT_FLOAT_EQ(Main().mapModels[0].scrollOffsetU[1], 1.0f);
}

// ---------------------------------------------------------------------------
// Fade
// ---------------------------------------------------------------------------

TEST_F(MapModelsTest, FadeStepsByOneHundredthOfTheFrameTime) {
  MapModelInstance m;
  // State 1 fades out and state 2 fades back in. A step changes the opacity by the time / 100, so
  // 0.5 takes 1 down to 0.995.
  m.fadeState = 1;
  StepMapModelFade(m, 0.5f);
  EXPECT_FLOAT_EQ(m.opacity, 0.995f);
  m.opacity = 0.001f;
  StepMapModelFade(m, 1.0f);
  EXPECT_EQ(m.opacity, 0.0f);  // not below 0
  m.fadeState = 2;
  m.opacity = 0.995f;
  StepMapModelFade(m, 0.25f);
  EXPECT_FLOAT_EQ(m.opacity, 0.9975f);
  EXPECT_EQ(m.fadeState, 2);
  // The step of 0.01 would pass 1, so the opacity stops there and the state returns to 0, which
  // hands the instance back to the opaque pass.
  StepMapModelFade(m, 1.0f);
  EXPECT_EQ(m.opacity, 1.0f);
  EXPECT_EQ(m.fadeState, 0);
}

TEST_F(MapModelsTest, ViewRayFadesAnInstanceAndItReturnsToTheOpaquePass) {
  UseNullDevice();
  MapModelMaterialData mat;
  const int32_t model = DrawableModel("models/pillar.msh", {mat});
  // A box collider 20 units wide around (0, 0, 100): the instance's static
  // actor in the physics scene is what the view ray meets.
  ModelRecord* record = GetModel(model);
  ASSERT_NE(record, nullptr);
  ModelCollider& box = record->Colliders[0];
  box.Enabled = 1;
  box.Kind = 0;
  // The box reaches from z = 90 to 110, so a ray from the camera at the origin meets it after
  // about 90 units. That is within the fade distance of 500 and beyond the 50 used at the end.
  box.Centre[2] = 100;
  box.HalfSize[0] = box.HalfSize[1] = box.HalfSize[2] = 10;
  record->ColliderCount = 1;
  LevelMap& map = Main();
  map.mapModels = {Instance(model, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(10, 10, 10))};
  map.mapModels[0].fadeDistance = 500;
  // RenderMapModels goes through this order, so it has to be built after the instances are set and
  // before the first draw.
  BuildMapModelDrawOrder(map);
  PhysicsTestWorld physics;
  ASSERT_TRUE(physics.Ready());
  NxActorDesc desc;
  ASSERT_TRUE(CreateMapModelStaticActor(0, false, desc, true));
  // The shape descriptions are needed only to create the actor and are released once it exists.
  ReleaseShapeDescs(desc);
  UseFrameCounter = 1;
  // The eye is at the origin, so this target makes the view ray run along +z, straight at the box.
  CameraState.target[2] = 1;
  FrameTime = 10.0f;  // 0.1 of opacity per frame

  RenderMapModels(map);
  // The reference stays good through the test because the list of instances is not resized after
  // this.
  const MapModelInstance& m = map.mapModels[0];
  EXPECT_EQ(m.fadeState, 1);
  EXPECT_FLOAT_EQ(m.opacity, 0.9f);
  EXPECT_EQ(Draws(), 0);  // fading: left to the fading pass
  DrawMapModelsAll(map);
  EXPECT_EQ(Draws(), 1);

  // The ray no longer hits: culling turns the fade round, opacity comes back.
  physics.world->m_raycastsDisabled = true;
  RenderMapModels(map);
  // One step of 0.1 takes the opacity from 0.9 back to 1, so the fade ends within this very frame
  // and the instance is drawn in the opaque pass at once.
  EXPECT_EQ(m.fadeState, 0);
  EXPECT_EQ(m.opacity, 1.0f);
  EXPECT_EQ(Draws(), 2);
  // The fading pass must leave an instance alone once it is opaque again, or it would be drawn
  // twice in a frame.
  DrawMapModelsAll(map);
  EXPECT_EQ(Draws(), 2);

  // A hit (90 units away, less the skin) farther than the fade distance does nothing.
  physics.world->m_raycastsDisabled = false;
  map.mapModels[0].fadeDistance = 50;
  RenderMapModels(map);
  EXPECT_EQ(m.fadeState, 0);
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

TEST_F(MapModelsTest, InkingDrawsOpaqueMaterialsTwiceWithTheReversedCullFirst) {
  UseNullDevice();
  MapModelMaterialData opaque, blended;
  opaque.cull = 1;
  blended.alphaKind = 2;
  const int32_t model = DrawableModel("models/statue.msh", {opaque, blended});
  testfiles::GameDir dir;
  LoadSceneEffect(dir);
  LevelMap& map = Main();
  map.mapModels = {Instance(model, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(10, 10, 10))};
  BuildMapModelDrawOrder(map);
  Inking = 1;
  RenderMapModels(map);
  const d3d9::CallRecord& rec = d3d9::DeviceRecord(device);
  // The three draws are the ink pass of the opaque material, the same material drawn normally, and
  // the blended material, which gets no ink.
  ASSERT_EQ(rec.drawCount, 3);
  EXPECT_EQ(rec.draws[0].renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CCW));  // ink pass
  EXPECT_EQ(rec.draws[1].renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CW));
  EXPECT_EQ(rec.draws[2].renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));
  EXPECT_EQ(rec.draws[2].renderStates[D3DRS_ZWRITEENABLE], DWORD(FALSE));
  // The ink pass draws with the outline variant, the others with the plain one.
  EXPECT_NE(rec.draws[1].pixelShader, nullptr);
  EXPECT_NE(rec.draws[0].pixelShader, rec.draws[1].pixelShader);
  EXPECT_EQ(rec.draws[1].pixelShader, rec.draws[2].pixelShader);
  // The last state set is the colour write mask, left at red, green and blue (1 + 2 + 4 = 7), so
  // the state the ink pass used does not leak into later draws.
  EXPECT_EQ(rec.renderStates.back().type, DWORD(D3DRS_COLORWRITEENABLE));
  EXPECT_EQ(rec.renderStates.back().value, DWORD(7));

  // A fading instance is drawn only in the normal pass.
  d3d9::ClearDeviceRecord(device);
  // An instance that is partly transparent gets no ink, so its two materials make two draws in
  // place of three.
  map.mapModels[0].opacity = 0.5f;
  DrawMapModelsAll(map);
  EXPECT_EQ(Draws(), 2);
  // The effects must go while the device is open, and TearDown closes it.
  ReleaseSceneEffect(dir);
}

TEST_F(MapModelsTest, FurPassDrawsFurLayersOnly) {
  UseNullDevice();
  MapModelMaterialData plain, fur;
  fur.fur = 1;
  fur.kind = 11;
  fur.furLayers = 4;
  fur.furLength = 20;
  const int32_t model = DrawableModel("models/rug.msh", {plain, fur});
  const int32_t bare = DrawableModel("models/bare.msh", {plain});
  LevelMap& map = Main();
  // The second model has no fur material, so in the fur pass it must add nothing to the count.
  map.mapModels = {Instance(model, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(10, 10, 10)),
                   Instance(bare, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(10, 10, 10))};
  BuildMapModelDrawOrder(map);
  FurPassFlag = 1;
  RenderMapModels(map);
  // The fur material is drawn once for each of its 4 layers, and the plain material of the same
  // model is skipped.
  EXPECT_EQ(Draws(), 4);
  std::vector<D3DXVECTOR4> vectors;
  for (const MapModelPassCall& c : MapModelPassCalls.Take())
    if (c.kind == MapModelPassCall::kVector) vectors.push_back(c.vector);
  ASSERT_EQ(vectors.size(), 4u);
  // One vector is set for each layer, from the innermost out. For layer k, x is 0.5 x (k + 1) and
  // y is k / 4, so x ends at 2 and y stays below 1.
  const float expected[4][2] = {{0.5f, 0}, {1.0f, 0.25f}, {1.5f, 0.5f}, {2.0f, 0.75f}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(vectors[k].x, expected[k][0]);
    EXPECT_FLOAT_EQ(vectors[k].y, expected[k][1]);
    EXPECT_FLOAT_EQ(vectors[k].z, 0.5f);
    EXPECT_FLOAT_EQ(vectors[k].w, 0.0f);
  }
}

TEST_F(MapModelsTest, DrawsGoInDrawOrderWithTheLevelOfDetailColours) {
  UseNullDevice();
  MapModelMaterialData mat;
  const int32_t a = DrawableModel("models/a.msh", {mat});
  const int32_t b = DrawableModel("models/b.msh", {mat});
  LevelMap& map = Main();
  map.mapModels = {Instance(a, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(10, 10, 10)),
                   Instance(b, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(10, 10, 10)),
                   Instance(a, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(10, 10, 10))};
  // Each instance's world matrix tells its draw apart.
  for (int i = 0; i < 3; ++i) map.mapModels[size_t(i)].stored.world[12] = float(i);
  BuildMapModelDrawOrder(map);
  // Instances of the same model are put next to each other, so 0 and 2 come before 1 and the
  // model's buffers are in use for both in a row.
  EXPECT_EQ(map.drawOrder, (std::vector<uint32_t>{0, 2, 1}));
  RenderMapModels(map);
  const d3d9::CallRecord& rec = d3d9::DeviceRecord(device);
  std::vector<float> instances;
  for (const d3d9::DrawRecord& draw : rec.draws) instances.push_back(draw.world._41);
  EXPECT_EQ(instances, (std::vector<float>{0, 2, 1}));
  EXPECT_EQ(MapModelsDrawnCount >= 3, true);
}

// The fixed frame's render-to-texture passes: the map's enabled instances
// of models marked for them are drawn, each material once; ordinary and
// disabled instances are not.
TEST_F(MapModelsTest, OutlinePassDrawsTheRenderToTextureInstances) {
  UseNullDevice();
  MapModelMaterialData mat;
  const int32_t marked = DrawableModel("models/volume.msh", {mat, mat});
  const int32_t plain = DrawableModel("models/plain.msh", {mat});
  // The mark sits on the model data, so it applies to both instances of this model.
  GetMapModelData(marked)->renderToTexture = 1;
  LevelMap& map = Main();
  map.mapModels = {Instance(marked, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(10, 10, 10)),
                   Instance(plain, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(10, 10, 10)),
                   Instance(marked, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(10, 10, 10))};
  for (int i = 0; i < 3; ++i) map.mapModels[size_t(i)].stored.world[12] = float(i);
  map.mapModels[2].stored.enabled = 0;
  d3d9::ClearDeviceRecord(device);
  OutlinePass::Draw(map);
  std::vector<float> instances;
  for (const d3d9::DrawRecord& draw : d3d9::DeviceRecord(device).draws) instances.push_back(draw.world._41);
  // Instance 0 appears twice, once for each of its two materials. Instance 1 has an unmarked model
  // and instance 2 is disabled.
  EXPECT_EQ(instances, (std::vector<float>{0, 0}));
}

TEST_F(MapModelsTest, DepthPassDrawsDepthOnly) {
  UseNullDevice();
  MapModelMaterialData plain, tested, skipped;
  // An alpha-tested material still writes depth, but needs its reference value to leave out the
  // holes. It is passed on as a fraction: 51 / 255 = 0.2.
  tested.alphaKind = 1;
  tested.alphaRef = 51;
  skipped.skipDepth = 1;
  const int32_t model = DrawableModel("models/fence.msh", {plain, tested, skipped});
  LevelMap& map = Main();
  map.mapModels = {Instance(model, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(10, 10, 10))};
  BuildMapModelDrawOrder(map);
  DepthPassMode = 1;
  cv::multicore = 1;  // the depth pass culls for itself all the same
  RenderMapModels(map);
  // Three materials give two draws, because the one marked skipDepth is left out.
  EXPECT_EQ(Draws(), 2);
  std::vector<std::pair<int32_t, float>> depth;
  for (const MapModelPassCall& c : MapModelPassCalls.Take())
    if (c.kind == MapModelPassCall::kDepth) depth.push_back({c.model, c.vector.x});
  ASSERT_EQ(depth.size(), 2u);
  EXPECT_EQ(depth[0].first, 0);
  EXPECT_EQ(depth[1].first, 1);
  EXPECT_FLOAT_EQ(depth[1].second, 0.2f);
}

// ---------------------------------------------------------------------------
// Script switch and tools
// ---------------------------------------------------------------------------

TEST_F(MapModelsTest, StaticMeshEnableSwitchesAnInstanceOfTheMainMap) {
  Main().mapModels = {Instance(-1, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)),
                      Instance(-1, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1))};
  Main().mapModelCount = 2;
  // The index must be below the number of models, so 2 is refused here just as -1 is, and the
  // result is -1. A switch that works returns 0.
  EXPECT_EQ(StaticMeshEnable(2, 1), -1);
  EXPECT_EQ(StaticMeshEnable(-1, 1), -1);
  EXPECT_EQ(StaticMeshEnable(0, 0), 0);
  EXPECT_EQ(Main().mapModels[0].stored.enabled, 0);
  EXPECT_EQ(Main().mapModels[1].stored.enabled, 1);
  // The state is kept as 0 or 1, so any other value that is not zero, such as 5, is stored as 1.
  EXPECT_EQ(StaticMeshEnable(0, 5), 0);
  EXPECT_EQ(Main().mapModels[0].stored.enabled, 1);
}

TEST_F(MapModelsTest, SegmentTestAgainstPreparedModels) {
  RegisterSceneModel("models/slab.msh", ::ModelRecord());
  const int32_t model = LoadModel("models/slab.msh", 0, 0, 0);
  MapModelModelData* d = MakeMapModelData(model);
  d->vertexCount = 3;
  d->vertexPositions = {-10, 0, -10, 10, 0, -10, 0, 0, 10};
  // The instance starts as a point at the origin, so the centre checked below can only come from
  // the vertex positions moved by the world matrix.
  MapModelInstance m = Instance(model, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
  m.stored.world[13] = 50;  // the slab at y 50
  Main().mapModels = {m};
  PrepareMapModelsForMapBuild(Main());
  EXPECT_FLOAT_EQ(Main().mapModels[0].stored.centre[1], 50);
  // The model gets one colour for each of its three vertices, and the light number starts at -1.
  EXPECT_EQ(Main().mapModels[0].stored.colourCount, 3u);
  EXPECT_EQ(Main().mapModels[0].stored.lightNumbers[0], -1);
  // The triangle is flat at y = 50. The first segment goes down through it, the second stops above
  // it at 60, and the third goes past it at x = 100.
  EXPECT_TRUE(SegmentHitsMapModels(D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(0, 0, 0), Main()));
  EXPECT_FALSE(SegmentHitsMapModels(D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(0, 60, 0), Main()));
  EXPECT_FALSE(SegmentHitsMapModels(D3DXVECTOR3(100, 100, 0), D3DXVECTOR3(100, 0, 0), Main()));
  // A point on a face or edge of the box counts as inside; 0.001 beyond a face is already outside.
  EXPECT_TRUE(IsPointInBox(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(1, 0, 1)));
  EXPECT_FALSE(IsPointInBox(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(1, 1.001f, 1)));
}

}  // namespace

// The pass record kept for tests never grows without bound on a running program.
TEST(MapModelPassRecord, StaysBoundedWhenNobodyTakesIt) {
  // The record is emptied first, so the size checked below comes only from the 10000 calls of this
  // test. The test has no fixture to do this for it.
  MapModelPassCalls.Take();
  for (int i = 0; i < 10000; ++i) BeginSceneEffectTechnique("Plain");
  EXPECT_LE(MapModelPassCalls.Take().size(), 4096u);
}
