// Grass drawing on the recording null device (which batches are drawn, by
// which path, with which vertex shader), the demo's scene effect file with
// its grass part, the grass model slots' failure path, and the level scoring values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tools/MeshWriter.h"
#include "EngineDevice.h"
#include "GameDir.h"
#include "base/log/LogMgr.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3dx/d3dx_effect.h"
#include "platform/d3dx/d3dx_shader_asm.h"
#include "device/EffectSets.h"
#include "device/FrameClock.h"
#include "scene/GrassDraw.h"
#include "world/GrassModelSlots.h"
#include "world/LevelScoring.h"
#include "scene/visibility/MapCells.h"
#include "device/ShaderSets.h"
#include "device/CameraState.h"
#include "persons/models/ModelTable.h"
#include "world/GrassPlacement.h"
#include "world/LevelMapFile.h"
#include "world/LevelText.h"

namespace {

// The main map with one node of grass polygons whose reference points lie
// at the given distances from the eye (at the origin) along x.
class GrassDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(null.OpenOnWindow(640, 480), D3D_OK);
    device = null.device;
    SetEngineDevice(device, null.params);
    for (float& e : CameraState.eye) e = 0.0f;
    DrawVegetation = 1;
    VegetationAnimation = 0;
    NewRendererSwitch = 0;
  }
  void TearDown() override {
    for (std::vector<PolygonGrass>& node : LevelGrass)
      for (PolygonGrass& g : node) {
        SafeRelease(g.vertexBuffer);
        SafeRelease(g.indexBuffer);
      }
    LevelGrass.clear();
    LevelMaps[0].cells[0].nodes.clear();
    MapCellVisible[0] = 0;
    FreeLevelMapContents(LevelMaps[0]);
    SafeRelease(BumpVertexShaderTable[0]);
    SafeRelease(BumpVertexDeclTable[0]);
    if (SceneEffectSet.effects[0]) SafeRelease(SceneEffectSet.effects[0]);
    NewRendererSwitch = 0;
    RenderDevice.device = nullptr;
    null.Close();
  }
  void Place(const std::vector<float>& distances) {
    LevelMap& map = LevelMaps[0];
    map.loaded = 1;
    map.materials.resize(1);
    map.usedMaterials[0].material = 0;
    map.nodes.resize(1);
    MapNode& node = map.nodes[0];
    node.polygons.resize(distances.size());
    node.polygonBounds.resize(distances.size());
    // As the octree walk left them: cell 0 with the node seen, every
    // polygon marked visible.
    map.cells[0].nodes = {0};
    MapCellVisible[0] = 1;
    map.nodeMarks.assign(1, 1);
    node.polygonMarksA.assign(distances.size(), 1);
    node.polygonWords.assign(distances.size(), 0);
    LevelGrass.assign(1, std::vector<PolygonGrass>(distances.size()));
    for (size_t i = 0; i < distances.size(); ++i) {
      node.polygonBounds[i].centre = D3DXVECTOR3(distances[i], 0.0f, 0.0f);
      PolygonGrass& g = LevelGrass[0][i];
      g.vertexCount = 3;
      g.triangleCount = 1;
      ASSERT_EQ(device->CreateVertexBuffer(3 * 36, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &g.vertexBuffer, nullptr),
                D3D_OK);
      ASSERT_EQ(device->CreateIndexBuffer(6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &g.indexBuffer,
                                          nullptr),
                D3D_OK);
    }
  }
  // The indexed draws of the last DrawGrass.
  std::vector<d3d9::DrawRecord> Draw() {
    d3d9::ClearDeviceRecord(device);
    DrawGrass();
    return d3d9::DeviceRecord(device).draws;
  }

  NullTestDevice null;
  IDirect3DDevice9* device = nullptr;
};

