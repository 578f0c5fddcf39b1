// Quad merging, geometry tests, first-fit page packing, baked lumels against
// hand-computed lighting, and the written map against the reader.
#include <cmath>
#include <memory>

#include "EngineDevice.h"
#include "GameDir.h"
#include "NullTestDevice.h"
#include "TextureFiles.h"
#include "compiler_util.h"
#include "device/RenderDevice.h"
#include "persons/models/MapModelData.h"
#include "persons/models/ModelTable.h"

using namespace mapc;

namespace {

SceneTriangle Tri(std::array<std::array<float, 3>, 3> p, std::array<std::array<float, 2>, 3> uv = {{{0, 0}, {1, 0}, {1, 1}}},
                  uint16_t material = 0, uint32_t flags = 0) {
  SceneTriangle t;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 3; ++i) t.p[c][i] = p[size_t(c)][size_t(i)];
    t.uv[c][0] = uv[size_t(c)][0];
    t.uv[c][1] = uv[size_t(c)][1];
  }
  t.material = material;
  t.flags = flags;
  return t;
}

}  // namespace

TEST(Merging, TriangleTable) {
  // Two triangles of a floor square: corners (0,0,0) (1,0,0) (1,0,1) and (0,0,0) (1,0,1) (0,0,1).
  const std::array<std::array<float, 3>, 3> a = {{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}}};
  const std::array<std::array<float, 3>, 3> b = {{{0, 0, 0}, {100, 0, 100}, {0, 0, 100}}};
  const std::array<std::array<float, 2>, 3> ua = {{{0, 0}, {1, 0}, {1, 1}}};
  const std::array<std::array<float, 2>, 3> ub = {{{0, 0}, {1, 1}, {0, 1}}};
  const std::array<std::array<float, 2>, 3> ubOther = {{{0, 0}, {0.5f, 1}, {0, 1}}};
  // The second triangle bent by about one degree about the shared diagonal.
  const float lift = 100 * std::tan(1.0f * 3.14159265f / 180.0f) / std::sqrt(2.0f);
  const std::array<std::array<float, 3>, 3> bent = {{{0, 0, 0}, {100, 0, 100}, {0, lift, 100}}};
  const std::array<std::array<float, 3>, 3> third = {{{100, 0, 0}, {200, 0, 0}, {100, 0, 100}}};
  struct Row {
    const char* what;
    std::vector<SceneTriangle> tris;
    uint32_t quads, polygons;
  } rows[] = {
      {"square", {Tri(a, ua), Tri(b, ub)}, 1, 1},
      {"texture seam on the shared edge", {Tri(a, ua), Tri(b, ubOther)}, 0, 2},
      {"other material", {Tri(a, ua, 0), Tri(b, ub, 1)}, 0, 2},
      {"bent one degree", {Tri(a, ua), Tri(bent, ub)}, 1, 1},
      {"bent one degree, smooth", {Tri(a, ua, 0, 0x8000), Tri(bent, ub, 0, 0x8000)}, 0, 2},
      {"third coplanar triangle", {Tri(a, ua), Tri(b, ub), Tri(third, ua)}, 1, 2},
      {"invalid partner", {Tri(a, ua), [&] { SceneTriangle t = Tri(b, ub); t.valid = 0; return t; }()}, 0, 1},
  };
  for (Row& r : rows) {
    SceneGeometry merged;
    EXPECT_EQ(FindNGons(r.tris, merged), r.quads) << r.what;
    EXPECT_EQ(merged.polygons.size(), r.polygons) << r.what;
  }
  // Strip order: the unshared corner of the first, the shared two, then the
  // unshared corner of the second.
  std::vector<SceneTriangle> tris = {Tri(a, ua), Tri(b, ub)};
  SceneGeometry merged;
  FindNGons(tris, merged);
  const std::vector<mapc::MapPolygon>& polys = merged.polygons;
  const std::vector<MergedVertex>& verts = merged.vertices;
  ASSERT_EQ(verts.size(), 4u);
  EXPECT_EQ(polys[0].flags & 1u, 1u);
  EXPECT_EQ(verts[0].pos[0], 100.0f);  // (100, 0, 0): not shared
  EXPECT_EQ(verts[0].pos[2], 0.0f);
  EXPECT_EQ(verts[1].pos[2], 100.0f);  // (100, 0, 100)
  EXPECT_EQ(verts[2].pos[0], 0.0f);    // (0, 0, 0)
  EXPECT_EQ(verts[3].pos[0], 0.0f);    // (0, 0, 100)
  EXPECT_EQ(verts[3].pos[2], 100.0f);
  EXPECT_NEAR(polys[0].normal[1], 1.0f, 1e-6f);
}

TEST(GeometryTests, EdgeCases) {
  const float onFace[3] = {10, 0, 0};
  EXPECT_TRUE(PointInBox(0, 10, 0, 10, -1, 1, onFace));
  EXPECT_EQ(RoundHalfUp(2.5f), 3.0f);
  EXPECT_EQ(RoundHalfUp(-2.5f), -2.0f);
  const float A[3] = {0, 0, 0}, B[3] = {10, 0, 0}, C[3] = {0, 10, 0};
  float beta, gamma;
  const float slightlyOut[3] = {5.0f, -0.005f, 0};  // 0.0005 outside in weights
  EXPECT_TRUE(PolygonPointBarycentric(slightlyOut, A, B, C, 1, beta, gamma));
  const float out[3] = {-1, -1, 0};
  EXPECT_FALSE(PolygonPointBarycentric(out, A, B, C, 1, beta, gamma));
  // A plane behind the origin is hit all the same.
  const float n[3] = {0, 0, 1};
  const float origin[3] = {2, 2, 5}, dir[3] = {0, 0, 1};
  EXPECT_TRUE(RayHitsPolygon(origin, dir, A, B, C, n, 0, 1, beta, gamma));
  float u, v;
  const float down[3] = {0, 0, -1};
  EXPECT_TRUE(RayHitsTriangle(origin, down, A, B, C, u, v));
  const float corner[3] = {0, 5, 5};  // u = -0.0 on the edge: outside
  EXPECT_FALSE(RayHitsTriangle(corner, down, A, C, B, u, v) && std::signbit(u));
  // A determinant within 0.001: no hit.
  const float along[3] = {1, 0, 0.00001f};
  EXPECT_FALSE(RayHitsTriangle(origin, along, A, B, C, u, v));
}

