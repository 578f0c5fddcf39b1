// The render set-up of a map on the null device: buffer sizes and contents,
// index widths, lighting frames, terrain materials, grass and level resets.
#include <cmath>
#include <cstring>

#include "TestFiles.h"
#include "map_test_util.h"
#include "scene/MapBatches.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "scene/WorldDraw.h"
#include "app/LevelLoad.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"
#include "world/WorldLights.h"
#include "effects/VisualEffects.h"
#include "scene/FixedFrame.h"
#include "device/CameraState.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

using namespace mapwriter;

namespace {

// Normal maps "load" in these tests without texture files.
int32_t FakeNormalMapLoader(const char*, int32_t) { return 3; }
// The constructor of the global object runs before main, so the fake loader is in place for all
// tests linked into the program, not just the ones in here.
struct UseFakeNormalMaps {
  UseFakeNormalMaps() { MapNormalMapLoader = FakeNormalMapLoader; }
} useFakeNormalMaps;

// Vertices 0..2 of a triangle on the floor with coordinates u = x / 10, v = z / 10.
void AddFloorTriangle(Node& n, uint16_t material = 0) {
  Polygon p;
  // The offset must be taken before the three vertices are added, as it is the index the first of
  // them will get.
  p.firstVertex = uint16_t(n.positions.size());
  p.material = material;
  n.positions.push_back({0, 0, 0});
  n.positions.push_back({10, 0, 0});
  n.positions.push_back({0, 0, 10});
  n.uvs.push_back({0, 0, 0, 0});
  n.uvs.push_back({1, 0, 1, 0});
  n.uvs.push_back({0, 1, 0, 1});
  n.polygons.push_back(p);
}

// Reads one three-float entry from a lighting buffer, where a vertex has a row of width entries of
// 12 bytes. Vertex 1, entry 6 at width 7 starts at byte (1 x 7 + 6) x 12 = 156.
D3DXVECTOR3 Entry(const std::vector<uint8_t>& rows, uint32_t vertex, uint32_t entry, uint32_t width = 7) {
  D3DXVECTOR3 v;
  std::memcpy(&v.x, &rows[(size_t(vertex) * width + entry) * 12], 12);
  return v;
}

// The index counts elements of T, not bytes. Copying with memcpy avoids reading a wider type
// through a byte pointer.
template <class T>
T At(const std::vector<uint8_t>& bytes, size_t index) {
  T v;
  std::memcpy(&v, &bytes[index * sizeof(T)], sizeof(T));
  return v;
}

}  // namespace

class MapSetupTest : public MapTest {
 protected:
  // Writes the map to bytes, reads them into the main slot and runs the render set-up, which is
  // skipped if the read fails. The slot kind is set before the read. Without an earlier
  // UseNullDevice the set-up runs with a null device.
  bool Load(const Map& map, int kind = 0) {
    MapSlotKind = kind;
    if (!ReadMapBytes(Main(), WriteMap(map))) return false;
    MapRenderSetup(Main(), MapLoadDevice);
    return true;
  }
};

