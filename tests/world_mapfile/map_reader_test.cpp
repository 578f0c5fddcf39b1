// The level map reader: the minimal map through the resource package, the
// light-map encodings, material and light derivations, polygons, camera
// paths, and the worked values of the format.
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "base/log/LogMgr.h"
#include "TestFiles.h"
#include "map_test_util.h"
#include "platform/d3d9/d3d9_testing.h"

using namespace mapwriter;

namespace {

// Built from the iterators, so zero bytes inside the binary data do not end the string.
std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Runs LoadMapFile in a temporary game folder holding the given files.
class GameFolder {
 public:
  // The process changes into the temporary folder so that relative names such as "maps/demo.map"
  // resolve there. The resource manager is deleted last, so one left from an earlier test does not
  // serve this folder.
  GameFolder() {
    getcwd(m_cwd, sizeof(m_cwd));
    (void)std::system(("mkdir -p '" + m_dir.path() + "/maps'").c_str());
    chdir(m_dir.path().c_str());
    DeleteResourceManager();
  }
  // The manager goes first, while its folder is still the current one. Members are destroyed after
  // this body, so m_dir still exists when the process moves back to its old folder.
  ~GameFolder() {
    DeleteResourceManager();
    chdir(m_cwd);
  }
  // The name is relative to the temporary folder. The constructor makes only "maps" below it, so
  // other subfolders must be created before writing to them.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    testfiles::WriteFile(m_dir / name, Str(bytes));
  }
  const testfiles::TempDir& dir() const { return m_dir; }

 private:
  testfiles::TempDir m_dir;
  // The working folder on entry, which the destructor returns to.
  char m_cwd[4096];
};

}  // namespace