TEST(PagePacking, FirstFitTable) {
  struct Row {
    const char* what;
    std::vector<std::array<int, 2>> sizes;
    std::vector<std::array<int, 3>> expect;  // page, x, y
  } rows[] = {
      {"two in a row", {{10, 10}, {10, 10}}, {{0, 0, 0}, {0, 10, 0}}},
      {"row then next rows",
       {{255, 255}, {255, 255}, {255, 255}, {255, 255}, {255, 255}},
       {{0, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {1, 0, 0}}},
      {"largest blocks", {{194, 194}, {194, 194}, {194, 194}, {194, 194}, {194, 194}},
       {{0, 0, 0}, {0, 194, 0}, {0, 0, 194}, {0, 194, 194}, {1, 0, 0}}},
      {"small block fills a gap", {{200, 100}, {100, 50}, {4, 4}}, {{0, 0, 0}, {0, 200, 0}, {0, 300, 0}}},
      {"taller block goes below", {{250, 10}, {250, 10}, {100, 100}}, {{0, 0, 0}, {0, 250, 0}, {0, 0, 10}}},
  };
  for (Row& r : rows) {
    LightmapPages pages;
    for (size_t i = 0; i < r.sizes.size(); ++i) {
      LightmapBlock b;
      b.width = uint8_t(r.sizes[i][0]);
      b.height = uint8_t(r.sizes[i][1]);
      b.lumels.assign(size_t(b.width) * b.height * 3, float(i + 1));
      int page, x, y;
      ASSERT_TRUE(pages.AllocateLightmapBlock(b, page, x, y)) << r.what;
      EXPECT_EQ((std::array<int, 3>{page, x, y}), r.expect[i]) << r.what << " block " << i;
      const LightmapPage& p = pages.Pages()[size_t(page)];
      EXPECT_EQ(p.texels[(size_t(y) * kPageSize + x) * 3], float(i + 1));
    }
  }
  LightmapPages pages;
  LightmapBlock wide;
  wide.width = wide.height = 2;
  wide.lumels.assign(12, 0);
  int page, x, y;
  ASSERT_TRUE(pages.AllocateLightmapBlock(wide, page, x, y));
  EXPECT_TRUE(pages.LightmapBlockFits(pages.Pages()[0], 257, 0, 255, 255));
  EXPECT_FALSE(pages.LightmapBlockFits(pages.Pages()[0], 258, 0, 255, 255));
  EXPECT_FALSE(pages.LightmapBlockFits(pages.Pages()[0], 0, 0, 4, 4));
  EXPECT_FLOAT_EQ(BlockToPage(0, 10, 100), 0.197265625f);
}

TEST(PagePacking, FullTableIsRefused) {
  // A table of two pages (the compiler's has 256).
  LightmapPages pages(false, 2);
  LightmapBlock big;
  big.width = big.height = 255;
  big.lumels.assign(size_t(255) * 255 * 3, 0);
  int page = -1, x = -1, y = -1;
  for (int i = 0; i < 4 * 2; ++i) ASSERT_TRUE(pages.AllocateLightmapBlock(big, page, x, y));
  EXPECT_FALSE(pages.AllocateLightmapBlock(big, page, x, y));
  EXPECT_EQ(pages.PageCount(), 2u);
}

// ---------------------------------------------------------------------------
// Baked lumels against hand-computed light
// ---------------------------------------------------------------------------

namespace {

using asewriter::Light;
using asewriter::Quad;
using asewriter::Scene;

// A floor of 400 x 400 units at y = 0 (a 22 x 22 block at normal quality)
// with the given lights and, optionally, an opaque square above (0, 0, 0).
Scene FloorScene(const std::vector<Light>& lights, bool occluder) {
  Scene s;
  s.ambient = {0.1f, 0.1f, 0.1f};
  s.materials.push_back({"floor", "textures\\floor.bmp"});
  s.objects.push_back(Quad("floor", {-200, 0, -200}, {200, 0, -200}, {200, 0, 200}, {-200, 0, 200}));
  if (occluder) s.objects.push_back(Quad("roof", {-20, 100, -20}, {-20, 100, 40}, {40, 100, 40}, {40, 100, -20}));
  s.lights = lights;
  return s;
}

struct Hand {
  // The light of the fixture's light at floor point p (red, green, blue).
  std::function<std::array<float, 3>(float x, float z)> light;
  // Whether the segment from p to the light meets the occluder square.
  bool Shadowed(float x, float z, const std::array<float, 3>& lightPos) const {
    const float t = 100.0f / lightPos[1];
    const float sx = x + (lightPos[0] - x) * t, sz = z + (lightPos[2] - z) * t;
    return sx > -20 && sx < 40 && sz > -20 && sz < 40;
  }
};

// Compares every lumel of the floor's block with the hand-computed light.
void CheckFloor(const Scene& s, const std::array<float, 3>& lightPos,
                const std::function<std::array<float, 3>(float, float)>& light, bool occluder) {
  MemoryCompile c(asewriter::Write(s));
  ASSERT_TRUE(c.ok) << c.error;
  // The floor is polygon 0, its block 0, 22 x 22.
  const auto& place = c.map.placements[0];
  ASSERT_GE(place[0], 0);
  const LightmapPage& page = c.map.pages.Pages()[size_t(place[0])];
  const int w = 22, h = 22;
  const mapc::MapPolygon& floor = c.map.polygons[0];
  ASSERT_EQ(floor.ProjectionAxis, 2);
  Hand hand;
  int shadowed = 0;
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j) {
      // The sample of lumel (i, j) at the centre of its cell on the plane.
      const float s0 = (float(i) - 0.5f) / float(w - 2), t0 = (float(j) - 0.5f) / float(h - 2);
      const float x = floor.LightmapRect[0] + s0 * (floor.LightmapRect[2] - floor.LightmapRect[0]);
      const float z = floor.LightmapRect[1] + t0 * (floor.LightmapRect[3] - floor.LightmapRect[1]);
      std::array<float, 3> expect = light(x, z);
      if (occluder && hand.Shadowed(x, z, lightPos)) {
        expect = {0, 0, 0};
        shadowed++;
      }
      const float* texel = &page.texels[(size_t(place[2] + j) * kPageSize + size_t(place[1] + i)) * 3];
      // Stored blue, green, red; plus the ambient 0.1.
      EXPECT_NEAR(texel[2], expect[0] + 0.1f, 2e-4f) << i << "," << j;
      EXPECT_NEAR(texel[1], expect[1] + 0.1f, 2e-4f) << i << "," << j;
      EXPECT_NEAR(texel[0], expect[2] + 0.1f, 2e-4f) << i << "," << j;
    }
  if (occluder) {
    EXPECT_GT(shadowed, 4);
  }
}

}  // namespace