TEST_F(MapSetupTest, MinimalMapBuffersOnTheNullDevice) {
  UseNullDevice();
  Map map = MinimalMap();
  ASSERT_TRUE(Load(map));
  const LevelMap& m = Main();
  ASSERT_EQ(m.buffers.size(), 1u);
  const UsedMaterialBuffers& b = m.buffers[0];
  EXPECT_EQ(b.lightingBuffer, nullptr);  // no normal map, not deferred
  ASSERT_NE(b.geometryBuffer, nullptr);
  // Four vertices of 28 bytes make 112. The other 1400 bytes are a fixed extra, the size of 50
  // more vertices.
  EXPECT_EQ(Size(b.geometryBuffer), 112u + 1400u);
  D3DVERTEXBUFFER_DESC desc{};
  b.geometryBuffer->GetDesc(&desc);
  // A position of 12 bytes and two texture coordinate pairs of 8 bytes each give the 28-byte
  // vertex.
  EXPECT_EQ(desc.FVF, D3DFVF_XYZ | D3DFVF_TEX2);
  std::vector<uint8_t> geometry = Contents(b.geometryBuffer);
  EXPECT_EQ(std::memcmp(geometry.data(), m.nodes[0].vertices.data(), 4 * sizeof(MapVertex)), 0);
  EXPECT_EQ(Size(b.indexBuffer), 12u);
  EXPECT_EQ(b.index32, 0);
  EXPECT_EQ(b.vertexCount, 4u);

  std::vector<uint8_t> dl = Contents(m.dynamicLightIndexBuffer);
  ASSERT_EQ(dl.size(), 48000u);
  // Each quad is two triangles over four vertices, 0 1 2 and 2 1 3, and the next quad repeats this
  // 4 higher. At 12 bytes a quad, 48000 bytes hold 4000 quads, which use 16000 vertices.
  const uint16_t expect[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(At<uint16_t>(dl, i), expect[i]);
  EXPECT_EQ(m.dynamicLightVertexCount, 16000);
  EXPECT_EQ(Size(m.quadIndexBuffer), 12u * 4000u);
  EXPECT_EQ(m.quadIndex32, 0);
  // The map has a single quad, yet the shared quad indices cover 4000: that is the least they are
  // sized for.
  EXPECT_EQ(LargestQuadCount, 4000u);
}

TEST_F(MapSetupTest, TrianglesAndQuadsOfAUsedMaterial) {
  UseNullDevice();
  Map map = MinimalMap();
  Node& n = map.nodes[0];
  n.polygons.clear();
  n.positions.clear();
  n.uvs.clear();
  for (int i = 0; i < 5; ++i) AddFloorQuad(n, float(i), 0, 1, 0);
  for (int i = 0; i < 10; ++i) AddFloorTriangle(n);
  ASSERT_TRUE(Load(map));
  const UsedMaterialBuffers& b = Main().buffers[0];
  // The parts are 1400 bytes of extra room, 30 triangle vertices x 28 = 840 and 20 quad vertices x
  // 28 = 560. The indices are 5 x 6 for quads and 10 x 3 for triangles, 60 in all, at 2 bytes
  // each.
  EXPECT_EQ(Size(b.geometryBuffer), 1400u + 840u + 560u);
  EXPECT_EQ(Size(b.indexBuffer), 120u);
  EXPECT_EQ(b.index32, 0);
  EXPECT_EQ(b.vertexCount, 50u);
  EXPECT_EQ(b.baseQuadVertices, 20u);
  // Quad vertices come first in the buffer, so the first triangle starts at 20 and the tenth at 20
  // + 9 x 3 = 47.
  EXPECT_EQ(Main().nodes[0].polygons[5].bufferOffset, 20u);
  EXPECT_EQ(Main().nodes[0].polygons[14].bufferOffset, 47u);
}

// If the counts carried over from the first load, the second would report 8 vertices and place its
// polygon at offset 4.
TEST_F(MapSetupTest, SecondLoadStartsTheVertexCountsAtZero) {
  UseNullDevice();
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    ASSERT_TRUE(Load(MinimalMap()));
    const UsedMaterialBuffers& b = Main().buffers[0];
    EXPECT_EQ(b.vertexCount, 4u);
    EXPECT_EQ(Main().nodes[0].polygons[0].bufferOffset, 0u);
    std::vector<uint8_t> geometry = Contents(b.geometryBuffer);
    EXPECT_EQ(std::memcmp(geometry.data(), Main().nodes[0].vertices.data(), 4 * sizeof(MapVertex)), 0);
  }
}

TEST_F(MapSetupTest, ManyQuadsGet32BitIndices) {
  UseNullDevice();
  Map map = MinimalMap();
  map.nodes.clear();
  // The quads are split over two nodes because a polygon's first vertex is a 16-bit number: 40000
  // vertices a node still fit, 80000 would not.
  for (int node = 0; node < 2; ++node) {
    Node n;
    n.max = {100, 0, 100};
    for (int i = 0; i < 10000; ++i) AddFloorQuad(n, float(i % 100), float(i / 100), 1, 0);
    map.nodes.push_back(n);
  }
  ASSERT_TRUE(Load(map));
  const UsedMaterialBuffers& b = Main().buffers[0];
  EXPECT_EQ(b.index32, 1);
  EXPECT_EQ(b.indexBytes, 4u * 3u * 2u * 20000u);
  EXPECT_EQ(b.baseQuadVertices, 80000u);
  EXPECT_EQ(LargestQuadCount, 20000u);
  EXPECT_EQ(Main().quadIndex32, 1);
  std::vector<uint8_t> quads = Contents(Main().quadIndexBuffer);
  ASSERT_EQ(quads.size(), 24u * 20000u);
  // The last index of quad 19999 is its fourth vertex, 4 x 19999 + 3 = 79999, which a 16-bit index
  // could not hold.
  EXPECT_EQ(At<uint32_t>(quads, 6 * 19999 + 5), 79999u);
}