TEST_F(MapTest, MinimalMapLoadsWithItsCameraPaths) {
  GameFolder folder;
  folder.Write("maps/demo.map", WriteMap(MinimalMap()));
  CameraKey key;
  key.position = {1, 2, 3};
  key.target = {4, 5, 6};
  key.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
  folder.Write("maps/demo_00.cam", WriteCameraFile({key, key}));
  folder.Write("maps/demo_02.cam", WriteCameraFile({}));
  folder.Write("maps/demo_04.cam", WriteCameraFile({key}));
  // No file is written for path 3, so the load itself has to clear this count.
  CameraPaths[3].keyCount = 9;  // a stale path

  LoadMapFile(Main(), "maps/demo.map", kMapLoadLevel);

  LevelMap& m = Main();
  ASSERT_EQ(m.loaded, 1);
  ASSERT_EQ(m.nodeCount, 1u);
  EXPECT_EQ(MapFileVersion, 0x200u);
  EXPECT_EQ(m.boundsMax, D3DXVECTOR3(100, 10, 100));
  const MapPolygon& p = m.nodes[0].polygons[0];
  EXPECT_EQ(p.flags, kPolyQuad | kPolyFloor | kPolyAxisY);
  EXPECT_FLOAT_EQ(p.planeD, 0.0f);
  // The floor list holds triangles, so the one quad gives two entries; the second is made of
  // corners 3, 2 and 1.
  ASSERT_EQ(m.floorLists[0].size(), 2u);
  EXPECT_EQ(m.floorLists[0][1].vertices[0], D3DXVECTOR3(100, 0, 100));  // (3, 2, 1)
  EXPECT_EQ(m.floorLists[0][1].vertices[1], D3DXVECTOR3(0, 0, 100));
  EXPECT_EQ(m.floorLists[0][1].vertices[2], D3DXVECTOR3(100, 0, 0));
  const PolygonBounds& b = m.nodes[0].polygonBounds[0];
  EXPECT_EQ(b.centre, D3DXVECTOR3(50, 0, 50));
  EXPECT_FLOAT_EQ(b.halfDiagonalSq, 10000.0f);
  EXPECT_EQ(m.usedMaterialCount, 1u);
  ASSERT_EQ(m.lightMaps.size(), 1u);
  EXPECT_EQ(m.lightMaps[0].format, uint32_t(D3DFMT_A8R8G8B8));
  // The pixels are kept as bytes, so the first 32-bit texel is copied out instead of being read
  // through a cast pointer.
  uint32_t px;
  std::memcpy(&px, m.lightMaps[0].pixels.data(), 4);
  EXPECT_EQ(px, 0x007F7F7Fu);
  EXPECT_EQ(cv::useao, 0);
  ASSERT_EQ(m.lights.size(), 1u);
  EXPECT_EQ(SunLightIndex, 0);
  EXPECT_EQ(m.lights[0]->ShadowMode, 2);
  EXPECT_EQ(m.lights[0]->Specular, 1);
  EXPECT_EQ(MapAmbientColour[0], 64);  // 16 x 4
  EXPECT_EQ(MapAmbientColour[3], 255);  // saturated
  // The cell index steps by 64 from one layer to the next: 1 x 64 + row 0 + column 0 = 64.
  EXPECT_EQ(m.cells[64].nodes.size(), 1u);  // layer 1 (y -5..0), column 0, row 0

  // Camera paths: 0 with two keys converted, 2 empty, 3 missing (reset), 4 loaded.
  ASSERT_EQ(CameraPaths[0].keyCount, 2u);
  EXPECT_EQ(CameraPaths[0].positions[1], D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(CameraPaths[0].targets[0], D3DXVECTOR3(4, 5, 6));
  const D3DXQUATERNION& q = CameraPaths[0].rotations[0];
  // The rotation changes axes: y and z swap places and all three turn negative, while w is kept.
  // Stored (0.1, 0.2, 0.3, 0.9) becomes (-0.1, -0.3, -0.2, 0.9). Position and target stay as
  // written.
  EXPECT_FLOAT_EQ(q.x, -0.1f);
  EXPECT_FLOAT_EQ(q.y, -0.3f);
  EXPECT_FLOAT_EQ(q.z, -0.2f);
  EXPECT_FLOAT_EQ(q.w, 0.9f);
  // A camera file without keys and a missing one give the same result, and neither stops the later
  // numbers from loading.
  EXPECT_EQ(CameraPaths[2].keyCount, 0u);
  EXPECT_EQ(CameraPaths[3].keyCount, 0u);
  EXPECT_EQ(CameraPaths[4].keyCount, 1u);

  // Render set-up without a device: counts and offsets only.
  ASSERT_EQ(m.buffers.size(), 1u);
  EXPECT_EQ(m.buffers[0].vertexCount, 4u);
  EXPECT_EQ(m.buffers[0].baseQuadVertices, 4u);
}

// The camera paths are reset even though the map cannot be opened, so keys of the previous level
// do not remain.
TEST_F(MapTest, MissingFileLeavesTheSlotEmptyAndNotLoaded) {
  GameFolder folder;
  CameraPaths[0].keyCount = 5;
  LoadMapFile(Main(), "maps/none.map", kMapLoadLevel);
  EXPECT_EQ(Main().loaded, 0);
  EXPECT_TRUE(Main().nodes.empty());
  EXPECT_EQ(CameraPaths[0].keyCount, 0u);
}

// The number is written with two digits, and the name is cut at the first '.' after the folder
// part: "town.v2.map" loses ".v2" too, but the dot of a leading "./" does not count. A name
// without an extension gives no camera name.
TEST_F(MapTest, CameraFileNamesAndTruncatedCameraFile) {
  EXPECT_EQ(CameraFileName("maps/town.map", 3), "maps/town_03.cam");
  EXPECT_EQ(CameraFileName("maps/town.v2.map", 15), "maps/town_15.cam");
  EXPECT_EQ(CameraFileName("./maps/town.map", 0), "./maps/town_00.cam");
  EXPECT_EQ(CameraFileName("maps/town", 0), "");

  CameraKey key;
  std::vector<uint8_t> bytes = WriteCameraFile({key, key});
  // One byte short of two full keys. The whole path is refused; the first key, though complete, is
  // not kept.
  bytes.resize(bytes.size() - 1);
  ResourceFile* f = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "x_00.cam");
  CameraPath path;
  EXPECT_FALSE(ReadCameraFile(path, *f));
  EXPECT_EQ(path.keyCount, 0u);
  ResourceManager::Close(f);
}