// Batches within 5000 units are drawn (4999 is, 5001 is not), each once with
// its triangle and vertex counts added to the grass statistics; with
// "grass" 0 nothing is drawn and the statistics stay.
TEST_F(GrassDrawTest, DrawsTheBatchesWithinFiveThousandUnits) {
  Place({4999.0f, 5001.0f, 2000.0f});
  FrameStatistics = FrameStatisticsRecord{};
  std::vector<d3d9::DrawRecord> draws = Draw();
  ASSERT_EQ(draws.size(), 2u);
  for (const d3d9::DrawRecord& r : draws) {
    EXPECT_TRUE(r.indexed);
    EXPECT_EQ(r.primitiveCount, 1u);
    EXPECT_EQ(r.stride, 28u);
    EXPECT_EQ(r.vertexShader, nullptr);
    EXPECT_EQ(r.renderStates[D3DRS_ALPHATESTENABLE], 1u);
    EXPECT_EQ(r.renderStates[D3DRS_ALPHAREF], 160u);
    EXPECT_EQ(r.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_NONE));
  }
  EXPECT_EQ(FrameStatistics.grassPolygons, 2);
  EXPECT_EQ(FrameStatistics.grassVertices, 6);

  // Left out by the walk: a polygon not marked visible counts only while
  // its eye distance is not below -100; an unseen node or cell hides all.
  MapNode& node = LevelMaps[0].nodes[0];
  const float behind = -100.5f, edge = -100.0f;
  node.polygonMarksA[0] = 0;
  std::memcpy(&node.polygonWords[0], &behind, 4);
  node.polygonMarksA[2] = 0;
  std::memcpy(&node.polygonWords[2], &edge, 4);
  EXPECT_EQ(Draw().size(), 1u);
  LevelMaps[0].nodeMarks[0] = 0;
  EXPECT_TRUE(Draw().empty());
  LevelMaps[0].nodeMarks[0] = 1;
  MapCellVisible[0] = 0;
  EXPECT_TRUE(Draw().empty());
  MapCellVisible[0] = 1;

  DrawVegetation = 0;
  const int32_t polygons = FrameStatistics.grassPolygons;
  EXPECT_TRUE(Draw().empty());
  EXPECT_EQ(FrameStatistics.grassPolygons, polygons);
}

// With the vertex-shader setting, batches nearer than 3000 units use the
// grass vertex shader and farther ones the fixed-function format; the
// shader switches at every change of side.
TEST_F(GrassDrawTest, VertexShaderOnlyForNearBatches) {
  LPD3DXBUFFER code = nullptr;
  const char* source = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
  ASSERT_EQ(D3DXAssembleShader(source, UINT(std::strlen(source)), nullptr, nullptr, 0, &code, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &BumpVertexShaderTable[0]),
            D3D_OK);
  code->Release();
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 16, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()};
  ASSERT_EQ(device->CreateVertexDeclaration(elements, &BumpVertexDeclTable[0]), D3D_OK);
  VegetationAnimation = 1;
  Place({2000.0f, 4000.0f, 2000.0f, 4000.0f});
  const std::vector<d3d9::DrawRecord> draws = Draw();
  ASSERT_EQ(draws.size(), 4u);
  for (size_t i = 0; i < draws.size(); ++i)
    EXPECT_EQ(draws[i].vertexShader, i % 2 == 0 ? BumpVertexShaderTable[0] : nullptr) << i;
}

// In the deferred mode the grass goes through the grass technique of the
// demo's scene effect file: 36-byte vertices with their declaration, in
// one pass for all batches. Without the effect nothing is drawn.
TEST_F(GrassDrawTest, DeferredModeDrawsThroughTheGrassEffect) {
  NewRendererSwitch = 1;
  Place({1000.0f, 6000.0f, 3000.0f});
  EXPECT_TRUE(Draw().empty());

  testfiles::TempDir dir;
  const std::string demo = std::string(ENGINE_SOURCE_DIR) + "/demo/pshaders/";
  for (const char* part : {"shdrs.psh", "level.fxh", "grass.fxh"})
    ASSERT_TRUE(testfiles::WriteFile(dir / part, testfiles::ReadFile(demo + part))) << part;
  ID3DXEffect* effect = nullptr;
  ASSERT_EQ(D3DXCreateEffectFromFileA(device, (dir / "shdrs.psh").c_str(), nullptr, nullptr, 0, nullptr, &effect,
                                      nullptr),
            D3D_OK);
  for (const char* technique : {"MRTAnimGrassInterpolatedNormal", "PortalsD", "PortalsDZ"})
    EXPECT_NE(effect->GetTechniqueByName(technique), nullptr) << technique;
  SceneEffectSet.effects[0] = effect;
  const std::vector<d3d9::DrawRecord> draws = Draw();
  ASSERT_EQ(draws.size(), 2u);
  for (const d3d9::DrawRecord& r : draws) {
    EXPECT_EQ(r.stride, 36u);
    EXPECT_NE(r.declaration, nullptr);
    EXPECT_NE(r.vertexShader, nullptr);
  }
}