TEST(BakedLumels, OmniLightWithAndWithoutOccluder) {
  Light omni;
  omni.position = {0, 150, 0};
  omni.nearDist = 50;
  omni.farDist = 300;
  omni.colour = {1.0f, 0.5f, 0.25f};
  omni.intensity = 0.8f;
  auto hand = [&](float x, float z) -> std::array<float, 3> {
    const float dx = -x, dy = 150, dz = -z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (dist > 300) return {0, 0, 0};
    const float a = dist < 50 ? 1 : 1 - (dist - 50) / 250;
    const float c = dy / dist;
    const float k = 0.8f * c * a;
    return {1.0f * k, 0.5f * k, 0.25f * k};
  };
  for (bool occluder : {false, true}) {
    SCOPED_TRACE(occluder ? "occluder" : "open");
    CheckFloor(FloorScene({omni}, occluder), omni.position, hand, occluder);
  }
}

TEST(BakedLumels, SpotLightWithAndWithoutOccluder) {
  Light spot;
  spot.type = 'T';
  spot.position = {0, 200, 0};
  spot.target = {0, 0, 0};
  spot.hotspot = 40;
  spot.falloff = 80;
  spot.attenuation = false;
  spot.colour = {0.5f, 1.0f, 0.75f};
  const float inner = std::cos(20.0f * 0.017453292f), outer = std::cos(40.0f * 0.017453292f);
  auto hand = [&](float x, float z) -> std::array<float, 3> {
    const float dx = -x, dy = 200, dz = -z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float k = dy / dist;  // cosine to the spot's axis
    if (k <= outer) return {0, 0, 0};
    float a = 1;
    if (k <= inner) a = (k - outer) / (inner - outer);
    const float c = dy / dist;
    return {0.5f * c * a, 1.0f * c * a, 0.75f * c * a};
  };
  for (bool occluder : {false, true}) {
    SCOPED_TRACE(occluder ? "occluder" : "open");
    CheckFloor(FloorScene({spot}, occluder), spot.position, hand, occluder);
  }
}

TEST(BakedLumels, DynamicLightGetsItsOwnLayer) {
  Light dynamic;
  dynamic.name = "\"dynamic_02_100\"";
  dynamic.position = {0, 100, 0};
  dynamic.farDist = 300;
  MemoryCompile c(asewriter::Write(FloorScene({dynamic}, false)));
  ASSERT_TRUE(c.ok) << c.error;
  const mapc::MapPolygon& floor = c.map.polygons[0];
  EXPECT_EQ(floor.slots[0].light, 0);
  EXPECT_EQ(floor.slots[1].light, kFree);
  // The static block holds the ambient only; the layer's block the light.
  EXPECT_EQ(c.map.OutputLightmapBlockCount(), 2u);
  const auto& place = c.map.placements[0];
  const LightmapPage& page = c.map.pages.Pages()[size_t(place[0])];
  EXPECT_NEAR(page.texels[(size_t(place[2] + 11) * kPageSize + size_t(place[1] + 11)) * 3], 0.1f, 1e-5f);
  EXPECT_TRUE(ReaderLoads(c.mapBytes));
  ASSERT_EQ(LevelMaps[0].nodes.size(), 1u);
  EXPECT_EQ(LevelMaps[0].nodes[0].polygons[0].layerCount, 1);
  FreeLevelMapContents(LevelMaps[0]);
}

// ---------------------------------------------------------------------------
// The written map
// ---------------------------------------------------------------------------

class WrittenMap : public CompilerFolder {};