// One light-map page per case: version, slot kind and deferred switch decide
// format, texels and "useao".
TEST_F(MapTest, LightMapEncodings) {
  // One combination of file version and settings with the page expected from it. A useao of 7
  // means the reader did not touch the switch, and a firstPixel is compared only when pixelBytes
  // is not zero.
  struct Case {
    uint32_t version;
    int kind;
    uint8_t deferred;
    int quality;
    uint32_t format;
    bool hasTexture;
    size_t pixelBytes;
    uint32_t firstPixel;
    uint8_t useao;
  };
  // The sizes follow from a 4 x 4 page: 16 bytes at one byte per texel, 64 at four. Quality 1
  // halves both sides, 2 x 2 x 4 = 16. In the oldest format the bytes 10, 20, 30 become 0x0A,
  // 0x14, 0x1E from the lowest byte up, with alpha set to 0xFF.
  const Case cases[] = {
      {0x300, 0, 1, 0, D3DFMT_A8, true, 0, 0, 7},          // skipped: empty texture, useao untouched
      {0x300, 1, 1, 0, D3DFMT_A8, true, 16, 200, 1},       // environment map fills it
      {0x300, 0, 0, 0, D3DFMT_A8, true, 16, 200, 1},
      {0x200, 0, 1, 0, D3DFMT_A8R8G8B8, true, 64, 0x7FFF7FFF, 0},
      {0x200, 1, 0, 0, D3DFMT_A8R8G8B8, true, 64, 0x7FFF7FFF, 0},
      {0x100, 0, 0, 0, D3DFMT_A8R8G8B8, true, 64, 0xFF1E140A, 0},
      {0x100, 0, 1, 0, D3DFMT_A8R8G8B8, true, 0, 0, 7},
      {0x200, 2, 0, 0, D3DFMT_A8R8G8B8, false, 0, 0, 0},  // collision map: no texture
      {0x200, 0, 0, 1, D3DFMT_A8R8G8B8, true, 16, 0x7FFF7FFF, 0},  // 2 x 2
  };
  // Textures are created only with a device, so it must be in place before the count of live
  // resources is taken as the base line.
  UseNullDevice();
  const int live = d3d9::LiveResourceCount(device);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << std::hex << c.version << " kind " << c.kind);
    Map map = MinimalMap();
    map.version = c.version;
    Page& page = map.pages[0];
    // The version also decides how texels are stored, so the page data must match the version
    // written to the file.
    if (c.version >= 0x300) {
      page.texels = AoTexels(4, 4, 200);
    } else if (c.version >= 0x200) {
      page.texels = HdrTexels(std::vector<std::array<float, 3>>(16, {1.5f, 0.5f, 2.0f}));
    } else {
      page.texels = Rgb8Texels(std::vector<std::array<uint8_t, 3>>(16, {10, 20, 30}));
    }
    // The reader takes these from globals, so they are set before the read. The value 7 for useao
    // is neither of the results 0 and 1, which makes an untouched switch visible.
    MapSlotKind = c.kind;
    cv::deffered = c.deferred;
    cv::useao = 7;
    LightMapQuality = c.quality;
    LevelMap& slot = LevelMaps[2];
    ASSERT_TRUE(ReadMapBytes(slot, WriteMap(map)));
    const LightMapPage& p = slot.lightMaps[0];
    EXPECT_EQ(p.format, c.format);
    EXPECT_EQ(p.hasTexture, c.hasTexture);
    ASSERT_EQ(p.pixels.size(), c.pixelBytes);
    if (c.pixelBytes) {
      uint32_t first = 0;
      // An A8 texel is a single byte. The rest of the variable stays zero, so the comparison with
      // 200 works for both formats.
      std::memcpy(&first, p.pixels.data(), c.format == D3DFMT_A8 ? 1 : 4);
      EXPECT_EQ(first, c.firstPixel);
    }
    EXPECT_EQ(cv::useao, c.useao);
    // The page's texture: its format and reduced size, filled from the
    // pixels (left empty when the texels were skipped).
    if (!c.hasTexture) {
      EXPECT_EQ(p.texture, nullptr);
    } else {
      ASSERT_NE(p.texture, nullptr);
      D3DSURFACE_DESC desc{};
      ASSERT_EQ(p.texture->GetLevelDesc(0, &desc), D3D_OK);
      EXPECT_EQ(uint32_t(desc.Format), c.format);
      // The page holds the size after the quality reduction, so for quality 1 both sides are 2
      // here, not 4.
      EXPECT_EQ(desc.Width, p.width);
      EXPECT_EQ(desc.Height, p.height);
      EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
      D3DLOCKED_RECT locked{};
      ASSERT_EQ(p.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
      uint32_t first = 0;
      std::memcpy(&first, locked.pBits, c.format == D3DFMT_A8 ? 1 : 4);
      // Unlocked before the comparison and before the map that owns the texture is freed.
      p.texture->UnlockRect(0);
      if (c.pixelBytes) EXPECT_EQ(first, c.firstPixel);
    }
    // Empties the slot for the next case and releases its texture; a page texture left behind
    // would show in the resource count after the loop.
    FreeLevelMapContents(slot);
    EXPECT_TRUE(slot.lightMaps.empty());
  }
  // Every page texture went with its map.
  EXPECT_EQ(d3d9::LiveResourceCount(device), live);
}