// A grass model's slot: its vertices and triangles, the texture of its
// first material, and per vertex its height within the placed model's
// height range (0 at the foot, 1 at the top) and that times the scale. The
// first bone's position key moves the placed model (and its range) up.
TEST(GrassModelSlots, LoadedModelGivesHeightFactors) {
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  LogMgr log(dir / "log.html");
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  RenderDevice.device = null.device;
  NewRendererSwitch = 0;
  ASSERT_EQ(system("mkdir -p models/grass"), 0);
  meshwriter::Mesh tuft = meshwriter::RigidBox(10.0f, 10.0f);  // y from 0 to 20
  ASSERT_TRUE(testfiles::WriteFile("models/grass/grass_00.msh", [&] {
    const std::vector<uint8_t> b = meshwriter::Write(tuft);
    return std::string(b.begin(), b.end());
  }()));
  tuft.positionKeys = {0.0f, 5.0f, 0.0f};
  ASSERT_TRUE(testfiles::WriteFile("models/grass/grass_01.msh", [&] {
    const std::vector<uint8_t> b = meshwriter::Write(tuft);
    return std::string(b.begin(), b.end());
  }()));
  ResetGrassModelSlots();
  LoadGrassModel("models/grass/grass_00.msh", 0, 2.0f);
  LoadGrassModel("models/grass/grass_01.msh", 1, 1.0f);
  for (int slot : {0, 1}) {
    SCOPED_TRACE(slot);
    const GrassModelSlot& s = GrassModelSlots[slot];
    ASSERT_EQ(s.loaded, 1);
    ASSERT_GE(s.model, 0);
    ASSERT_EQ(s.VertexCount(), 24u);
    EXPECT_EQ(s.TriangleCount(), 12u);
    ASSERT_EQ(s.heightFactor.size(), 24u);
    const float lift = slot == 1 ? 5.0f : 0.0f;
    const float scale = slot == 0 ? 2.0f : 1.0f;
    EXPECT_FLOAT_EQ(s.baseMatrix._42, lift);
    for (size_t i = 0; i < 24; ++i) {
      const float want = (s.vertices[i].position[1] - lift) / 20.0f;
      EXPECT_NEAR(s.heightFactor[i], want, 1e-5) << i;
      EXPECT_NEAR(s.swayWeight[i], want * scale, 1e-5) << i;
    }
  }
  ResetGrassModelSlots();
  ClearSceneModels();
  RenderDevice.device = nullptr;
  null.Close();
  EXPECT_TRUE(dir.Leave());
}

// A grass model that does not load leaves its slot not loaded.
TEST(GrassModelSlots, MissingModelLeavesTheSlotEmpty) {
  testfiles::TempDir dir;
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ResetGrassModelSlots();
  LoadGrassModel("models/grass/grass_03.msh", 3, 1.0f);
  EXPECT_EQ(GrassModelSlots[3].loaded, 0);
  EXPECT_EQ(GrassModelSlots[3].model, -1);
  EXPECT_TRUE(GrassModelSlots[3].vertices.empty());
  LoadGrassModel("models/grass/grass_03.msh", 40, 1.0f);  // no such slot: nothing happens
  ASSERT_EQ(chdir(old.c_str()), 0);
}

// The level file's scoring values: traps counts truncated toward zero; a
// level without the keys keeps the previous level's values.
TEST(LevelScoring, LevelFileSetsTheValuesAndMissingKeysKeepThem) {
  SetLevelGoldTime(0);
  SetLevelSilverTime(0);
  SetTrapsCount(0);
  SetPassLevelTrapsCount(0);
  LevelFile first;
  first.LoadText("LEVEL_GOLD_TIME 90.5\nLEVEL_SILVER_TIME 120\nPASS_LEVEL_TRAPS_COUNT 3.2\nTRAPS_COUNT 7.9\n");
  ReadLevelKeysBeforeMaps(first);
  EXPECT_FLOAT_EQ(LevelGoldTime, 90.5f);
  EXPECT_FLOAT_EQ(LevelSilverTime, 120.0f);
  EXPECT_EQ(LevelTrapsCount, 7);
  EXPECT_EQ(PassLevelTrapsCount, 3);
  LevelFile second;
  second.LoadText("LEVEL_SILVER_TIME 60\n");
  ReadLevelKeysBeforeMaps(second);
  EXPECT_FLOAT_EQ(LevelGoldTime, 90.5f);
  EXPECT_FLOAT_EQ(LevelSilverTime, 60.0f);
  EXPECT_EQ(LevelTrapsCount, 7);
  EXPECT_EQ(PassLevelTrapsCount, 3);
}

// Formatting stops at the buffer's end and always terminates.
TEST(LevelScoring, FormatStringIsBoundedByItsBuffer) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(FormatString(buffer, sizeof buffer, "level %s", "pretty_long_name"), 22);
  EXPECT_STREQ(buffer, "level p");
  EXPECT_EQ(FormatString(buffer, sizeof buffer, "%d", 42), 2);
  EXPECT_STREQ(buffer, "42");
}

}  // namespace