TEST_F(WrittenMap, TinySceneSectionsAndReader) {
  const std::string path = Write("level1.ase", asewriter::Write(asewriter::TinyScene()));
  ASSERT_EQ(CompileSceneFile(path, CompileSettings()), 0);
  const std::vector<uint8_t> bytes = ReadAll((folder / "level1.map").string());
  const std::vector<uint8_t> nak = ReadAll((folder / "level1.mapnak").string());
  const std::string log = ReadText((folder / "level1.txt").string());
  ASSERT_FALSE(bytes.empty());
  Cursor c{bytes};
  EXPECT_EQ(c.Get<uint32_t>(), 0x200u);
  char tag[16];
  for (char& ch : tag) ch = char(c.Get<uint8_t>());
  EXPECT_EQ(std::memcmp(tag, "Kravo Hdr Map\0\0\0", 16), 0);
  SkipOctree(c);
  const uint32_t pages = c.Get<uint32_t>();
  EXPECT_EQ(pages, 1u);
  EXPECT_EQ(c.Get<uint16_t>(), 512);
  EXPECT_EQ(c.Get<uint16_t>(), 512);
  c.Skip(size_t(512) * 512 * 12);
  // Materials.
  EXPECT_EQ(c.Get<uint16_t>(), 4);
  EXPECT_EQ(c.Get<uint32_t>(), 852u);
  const size_t materials = c.pos;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[materials])), "textures\\wall.bmp");
  EXPECT_EQ(bytes[materials + 256], 0x80);  // one-sided
  EXPECT_EQ(bytes[materials + 258], 1);     // used by the wall
  EXPECT_FLOAT_EQ(c.At<float>(materials + 852 + 260), 0.05f);
  EXPECT_FLOAT_EQ(c.At<float>(materials + 852 + 264), -0.1f);
  EXPECT_EQ(bytes[materials + 852 + 258], 1);  // used by the degenerate triangle (dropped later)
  EXPECT_EQ(c.At<uint32_t>(materials + 3 * 852 + 272), 0x8000u);
  EXPECT_EQ(c.At<uint32_t>(materials + 280), 0u);  // the texture pointer: 0 in the file
  c.Skip(4 * 852);
  // Fires, ambient, lights.
  EXPECT_EQ(c.Get<uint32_t>(), 1u);
  EXPECT_EQ(c.Get<uint32_t>(), 568u);
  c.Skip(568);
  EXPECT_EQ(c.Get<uint32_t>(), 0x00191919u);
  EXPECT_EQ(c.Get<uint32_t>(), 5u);
  EXPECT_EQ(c.Get<uint32_t>(), 548u);
  const size_t lights = c.pos;
  EXPECT_EQ(bytes[lights + 0], 1);
  EXPECT_EQ(bytes[lights + 68], 0xFF);
  EXPECT_EQ(c.At<int32_t>(lights + 80), -1);
  EXPECT_EQ(bytes[lights + 452], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[lights + 332]), 8), "\"omni01\"");
  EXPECT_EQ(bytes[lights + 548 + 2], 2);  // the spot
  EXPECT_EQ(bytes[lights + 4 * 548 + 68], 3);
  c.Skip(5 * 548);
  c.Skip(256);
  // Portals, mirrors, volumetric sources, static meshes.
  EXPECT_EQ(c.Get<uint32_t>(), 1u);
  EXPECT_EQ(c.Get<uint32_t>(), 92u);
  EXPECT_EQ(bytes[c.pos + 89], 0);
  c.Skip(92);
  EXPECT_EQ(c.Get<uint32_t>(), 0u);
  EXPECT_EQ(c.Get<uint32_t>(), 92u);
  EXPECT_EQ(c.Get<uint32_t>(), 0u);
  EXPECT_EQ(c.Get<uint32_t>(), 44u);
  EXPECT_EQ(c.Get<uint32_t>(), 1u);
  EXPECT_EQ(c.Get<uint32_t>(), 768u);
  const size_t mesh = c.pos;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[mesh])), "models\\static_crate.msh");
  EXPECT_EQ(bytes[mesh + 612], 1);
  EXPECT_EQ(c.At<int32_t>(mesh + 616), -1);
  EXPECT_EQ(c.At<uint32_t>(mesh + 680), 0u);  // pointer words: 0
  EXPECT_EQ(c.At<uint32_t>(mesh + 688), 0u);
  c.Skip(768);
  EXPECT_EQ(c.Get<uint32_t>(), 0u);  // no light colour streams
  EXPECT_EQ(c.pos, bytes.size());
  // The dynamic-object list, byte for byte.
  ASSERT_EQ(nak.size(), 8u + 356u);
  Cursor n{nak};
  EXPECT_EQ(n.Get<uint32_t>(), 1u);
  EXPECT_EQ(n.Get<uint32_t>(), 356u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&nak[8])), "models\\dynamic_door.msh");
  for (size_t i = 8 + 24; i < 8 + 292; ++i) ASSERT_EQ(nak[i], 0) << i;
  const float expectWorld[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 100, 0, 100, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(n.At<float>(8 + 292 + 4 * i), expectWorld[i], 1e-4f) << i;
  // Summary lines.
  for (const char* line : {"4-х угольников:2 \n3-х угольников:3\n", "Источников света:6 Ambient:191919\n",
                           "Динамических источников света:1 \n", "Источников дыма:1 \n", "Num Fires:1\n",
                           "Слитых карт:1\n", "All Lmaps:3 After compress:"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The reader loads it: three polygons (floor and wall quads, one triangle).
  ASSERT_TRUE(ReaderLoads(bytes));
  EXPECT_EQ(LevelMaps[0].polygonCount, 3u);
  EXPECT_EQ(LevelMaps[0].lightCount, 5u);
  EXPECT_EQ(MapPortalCount, 1u);
}

TEST_F(WrittenMap, AmbientOcclusionQuickMap) {
  CompileSettings settings;
  settings.BuildAmbientOcclusion = true;
  settings.QuickCalc = true;
  MemoryCompile c(asewriter::Write(asewriter::TinyScene()), settings);
  ASSERT_TRUE(c.ok) << c.error;
  Cursor cur{c.mapBytes};
  EXPECT_EQ(cur.Get<uint32_t>(), 0x300u);
  EXPECT_EQ(std::memcmp(&c.mapBytes[4], "Kravo AO Map\0\0\0\0", 16), 0);
  cur.Skip(16);
  SkipOctree(cur);
  EXPECT_EQ(cur.Get<uint32_t>(), 1u);
  cur.Skip(4);
  EXPECT_EQ(c.mapBytes[cur.pos], 0xFF);
  EXPECT_EQ(c.mapBytes[cur.pos + 512 * 512 - 1], 0xFF);
  EXPECT_TRUE(ReaderLoads(c.mapBytes));
  FreeLevelMapContents(LevelMaps[0]);
}

TEST_F(WrittenMap, OutputNamesReplaceTheLastExtension) {
  EXPECT_EQ(ReplaceExtension("maps/ase.v2/level1.ase", ".map"), "maps/ase.v2/level1.map");
  EXPECT_EQ(ReplaceExtension("level1.ase", ".txt"), "level1.txt");
  EXPECT_EQ(ReplaceExtension("dir.x/level1", ".mapnak"), "dir.x/level1.mapnak");
}

TEST(BakedLumels, ThreadsDoNotChangeTheMap) {
  // Two dynamic lights reach several polygons: their layers' blocks are made
  // in polygon order whatever thread baked the polygon.
  asewriter::Scene s = asewriter::TinyScene();
  asewriter::Light second = s.lights[4];
  second.name = "\"dynamic_04_100\"";
  second.position = {-100, 60, -50};
  s.lights.push_back(second);
  const std::string text = asewriter::Write(s);
  CompileSettings one, many;
  one.threads = 1;
  many.threads = 8;
  MemoryCompile a(text, one), b(text, many);
  ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
  EXPECT_GT(a.map.OutputLightmapBlockCount(), a.map.polygons.size() + 1);
  EXPECT_EQ(a.mapBytes, b.mapBytes);
}

// ---------------------------------------------------------------------------
// Static meshes
// ---------------------------------------------------------------------------

TEST(StaticMeshes, VerticesAreLitAndTheMeshShadowsTheFloor) {
  // A cube of half size 20 as a triangle list (36 vertices, face normals).
  ::ModelRecord r;
  std::snprintf(r.Name, sizeof r.Name, "%s", "models/static_box.msh");
  RegisterSceneModel("models/static_box.msh", r);
  const int model = LoadModel("models\\static_box.msh", 0, 0, 0);
  ASSERT_GE(model, 0);
  MapModelModelData* d = MakeMapModelData(model);
  ASSERT_NE(d, nullptr);
  d->vertexPositions.clear();
  d->vertexNormals.clear();
  const float h = 20;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = -1; side <= 1; side += 2) {
      // The face at coordinate side x h on the axis, as two triangles.
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
      const int order[6] = {0, 1, 2, 0, 2, 3};
      for (int k : order) {
        float p[3], n[3] = {0, 0, 0};
        p[axis] = side * h;
        p[u] = corners[k][0];
        p[v] = corners[k][1];
        n[axis] = float(side);
        d->vertexPositions.insert(d->vertexPositions.end(), p, p + 3);
        d->vertexNormals.insert(d->vertexNormals.end(), n, n + 3);
      }
    }
  d->vertexCount = 36;
  d->boneCount = 0;

  Light omni;
  omni.position = {0, 150, 0};
  omni.nearDist = 50;
  omni.farDist = 400;
  Scene s = FloorScene({omni}, false);
  s.objects.push_back(asewriter::Placed("static_box.msh", {0, 60, 0}));
  s.objects.back().rotation = asewriter::kUpright;
  MemoryCompile c(asewriter::Write(s));
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(c.map.meshes.size(), 1u);
  const MeshBake& m = c.map.meshes[0];
  ASSERT_EQ(m.model, model);
  ASSERT_EQ(m.colours.size(), 36u);
  // The top face (world +y, vertices 6..11 in the engine's axes after the
  // placement matrix) faces the lamp: lit well above the ambient; the
  // bottom face gets the ambient only.
  uint32_t brightest = 0, darkest = 0xFFFFFF;
  for (uint32_t col : m.colours) {
    brightest = std::max(brightest, col & 0xFF);
    darkest = std::min(darkest, col & 0xFF);
  }
  EXPECT_GT(brightest, 100u);
  EXPECT_EQ(darkest, uint32_t(0.1f * 255));
  // The floor right under the box lies in its shadow: ambient only.
  const auto& place = c.map.placements[0];
  const LightmapPage& page = c.map.pages.Pages()[size_t(place[0])];
  EXPECT_NEAR(page.texels[(size_t(place[2] + 11) * kPageSize + size_t(place[1] + 11)) * 3], 0.1f, 1e-5f);
  // The written record names the model and carries the 36 colours.
  ASSERT_TRUE(ReaderLoads(c.mapBytes));
  FreeLevelMapContents(LevelMaps[0]);
  ClearSceneModels();
}

// The tiny scene's map and object list, byte for byte (FNV-1a of the bytes):
// any change of the written bytes shows here. After a deliberate change of
// the format or the baking, the new values are the ones printed.
TEST(WrittenMapGolden, TinySceneBytes) {
  CompileSettings settings;
  settings.threads = 1;
  MemoryCompile c(asewriter::Write(asewriter::TinyScene()), settings);
  ASSERT_TRUE(c.ok) << c.error;
  auto fnv = [](const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
  };
  EXPECT_EQ(c.mapBytes.size(), 3154251u);
  EXPECT_EQ(fnv(c.mapBytes), 0x1be6fa7f822a380bull) << std::hex << fnv(c.mapBytes);
  EXPECT_EQ(fnv(c.nakBytes), 0x4b6c1a59537d5aa4ull) << std::hex << fnv(c.nakBytes);
}

// ---------------------------------------------------------------------------
// Layout sizes and the light term, edge cases
// ---------------------------------------------------------------------------

TEST(Layout, BlockSizesAndProjection) {
  struct Row {
    const char* what;
    float eu, ev;
    int quality;
    uint32_t flags;
    int width, height;
  } rows[] = {
      {"100 x 60 at normal quality", 100, 60, 0, 0, 6, 4},
      {"a line in its plane", 100, 0.0001f, 0, 0, 6, 4},
      {"quadrupled and clamped", 1000, 1000, 0, 0x4, 194, 194},
      {"smallest map", 1000, 1000, 0, 0x8, 4, 4},
      {"no lighting", 1000, 1000, 0, 0x200, 4, 4},
      {"halved", 400, 400, 0, 0x2, 12, 12},
      {"high quality", 100, 100, 1, 0, 12, 12},
      {"low quality", 300, 300, 2, 0, 12, 12},
      {"divided by eight", 2000, 2000, 0, 0x10000, 14, 14},
  };
  for (const Row& r : rows) {
    uint8_t w, h;
    LightmapBlockSize(r.eu, r.ev, r.quality, r.flags, w, h);
    EXPECT_EQ(int(w), r.width) << r.what;
    EXPECT_EQ(int(h), r.height) << r.what;
  }
  const float up[3] = {0, 1, 0}, tie[3] = {0.5f, 0.5f, 0}, side[3] = {1, 0, 0.2f}, front[3] = {0.1f, 0, -1};
  EXPECT_EQ(ProjectionAxisOf(up), 2);
  EXPECT_EQ(ProjectionAxisOf(tie), 2);  // y wins a tie
  EXPECT_EQ(ProjectionAxisOf(side), 4);
  EXPECT_EQ(ProjectionAxisOf(front), 1);
}

TEST(Layout, GridSizes) {
  int n[3];
  const float small[3] = {10000, 5000, 10000};
  OccluderGridSize(small, 32767, n);
  EXPECT_EQ((std::array<int, 3>{n[0], n[1], n[2]}), (std::array<int, 3>{5, 5, 5}));
  const float wide[3] = {50000, 4000, 50000};
  OccluderGridSize(wide, 20000, n);
  EXPECT_EQ((std::array<int, 3>{n[0], n[1], n[2]}), (std::array<int, 3>{25, 5, 25}));
  const float dense[3] = {10000, 2000, 10000};
  OccluderGridSize(dense, 3 * 16384, n);  // three times finer
  EXPECT_EQ((std::array<int, 3>{n[0], n[1], n[2]}), (std::array<int, 3>{15, 6, 15}));
  const float big[3] = {40000, 3000, 40000};
  OctreeGridSize(big, n);
  EXPECT_EQ((std::array<int, 3>{n[0], n[1], n[2]}), (std::array<int, 3>{32, 10, 32}));
  OctreeGridSize(small, n);
  EXPECT_EQ((std::array<int, 3>{n[0], n[1], n[2]}), (std::array<int, 3>{10, 10, 10}));
}

TEST(LightTerm, FallOffConesAndSides) {
  LevelLight omni;
  omni.used = 1;
  omni.colour[0] = omni.colour[1] = omni.colour[2] = 1;
  omni.intensity = 1;
  omni.attenuation = 1;
  omni.nearDist = 50;
  omni.farDist = 150;
  omni.position[1] = 100;
  const float up[3] = {0, 1, 0}, down[3] = {0, -1, 0};
  auto term = [&](const LevelLight& l, std::array<float, 3> p, const float* n, bool twoSided = false,
                  const ToonRamp* toon = nullptr) {
    float out[3] = {-1, -1, -1};
    return LightTermAt(l, p.data(), n, twoSided, toon, out) ? out[0] : 0.0f;
  };
  EXPECT_FLOAT_EQ(term(omni, {0, 0, 0}, up), 0.5f);          // a = 1 - 50 / 100
  EXPECT_FLOAT_EQ(term(omni, {0, 60, 0}, up), 1.0f);         // nearer than near
  EXPECT_FLOAT_EQ(term(omni, {0, -50, 0}, up), 0.0f);        // exactly at far: a = 0
  EXPECT_FLOAT_EQ(term(omni, {0, -51, 0}, up), 0.0f);        // beyond far
  EXPECT_FLOAT_EQ(term(omni, {0, 0, 0}, down), 0.0f);        // back-facing, one-sided
  EXPECT_FLOAT_EQ(term(omni, {0, 0, 0}, down, true), 0.5f);  // two-sided
  LevelLight same = omni;
  same.farDist = same.nearDist = 100;
  EXPECT_FLOAT_EQ(term(same, {0, 1, 0}, up), 1.0f);   // nearer than near = far
  EXPECT_FLOAT_EQ(term(same, {0, 0, 0}, up), 0.0f);   // at that distance: a = 0
  // Toon: c = 1 reads the last step, c just above 0 the first.
  LevelLight bright = omni;
  bright.attenuation = 0;
  const ToonRamp linear = LinearToonRamp();
  EXPECT_FLOAT_EQ(term(bright, {0, 0, 0}, up, false, &linear), 1.0f);
  const float grazing[3] = {0.9999f, 0.01f, 0};
  EXPECT_FLOAT_EQ(term(bright, {0, 0, 0}, grazing, false, &linear), 0.0f);
  // Spot: equal cones keep a inside; outside the outer cone nothing; behind its plane nothing.
  LevelLight spot = bright;
  spot.type = 2;
  spot.direction[1] = 1;
  spot.plane[1] = 1;
  spot.plane[3] = -100;
  spot.hotspot = spot.falloff = std::cos(30.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(term(spot, {0, 0, 0}, up), 1.0f);
  EXPECT_FLOAT_EQ(term(spot, {100, 0, 0}, up), 0.0f);   // 45 degrees off the axis
  EXPECT_FLOAT_EQ(term(spot, {0, 150, 0}, down), 0.0f);  // above the light
}

// With toon shading the cosine c of a sample is replaced by entry
// trunc(c x 63) of the ramp, whatever the ramp's shape: a zigzag ramp (each
// entry far from its neighbours) shows a wrong index at once. A back-facing
// sample stays dark although the ramp's first entry is not 0.
TEST(LightTerm, ToonRampEntryOfTheCosine) {
  ToonRamp zigzag;
  for (size_t k = 0; k < zigzag.size(); ++k) zigzag[k] = k % 2 ? 0.2f + float(k) / 252.0f : 1.0f - float(k) / 126.0f;
  LevelLight lamp;
  lamp.used = 1;
  lamp.colour[0] = lamp.colour[1] = lamp.colour[2] = 1;
  lamp.intensity = 2;
  lamp.position[1] = 100;
  const float P[3] = {0, 0, 0};
  struct Case {
    float c;  // cosine between the normal and the direction to the lamp
    bool twoSided;
    int entry;  // -1: no light
  } cases[] = {
      {1.0f, false, 63}, {0.5f, false, 31}, {0.3f, false, 18}, {0.01f, false, 0},
      {-0.5f, false, -1}, {-0.5f, true, 31},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c);
    const float n[3] = {std::sqrt(1 - k.c * k.c), k.c, 0};
    float out[3] = {-1, -1, -1};
    const bool lit = LightTermAt(lamp, P, n, k.twoSided, &zigzag, out);
    ASSERT_EQ(lit, k.entry >= 0);
    if (!lit) continue;
    for (float channel : out) EXPECT_FLOAT_EQ(channel, 2 * zigzag[size_t(k.entry)]);
  }
}

TEST(BakedLumels, WallOnASharedEdgeShadowsTheFloorBehindIt) {
  // Two floor squares meeting at x = 0 and a wall standing on their shared
  // edge; the lamp on the -x side. The wall (at a right angle to the floor)
  // shadows the +x square; the coplanar neighbour shadows nothing.
  Scene s;
  s.ambient = {0, 0, 0};
  s.materials.push_back({"floor", "textures\\floor.bmp"});
  s.materials.push_back({"wall", "textures\\wall.bmp"});
  s.objects.push_back(Quad("left", {-200, 0, -100}, {0, 0, -100}, {0, 0, 100}, {-200, 0, 100}));
  s.objects.push_back(Quad("right", {0, 0, -100}, {200, 0, -100}, {200, 0, 100}, {0, 0, 100}));
  s.objects.push_back(Quad("wall", {0, 0, -100}, {0, 0, 100}, {0, 100, 100}, {0, 100, -100}, 1));
  Light lamp;
  lamp.position = {-100, 100, 0};
  lamp.attenuation = false;
  s.lights = {lamp};
  MemoryCompile c(asewriter::Write(s));
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(c.map.polygons.size(), 3u);
  auto centre = [&](int polygon) {
    const auto& place = c.map.placements[size_t(polygon)];
    const LightmapPage& page = c.map.pages.Pages()[size_t(place[0])];
    const int w = 12;  // 200 units at normal quality: 10 + 2
    return page.texels[(size_t(place[2] + w / 2) * kPageSize + size_t(place[1] + w / 2)) * 3];
  };
  EXPECT_GT(centre(0), 0.3f);         // the lamp's side
  EXPECT_FLOAT_EQ(centre(1), 0.0f);   // behind the wall
}

TEST(WrittenMapLimits, MoreMaterialPagePairsThanTheReaderHoldsStopTheCompile) {
  // Five materials of 256 textured submaterials each; triangle i uses
  // submaterial i % 256 of material i / 256, so n triangles need n pairs.
  auto scene = [](int triangles) {
    Scene s;
    for (int m = 0; m < 5; ++m) {
      asewriter::Material multi;
      multi.name = "multi" + std::to_string(m);
      for (int sub = 0; sub < 256; ++sub)
        multi.subs.emplace_back("s" + std::to_string(sub),
                                "textures\\t" + std::to_string(m) + "_" + std::to_string(sub) + ".bmp");
      s.materials.push_back(multi);
    }
    asewriter::Object o;
    o.name = "\"tiles\"";
    for (int i = 0; i < triangles; ++i) {
      const int first = int(o.vertices.size());
      const float x = float(i % 40) * 20, z = float(i / 40) * 20;
      o.vertices.push_back({x, 0, z});
      o.vertices.push_back({x + 10, 0, z});
      o.vertices.push_back({x + 10, 0, z + 10});
      o.faces.push_back({first, first + 1, first + 2, i / 256, i % 256});
    }
    s.objects.push_back(o);
    return asewriter::Write(s);
  };
  MemoryCompile fits(scene(1000));
  EXPECT_TRUE(fits.ok) << fits.error;
  EXPECT_TRUE(ReaderLoads(fits.mapBytes));
  FreeLevelMapContents(LevelMaps[0]);
  MemoryCompile tooMany(scene(1100));
  EXPECT_FALSE(tooMany.ok);
  EXPECT_NE(tooMany.error.find("1100 pairs of material and light-map page"), std::string::npos) << tooMany.error;
}

namespace {

// Light through an alpha-tested or blended pane: the texel under the
// segment's crossing decides (alpha adds to the opacity, halved below 0.75;
// the colour to the tint); a pane whose texture is missing counts a quarter.
// Two floor squares under a pane at y = 100, the lamp above its middle: the
// left square's centre sees the lamp through the pane's left half (u 0.25),
// the right one's through its right half (u 0.75).
TEST(BakedLumels, AlphaPanesShadowByTheirTexels) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  SetEngineDevice(null.device, null.params);
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  auto pane = [](uint32_t left, uint32_t right) {
    std::vector<uint32_t> texels(64);
    for (int i = 0; i < 64; ++i) texels[size_t(i)] = i % 8 < 4 ? left : right;
    return texfiles::DdsHeader(texfiles::Argb(8, 8)) + texfiles::ArgbBytes(texels);
  };
  auto compile = [](bool withPane, const char* paneTexture) {
    Scene s;
    s.ambient = {0, 0, 0};
    s.materials.push_back({"floor", "textures\\floor.bmp"});
    asewriter::Material glass("pane", paneTexture);
    glass.opacity = true;
    s.materials.push_back(glass);
    s.objects.push_back(Quad("left", {-200, 0, -100}, {0, 0, -100}, {0, 0, 100}, {-200, 0, 100}));
    s.objects.push_back(Quad("right", {0, 0, -100}, {200, 0, -100}, {200, 0, 100}, {0, 0, 100}));
    if (withPane) s.objects.push_back(Quad("pane", {-100, 100, -100}, {100, 100, -100}, {100, 100, 100}, {-100, 100, 100}, 1));
    Light lamp;
    lamp.position = {0, 200, 0};
    lamp.attenuation = false;
    s.lights = {lamp};
    auto c = std::make_unique<MemoryCompile>(asewriter::Write(s));
    return c;
  };
  auto centre = [](MemoryCompile& c, int polygon) {
    const auto& place = c.map.placements[size_t(polygon)];
    const LightmapPage& page = c.map.pages.Pages()[size_t(place[0])];
    const int w = 12;  // 200 units at normal quality: 10 + 2
    return page.texels[(size_t(place[2] + w / 2) * kPageSize + size_t(place[1] + w / 2)) * 3];
  };
  const auto open = compile(false, "textures\\none.tga");
  ASSERT_TRUE(open->ok) << open->error;
  const float lit[2] = {centre(*open, 0), centre(*open, 1)};
  ASSERT_GT(lit[0], 0.3f);
  ASSERT_TRUE(dir.Write("textures/hole.dds", pane(0x00FFFFFFu, 0xFFFFFFFFu)));
  ASSERT_TRUE(dir.Write("textures/smoke.dds", pane(0x80000000u, 0x80000000u)));
  const float kSmoke = (1.0f - 128.0f / 255.0f * 0.5f) * (1.0f - 128.0f / 255.0f * 0.5f);
  struct Case {
    const char* texture;
    uint8_t blend;  // the opacity map's class
    float left, right;  // parts of the open light
  } cases[] = {
      {"textures\\hole.tga", 255, 1.0f, 0.0f},        // a hole and an opaque half
      {"textures\\smoke.tga", 4, kSmoke, kSmoke},     // alpha 128 everywhere, black
      {"textures\\missing.tga", 255, 0.75f, 0.75f},  // no texture: a quarter each
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.texture);
    const auto c = compile(true, k.texture);
    ASSERT_TRUE(c->ok) << c->error;
    ASSERT_EQ(c->scene.slots.size(), 2u);
    EXPECT_EQ(c->scene.slots[1].blend, k.blend);
    EXPECT_NEAR(centre(*c, 0), lit[0] * k.left, 2e-3f);
    EXPECT_NEAR(centre(*c, 1), lit[1] * k.right, 2e-3f);
  }
  RenderDevice.device = nullptr;
}

}  // namespace