TEST_F(MapTest, HdrTexelAndVolumetricWorkedValues) {
  // Colours are cut to 1 and alpha keeps the mean excess over 1: (0.5 + 0 + 1) / 3 = 0.5, stored
  // as 0x7F. Red and blue are capped at 0xFF and green 0.5 becomes 0x7F.
  EXPECT_EQ(PackHdrTexel(1.5f, 0.5f, 2.0f), 0x7FFF7FFFu);
  EXPECT_EQ(PackHdrTexel(0, 0, 0), 0u);
  EXPECT_EQ(PackHdrTexel(-1.0f, NAN, 9.0f) >> 24, 255u);  // excess 8 / 3 caps at 1
  // The density is reduced to whole steps of 2.55 / (2 x 10): 1 x 20 / 2.55 = 7.84 is cut to 7,
  // and 7 x 2.55 / 20 = 0.8925.
  EXPECT_FLOAT_EQ(QuantiseVolumetricDensity(1.0f, 10), 0.8925f);
  // The step count stops at 100, which gives 12.75 however large the input is.
  EXPECT_FLOAT_EQ(QuantiseVolumetricDensity(1000.0f, 10), 100 * 2.55f / 20);
  EXPECT_FLOAT_EQ(QuantiseVolumetricDensity(-3.0f, 10), 0.0f);
  // A zero second argument gives 0 instead of a division by zero.
  EXPECT_FLOAT_EQ(QuantiseVolumetricDensity(1.0f, 0), 0.0f);
  EXPECT_FLOAT_EQ(QuantiseVolumetricDensity(NAN, 10), 0.0f);

  Map map = MinimalMap();
  map.volumetrics.push_back(VolumetricRecord(1, {0, 0, 0}, 10, 1.0f));
  VolumetricSources[7].kind = 2;  // left from an earlier map
  ActiveVolumetricSourceCount = 3;
  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(map)));
  EXPECT_FLOAT_EQ(VolumetricSources[0].density, 0.8925f);
  EXPECT_EQ(VolumetricSources[0].kind, 1);
  EXPECT_EQ(VolumetricSources[7].kind, 0);
  // The active count goes back to zero although the file holds one source, so it is not the number
  // of sources loaded.
  EXPECT_EQ(ActiveVolumetricSourceCount, 0u);
}

TEST_F(MapTest, ShortMaterialRecordTakesTheTailDefaults) {
  Map map = MinimalMap();
  Record r = MaterialRecord("textures/wall.dds");
  // Both offsets lie beyond the 300 bytes stored in the first read and within the 852 of the
  // second, so the same record shows the values missing and then present.
  r.Put<uint8_t>(313, 51).Put<float>(764, 200.0f);
  map.materials = {r};
  map.materialSize = 300;  // ends before the environment texture name
  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(map)));
  const MapMaterial& m = Main().materials[0];
  EXPECT_STREQ(m.textureName, "textures/wall.dds");
  EXPECT_FLOAT_EQ(m.value772, 0.05f);
  EXPECT_EQ(m.colour, 0xFFA5A5A5u);
  EXPECT_FLOAT_EQ(m.value776, 32.0f);
  EXPECT_FLOAT_EQ(m.value784, 255.0f);
  EXPECT_EQ(m.value792, -1);
  EXPECT_EQ(m.byte802, 255);
  EXPECT_EQ(m.environmentTexture, -1);
  // Not every field past the stored bytes has a default of its own; this one and the specular
  // strength are plain zero.
  EXPECT_FLOAT_EQ(m.value764, 0.0f);  // past the stored bytes
  EXPECT_FLOAT_EQ(m.specularStrength, 0.0f);

  map.materialSize = 852;
  // The slot is emptied before it is read again, here and in the tests below that load twice into
  // it.
  FreeLevelMapContents(Main());
  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(map)));
  // The stored 200 is divided by 100, and the byte 51 by 255, which gives 0.2.
  EXPECT_FLOAT_EQ(Main().materials[0].value764, 2.0f);
  EXPECT_FLOAT_EQ(Main().materials[0].specularStrength, 0.2f);
}