TEST_F(MapSetupTest, LightingFramesWithAttenuation) {
  UseNullDevice();
  cv::bump = 1;
  cv::bump_level = 1;
  Map map = MinimalMap();
  map.materials[0].Put<uint8_t>(620, 1).PutText(621, "textures/floor_n.dds", 131);
  Node& n = map.nodes[0];
  n.polygons.clear();
  n.positions.clear();
  n.uvs.clear();
  AddFloorTriangle(n);
  // This light is at full strength within 10 units and ends at 30. The next one ends at 5 but
  // hangs 50 above the floor, so it reaches no vertex and must not count towards maxLights.
  Record near = LightRecord(0, {0, 20, 0});
  near.Put<uint8_t>(20, 1).Put<float>(24, 10).Put<float>(28, 30).Put<uint8_t>(252, 1);
  Record outOfRange = LightRecord(0, {0, 50, 0});
  outOfRange.Put<uint8_t>(20, 1).Put<float>(24, 1).Put<float>(28, 5).Put<uint8_t>(252, 1);
  map.lights = {near, outOfRange};
  ASSERT_TRUE(Load(map));
  const UsedMaterialBuffers& b = Main().buffers[0];
  ASSERT_NE(b.lightingBuffer, nullptr);
  // Each of the 7 entries of a row takes 12 bytes: 36 for the three vertices and 600 for the same
  // room of 50 extra vertices as in the geometry buffer.
  EXPECT_EQ(Size(b.lightingBuffer), (36u + 600u) * 7u);
  EXPECT_EQ(b.maxLights, 1);
  std::vector<uint8_t> rows = Contents(b.lightingBuffer);
  EXPECT_EQ(Entry(rows, 0, 0), D3DXVECTOR3(0, 1, 0));
  D3DXVECTOR3 t = Entry(rows, 1, 1), bn = Entry(rows, 1, 2);
  // The texture's u grows along x and its v along z, so the tangent is +x and the binormal +z.
  EXPECT_NEAR(t.x, 1.0f, 1e-5f);
  EXPECT_NEAR(bn.z, 1.0f, 1e-5f);
  D3DXVECTOR3 toLight = Entry(rows, 0, 3);
  EXPECT_NEAR(toLight.z, 1.0f, 1e-5f);  // straight up in the tangent frame
  // Vertex 0 lies half-way from near to far: min(2 x 0.5, 1) = 1.
  EXPECT_EQ(Entry(rows, 0, 6), D3DXVECTOR3(1, 0, 0));
  // Vertex 1 is at (10, 0, 0) and the light at (0, 20, 0), about 22.36 apart, which gives 2 x (1 -
  // 12.36 / 20), about 0.76.
  float d = std::sqrt(500.0f);
  EXPECT_NEAR(Entry(rows, 1, 6).x, std::min(2 * (1 - (d - 10) / 20), 1.0f), 1e-5f);
  EXPECT_EQ(Entry(rows, 1, 6).y, 0.0f);
}

TEST_F(MapSetupTest, DeferredRowsHoldTheTangentOnly) {
  UseNullDevice();
  cv::deffered = 1;
  Map map = MinimalMap();
  Node& n = map.nodes[0];
  n.polygons.clear();
  n.positions.clear();
  n.uvs.clear();
  AddFloorTriangle(n);
  ASSERT_TRUE(Load(map));
  const UsedMaterialBuffers& b = Main().buffers[0];
  ASSERT_NE(b.lightingBuffer, nullptr);
  std::vector<uint8_t> rows = Contents(b.lightingBuffer);
  // Entry 0 is the tangent in deferred mode, where the forward lighting rows hold the normal.
  EXPECT_NEAR(Entry(rows, 2, 0).x, 1.0f, 1e-5f);
  EXPECT_EQ(Main().quadIndexBuffer, nullptr);  // the deferred renderer has its own
}

TEST_F(MapSetupTest, TerrainMaterialsAndLevelResets) {
  Map map = MinimalMap();
  Record glow = MaterialRecord("textures/glow.dds");
  glow.Put<uint8_t>(258, 1);
  map.materials.push_back(glow);
  // These start at values other than the expected ones, so the checks below can only pass if
  // loading the level resets them.
  cv::fog = 1;
  cv::fog_end = 500;
  MaxCameraDistance = 900;
  LevelTriggers.resize(3);
  ASSERT_TRUE(Load(map));
  EXPECT_EQ(Main().materials[0].surfaceMaterial, 1);   // used by the floor
  EXPECT_EQ(Main().materials[1].surfaceMaterial, 63);  // no surface material known
  EXPECT_EQ(cv::fog, 0);
  EXPECT_EQ(cv::fog_end, -1.0f);
  EXPECT_EQ(MaxCameraDistance, 350.0f);
  EXPECT_TRUE(LevelTriggers.empty());
}