namespace {

// A floor of 400 x 400 units under a lamp 150 units above its middle, no
// ambient: each lumel holds the toon ramp's entry of its sample's cosine.
void CheckToonFloor(const ToonRamp& ramp, const char* what) {
  SCOPED_TRACE(what);
  Scene s;
  s.ambient = {0, 0, 0};
  s.materials.push_back({"floor", "textures\\floor.bmp"});
  s.objects.push_back(Quad("floor", {-200, 0, -200}, {200, 0, -200}, {200, 0, 200}, {-200, 0, 200}));
  Light lamp;
  lamp.position = {0, 150, 0};
  lamp.attenuation = false;
  s.lights = {lamp};
  CompileSettings settings;
  settings.ToonShading = true;
  MemoryCompile c(asewriter::Write(s), settings);
  ASSERT_TRUE(c.ok) << c.error;
  const bool fellBack = ramp == LinearToonRamp();
  EXPECT_EQ(c.log.Text().find(kToonRampFile) != std::string::npos, fellBack);
  const auto& place = c.map.placements[0];
  ASSERT_GE(place[0], 0);
  const LightmapPage& page = c.map.pages.Pages()[size_t(place[0])];
  const mapc::MapPolygon& floor = c.map.polygons[0];
  const int w = 22;
  int checked = 0;
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < w; ++j) {
      const float s0 = (float(i) - 0.5f) / float(w - 2), t0 = (float(j) - 0.5f) / float(w - 2);
      const float x = floor.LightmapRect[0] + s0 * (floor.LightmapRect[2] - floor.LightmapRect[0]);
      const float z = floor.LightmapRect[1] + t0 * (floor.LightmapRect[3] - floor.LightmapRect[1]);
      const float cosine = 150.0f / std::sqrt(x * x + 150.0f * 150.0f + z * z);
      // Samples whose cosine lies on a step of the ramp could round either way.
      if (std::fabs(cosine * 63 - std::round(cosine * 63)) < 1e-3f) continue;
      const float expect = ramp[size_t(cosine * 63)];
      const float* texel = &page.texels[(size_t(place[2] + j) * kPageSize + size_t(place[1] + i)) * 3];
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(texel[ch], expect, 1e-5f) << i << "," << j;
      checked++;
    }
  EXPECT_GT(checked, w * w / 2);
}

}  // namespace