TEST_F(MapTest, MaterialTexturesThatDoNotLoadClearTheirSwitches) {
  Map map = MinimalMap();
  Record r = MaterialRecord("textures/wall.dds");
  // The switches say that these textures are in use, but none of them can be loaded here. The
  // reader must then clear each switch, or later code would rely on a texture index of -1.
  r.Put<uint8_t>(484, 1).PutText(485, "textures/second.dds", 131);  // second texture
  r.Put<uint8_t>(325, 3).PutText(326, "cube", 130);                 // cube environment, bump kind
  map.materials = {r};
  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(map)));
  const MapMaterial& m = Main().materials[0];
  EXPECT_EQ(m.secondTextureUsed, 0);
  EXPECT_EQ(m.environmentKind, 0);
  EXPECT_EQ(m.normalMapUsed, 0);
  EXPECT_EQ(m.environmentTexture, -1);
}

TEST_F(MapTest, PolygonDerivations) {
  Map map = MinimalMap();
  Node& n = map.nodes[0];
  // The square root of 1 - 0.7 x 0.7. It makes the normal unit length, so normalising leaves y at
  // the 0.7 limit, and a floor needs more than that.
  const float r = 0.71414284f;
  // One triangle: its stored normal and flags, and the floor and axis bits expected after the
  // load. Those bits are worked out again from the normal, so stored ones must not survive.
  struct P {
    std::array<float, 3> normal;
    uint32_t flags;
    uint32_t expectFloorAndAxes;
  };
  const P cases[] = {
      {{r, 0.7f, 0}, kPolyFloor, kPolyAxisX},                  // exactly 0.7: not a floor; stored floor cleared
      {{0, 1, 0}, kPolyNeverFloor, kPolyAxisY},                // never a floor
      {{0, 2, 0}, 0, kPolyFloor | kPolyAxisY},                 // normalised first
      {{1, 1, 0}, kPolyAxisZ, kPolyFloor | kPolyAxisX | kPolyAxisY},  // tie sets both axes
      {{0, 0, -1}, 0, kPolyAxisZ},
  };
  // The polygon of the minimal map is removed so that polygon numbers match the rows of the table.
  n.polygons.clear();
  n.positions.clear();
  n.uvs.clear();
  for (const P& c : cases) {
    Polygon p;
    p.firstVertex = uint16_t(n.positions.size());
    p.flags = c.flags;
    p.normal = c.normal;
    for (int i = 0; i < 3; ++i) {
      // Using i * i for z keeps the three points off a single line. All lie at height 5, which
      // gives the plane distance -5 checked below.
      n.positions.push_back({float(i), 5, float(i * i)});
      n.uvs.push_back({0, 0, 0, 0});
    }
    n.polygons.push_back(p);
  }
  // A triangle with two layers, the second in group 0xFFFF.
  Polygon layered;
  layered.firstVertex = 0;
  layered.lightMapPage = 0;
  Layer l0;
  l0.page = 3;
  l0.group = 1;
  l0.uv[2][0] = 0.25f;
  // A layer of group 0xFFFF is dropped on load, so one layer remains and the free places are
  // marked with kNoLayer.
  Layer l1;
  l1.page = 4;
  l1.group = 0xFFFF;
  layered.layers = {l0, l1};
  n.polygons.push_back(layered);

  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(map)));
  const MapNode& node = Main().nodes[0];
  // Limits the comparison to the bits that are derived; other flags, such as kPolyNeverFloor, are
  // left out.
  const uint32_t mask = kPolyFloor | kPolyAxisX | kPolyAxisY | kPolyAxisZ;
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(node.polygons[i].flags & mask, cases[i].expectFloorAndAxes) << "polygon " << i;
  EXPECT_FLOAT_EQ(node.polygons[2].normal.y, 1.0f);
  EXPECT_FLOAT_EQ(node.polygons[2].planeD, -5.0f);
  EXPECT_EQ(Main().floorLists[0].size(), 3u);  // two triangles and the layered one

  const MapPolygon& p = node.polygons.back();
  EXPECT_EQ(p.layerCount, 1);
  EXPECT_EQ(p.layers[1].page, kNoLayer);
  EXPECT_EQ(p.layers[2].page, kNoLayer);
  // After the load, page is an index into the used materials, not the number from the file; the
  // light-map page 3 is found through that entry.
  EXPECT_EQ(Main().usedMaterials[p.layers[0].page].lightMapPage, 3);
  // Layer coordinates are held per vertex and then per layer: vertex 2, layer 0, first component.
  EXPECT_FLOAT_EQ(node.layerUvs[2].uv[0][0], 0.25f);
  EXPECT_EQ(Main().usedCounts[p.layers[0].page].layerTriangles, 1u);
  // The five triangles of the table and the layered one share a material; the remaining layer is
  // counted apart from them.
  EXPECT_EQ(Main().usedCounts[p.material].baseTriangles, 6u);
}