TEST_F(MapSetupTest, GrassTable) {
  testfiles::TempDir dir;
  testfiles::WriteFile(dir / "grass.txt",
                       "type_a 1 2 3 4 5 6 7 8 9 10\n"
                       "textures/grass_a.dds\n"
                       "GRASS1\n"
                       "TYPE_b 11 12\n"
                       "textures/GRASS_B.dds 5\n"
                       "textures/ogorod.dds Ogorod\n");
  LevelMap& m = Main();
  const char* names[] = {"textures/grass_a.dds", "textures/grass_b.dds", "textures/ogorod.dds", "textures/none.dds",
                         "textures/plain.dds"};
  for (const char* name : names) {
    MapMaterial mat;
    mat.SetDefaults();
    std::strcpy(mat.textureName, name);
    mat.glow = std::strcmp(name, "textures/plain.dds") != 0;
    // All four low bits start set, together with 0x100, so the checks show that the low bits are
    // replaced and the higher bit is kept.
    mat.flags = 0x10F;
    m.materials.push_back(mat);
  }
  LevelHasGrass = 0;
  ReadGrassTable(m, (dir / "grass.txt").c_str());
  // The low bits come out as 1 for a texture listed before the GRASS1 row, 3 for one after it, 2
  // for one marked Ogorod and 0 for one not listed. Names match regardless of case, as GRASS_B.dds
  // in the table does with grass_b.dds.
  EXPECT_EQ(m.materials[0].flags, 0x101u);
  EXPECT_EQ(m.materials[0].grassDensity[9], 10);
  EXPECT_EQ(m.materials[1].flags, 0x103u);
  EXPECT_EQ(m.materials[1].grassDensity[1], 12);
  EXPECT_EQ(m.materials[1].grassDensity[2], 0xFF);  // missing values
  EXPECT_EQ(m.materials[2].flags, 0x102u);            // "Ogorod" after GRASS1
  EXPECT_EQ(m.materials[3].flags, 0x100u);
  EXPECT_EQ(m.materials[4].flags, 0x10Fu);            // not a glow material
  EXPECT_EQ(LevelHasGrass, 1);

  LevelHasGrass = 0;
  // A missing table file must leave the level without grass; the flag is cleared first because the
  // table above had set it.
  ReadGrassTable(m, (dir / "missing.txt").c_str());
  EXPECT_EQ(LevelHasGrass, 0);
}

// The fixed-function refraction pass draws the batches whose material has its
// second texture loaded uncompressed, with that texture, and only with
// hardware vertex processing.
TEST_F(MapSetupTest, RefractivePassDrawsTheUncompressedSecondTextureBatches) {
  UseNullDevice();
  ASSERT_TRUE(Load(MinimalMap()));
  LevelMap& m = Main();
  m.loaded = 1;
  IDirect3DDevice9* const savedDevice = RenderDevice.device;
  const DWORD savedLock = DefaultLockFlags;
  RenderDevice.device = device;
  const int32_t slot = kModelTextureTableSize - 1;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ModelTextureTable[slot].texture,
                                  nullptr),
            D3D_OK);
  CollectVisibleMapPolygons(m);
  // The floor quad is two triangles. This makes sure there is a batch to draw, so that the cases
  // expecting no draw prove something.
  ASSERT_EQ(MapBatchPrimitives(m, 0), 2u);
  struct Case {
    const char* name;
    uint8_t uncompressed;
    DWORD lockFlags;
    int draws;
  };
  const Case cases[] = {{"refractive, hardware", 1, D3DLOCK_DISCARD, 1},
                        {"plain material", 0, D3DLOCK_DISCARD, 0},
                        {"software vertex processing", 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.materials[0].secondUncompressed = c.uncompressed;
    m.materials[0].secondTexture = slot;
    DefaultLockFlags = c.lockFlags;
    // The device record adds up over draws, so it is emptied to count those of this case alone.
    d3d9::ClearDeviceRecord(device);
    DrawRefractiveMapSurfaces(m);
    const d3d9::CallRecord& record = d3d9::DeviceRecord(device);
    ASSERT_EQ(record.drawCount, c.draws);
    if (c.draws) {
      const d3d9::DrawRecord& draw = record.draws[0];
      EXPECT_TRUE(draw.indexed);
      EXPECT_EQ(draw.primitiveCount, 2u);
      EXPECT_EQ(draw.stride, 28u);
      EXPECT_EQ(draw.textures[0], ModelTextureTable[slot].texture);
    }
  }
  // The texture belongs to the null device, so it is released here, before TearDown closes that
  // device.
  SafeRelease(ModelTextureTable[slot].texture);
  RenderDevice.device = savedDevice;
  DefaultLockFlags = savedLock;
}