// The toon ramp comes from textures/64shade.bmp: the blue byte of each of
// the first 64 texels of its first row / 255. A ramp that falls as the
// cosine grows (its red bytes and second row say otherwise) lights the floor
// by its own shape. A missing file, one that is no picture, one narrower
// than 64 texels and a compile without a device are each named in the log,
// and the linear ramp of 64 steps stands in.
TEST(ToonRamp, ReadFromTheShadeFileOrLinearWithALogLine) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  SetEngineDevice(null.device, null.params);
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  ToonRamp falling;
  std::vector<uint8_t> rgb(64 * 2 * 3, 0);
  for (int k = 0; k < 64; ++k) {
    const int blue = 255 - k * k * 255 / (63 * 63);
    falling[size_t(k)] = float(blue) / 255.0f;
    rgb[size_t(k) * 3] = uint8_t(k * 4);      // red
    rgb[size_t(k) * 3 + 2] = uint8_t(blue);  // blue
    rgb[size_t(64 + k) * 3 + 2] = 7;         // the second row
  }
  const std::string narrow = texfiles::PictureFile(texfiles::Kind::Bmp, 32, 1, 3, std::vector<uint8_t>(32 * 3, 200));
  struct Case {
    const char* what;
    std::string file;  // empty: no file
    bool read;
  } cases[] = {
      {"falling ramp", texfiles::PictureFile(texfiles::Kind::Bmp, 64, 2, 3, rgb), true},
      {"no file", "", false},
      {"not a picture", "BM this is no picture", false},
      {"32 texels wide", narrow, false},
  };
  for (const Case& k : cases) {
    std::remove(kToonRampFile);
    if (!k.file.empty()) ASSERT_TRUE(dir.Write(kToonRampFile, k.file));
    CheckToonFloor(k.read ? falling : LinearToonRamp(), k.what);
  }
  ASSERT_TRUE(dir.Write(kToonRampFile, cases[0].file));
  RenderDevice.device = nullptr;
  CheckToonFloor(LinearToonRamp(), "no device");
}