TEST_F(MapTest, EditorToolLoadsKeepAxisCodes) {
  Map map = MinimalMap();
  map.nodes[0].polygons[0].normal = {1, 1, 1};  // equal: y wins
  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(map), kMapLoadEditorTools));
  EXPECT_EQ(Main().nodes[0].axisCodes.at(0).axisCode, 2);
  FreeLevelMapContents(Main());
  // The axis is chosen by absolute size, so -3 and 3 tie and z is preferred to x.
  map.nodes[0].polygons[0].normal = {-3, 1, 3};  // x and z equal: z wins
  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(map), kMapLoadEditorTools));
  EXPECT_EQ(Main().nodes[0].axisCodes.at(0).axisCode, 1);
  FreeLevelMapContents(Main());
  // An ordinary level load of the same file does not keep the axis codes.
  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(map), kMapLoadLevel));
  EXPECT_TRUE(Main().nodes[0].axisCodes.empty());
}

TEST_F(MapTest, LightDerivations) {
  Map map = MinimalMap();
  Record spot = LightRecord(2, {1, 2, 3});
  // The distance 200 is raised to the 500 stored before it. The squared range follows the raised
  // value, 500 x 500 = 250000, while the initial distance keeps 200.
  spot.Put<uint8_t>(20, 1).Put<float>(24, 500.0f).Put<float>(28, 200.0f);
  // The angle is written in degrees and loaded in radians, so 180 gives pi. The bit pattern
  // 0x3F000000 is the float 0.5, read back as the effect phase.
  spot.Put<float>(308, 180.0f).Put<uint32_t>(272, 0x3F000000u).Put<uint8_t>(68, 8);
  spot.Put<uint32_t>(536, 0xDEADBEEFu).Put<float>(292, 7.0f);
  Record off = LightRecord(0, {0, 0, 0});
  off.Put<float>(16, -1.0f).Put<uint8_t>(1, 1);
  map.lights = {LightRecord(1, {0, 100, 0}), spot, off, LightRecord(1, {0, 200, 0})};
  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(map)));
  ASSERT_EQ(Main().lights.size(), 4u);
  // Lights 0 and 3 are both directional; each one found replaces the index, so the last in file
  // order becomes the sun.
  EXPECT_EQ(SunLightIndex, 3);  // the later directional light
  const WorldLight& s = *Main().lights[1];
  EXPECT_FLOAT_EQ(s.AttenEnd, 500.0f);
  EXPECT_FLOAT_EQ(s.RangeSq, 250000.0f);
  EXPECT_FLOAT_EQ(s.InitialAttenEnd, 200.0f);  // the far distance before the raise
  EXPECT_FLOAT_EQ(s.AttenEndCopy, 7.0f);
  EXPECT_NEAR(s.RotationSpeeds[0], 3.14159265f, 1e-5f);
  EXPECT_FLOAT_EQ(s.EffectPhase, 0.5f);
  EXPECT_EQ(s.EffectLevel, 0);
  EXPECT_EQ(s.StateB, 1);
  EXPECT_EQ(s.OcclusionQuery, nullptr);
  EXPECT_FLOAT_EQ(s.CurrentColour[0], 1.0f);
  const WorldLight& o = *Main().lights[2];
  EXPECT_EQ(o.Enabled, 0);
  // A disabled light also loses its shadow mode and both states.
  EXPECT_EQ(o.ShadowMode, 0);
  EXPECT_EQ(o.StateA, 0);
  EXPECT_EQ(o.StateB, 0);
  EXPECT_EQ(Main().lights[0]->EffectLevel, 255);

  // A second read of the slot keeps only the new file's lights.
  FreeLevelMapContents(Main());
  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(MinimalMap())));
  EXPECT_EQ(Main().lights.size(), 1u);
}

TEST_F(MapTest, PortalsMirrorsAndModels) {
  Map map = MinimalMap();
  // A 10 x 10 square in the plane z = 0, so its centre is (5, 5, 0) and its normal runs along z.
  // The checks use the absolute value because either facing is accepted.
  std::array<std::array<float, 3>, 4> corners = {{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}};
  map.portals = {PortalRecord(corners, 0), PortalRecord(corners, 1)};
  map.mirrors = {PortalRecord(corners)};
  Model a, b, c;
  // The second argument of ModelRecord matches the number of colours that follow: 2 for a, none
  // for b, 1 for c.
  a.record = ModelRecord("models\\a.msh", 2);
  a.record.Put<int32_t>(616, 5);
  a.colours = {1, 2};
  a.streams = {{3, 4}};
  b.record = ModelRecord("models\\b.msh", 0);
  b.record.Put<uint8_t>(612, 1);
  c.record = ModelRecord("models\\c.msh", 1);
  c.colours = {9};
  map.models = {a, b, c};
  ASSERT_TRUE(ReadMapBytes(Main(), WriteMap(map)));
  ASSERT_EQ(MapPortalCount, 2u);
  EXPECT_FLOAT_EQ(MapPortals[0].centre[0], 5.0f);
  EXPECT_FLOAT_EQ(MapPortals[0].centre[1], 5.0f);
  EXPECT_FLOAT_EQ(std::fabs(MapPortals[0].plane[2]), 1.0f);
  EXPECT_EQ(MapPositionBufferSize, 72u);  // one portal of kind 0
  EXPECT_EQ(PortalFrustumPlanes.size(), 21u);
  ASSERT_EQ(MapMirrorCount, 1u);
  EXPECT_FLOAT_EQ(std::fabs(MapMirrors[0].plane[2]), 1.0f);

  ASSERT_EQ(Main().mapModelCount, 3u);
  const MapModelInstance& ia = Main().mapModels[0];
  EXPECT_EQ(ia.stored.modelIndex, -1);  // models do not load yet
  EXPECT_EQ(ia.stored.noModel, 1);
  EXPECT_EQ(ia.stored.enabled, 1);
  // Colours and light streams are kept even though the instance has no model.
  EXPECT_EQ(ia.baseColours, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(ia.lightStreamCount, 1u);
  EXPECT_EQ(ia.lightStreams[0], (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(Main().mapModels[1].stored.lightNumbers[3], -1);
  // The model data varies in length, so this value is right only if exactly the data of a and b
  // was consumed before it.
  EXPECT_EQ(Main().mapModels[2].baseColours, (std::vector<uint32_t>{9}));
}

TEST_F(MapTest, DrawOrderGroupsInstancesOfAModel) {
  LevelMap& m = Main();
  m.mapModels.assign(4, MapModelInstance());
  const int32_t models[] = {1, 2, 1, 2};
  for (int i = 0; i < 4; ++i) m.mapModels[i].stored.modelIndex = models[i];
  BuildMapModelDrawOrder(m);
  // The list holds instance numbers, not model numbers: instances 0 and 2 of model 1 come first,
  // then 1 and 3 of model 2. Within a model the instances keep their order.
  EXPECT_EQ(m.drawOrder, (std::vector<uint32_t>{0, 2, 1, 3}));
}

TEST_F(MapTest, CollisionMapKeepsNoColoursOrTextures) {
  Map map = MinimalMap();
  Model a;
  a.record = ModelRecord("models\\a.msh", 2);
  a.colours = {1, 2};
  map.models = {a};
  // Set before the read, because the slot kind decides what is kept. The instance itself still
  // loads; only its two colours and the page texture are left out.
  MapSlotKind = 2;
  ASSERT_TRUE(ReadMapBytes(LevelMaps[2], WriteMap(map)));
  EXPECT_TRUE(LevelMaps[2].mapModels[0].baseColours.empty());
  EXPECT_FALSE(LevelMaps[2].lightMaps[0].hasTexture);
}
