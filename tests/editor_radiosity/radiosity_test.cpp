// The radiosity stage: grid sizes and sampling order, the filter, the
// light-map writes and their page bounds, the colour rules, the sample
// view's camera and reduction, the bake pass's polygon choices, and whole
// runs on an offscreen device over a compiled closed box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "AseWriter.h"
#include "GameDir.h"
#include "GlTestDevice.h"
#include "../../tools/MeshWriter.h"
#include "../editor_compiler/compiler_util.h"
#include "editor/BakeScene.h"
#include "editor/Radiosity.h"
#include "editor/RadiositySampleGrid.h"
#include "editor/RadiositySampleView.h"
#include "world/LevelMapFile.h"

using namespace rad;
namespace fs = std::filesystem;

namespace {

// A node holding one polygon with the given corners (light-map coordinates
// in uv[2..3]), its plane from the first three corners.
MapNode OnePolygonNode(const std::vector<std::array<float, 5>>& corners, uint32_t flags, D3DXVECTOR3 normal) {
  MapNode node;
  for (const auto& c : corners) {
    MapVertex v{};
    v.position[0] = c[0], v.position[1] = c[1], v.position[2] = c[2];
    v.uv[2] = c[3], v.uv[3] = c[4];
    node.vertices.push_back(v);
  }
  MapPolygon p;
  p.flags = flags | (corners.size() == 4 ? kPolyQuad : 0);
  D3DXVec3Normalize(&p.normal, &normal);
  D3DXVECTOR3 v0(corners[0][0], corners[0][1], corners[0][2]);
  p.planeD = -D3DXVec3Dot(&p.normal, &v0);
  node.polygons.push_back(p);
  node.polygonCount = 1;
  node.vertexCount = uint32_t(corners.size());
  return node;
}

// A floor square of side `side` at y = 0 (axis 2: s = x, t = z).
MapNode FloorSquare(float side, uint32_t flags = 0) {
  return OnePolygonNode({{0, 0, 0, 0.1f, 0.1f}, {side, 0, 0, 0.2f, 0.1f}, {side, 0, side, 0.2f, 0.2f},
                         {0, 0, side, 0.1f, 0.2f}},
                        flags, D3DXVECTOR3(0, 1, 0));
}

}  // namespace

TEST(RadiosityGrid, SizesFollowExtentQualityAndFlags) {
  struct Row {
    const char* what;
    float side;
    uint32_t flags;
    int quality;
    uint32_t W, H;
  } rows[] = {
      {"400 units at normal quality: 20 lumels", 400, 0, 0, 22, 22},
      {"400 units at high quality: 40 lumels", 400, 0, 1, 42, 42},
      {"400 units at low quality: 13 -> 12", 400, 0, 2, 14, 14},
      {"400 units at the lowest quality", 400, 0, 3, 12, 12},
      {"a quality beyond the list counts as normal", 400, 0, 7, 22, 22},
      {"flag 0x4 quadruples before the limit", 400, 0x4, 0, 82, 82},
      {"flag 0x4 on a huge polygon stops at 192", 4000, 0x4, 0, 194, 194},
      {"flag 0x2 halves", 400, 0x2, 0, 12, 12},
      {"flag 0x8 gives the smallest grid", 4000, 0x8, 0, 4, 4},
      {"flag 0x200 gives the smallest grid", 4000, 0x200, 0, 4, 4},
      {"a degenerate polygon gets four cells a side", 0, 0, 0, 4, 4},
      {"a polygon wider than any grid is limited", 1e30f, 0, 0, 194, 194},
      {"a polygon whose corners are not numbers gets the smallest", std::nanf(""), 0, 0, 4, 4},
  };
  for (const Row& r : rows) {
    const MapNode node = FloorSquare(r.side, r.flags);
    LightmapFrame frame;
    FrameProblems problems;
    const uint32_t n = PrepareLightmapFrame(node, node.polygons[0], 2, r.quality, 0, 0, frame, &problems, nullptr);
    EXPECT_EQ(frame.width, r.W) << r.what;
    EXPECT_EQ(frame.height, r.H) << r.what;
    EXPECT_EQ(n, r.W * r.H) << r.what;
    EXPECT_FALSE(problems.wrongAxis || problems.missingCoordinate) << r.what;
  }
}

TEST(RadiosityGrid, OriginTakesTheCoordinatesOfTheLowestCornersAndProblemsAreLogged) {
  // Corners listed from the far one: the origin is the light-map (u, v) of
  // the corner with the smallest s and of the one with the smallest t.
  MapNode node = OnePolygonNode({{100, 0, 100, 0.5f, 0.6f}, {0, 0, 100, 0.3f, 0.6f}, {0, 0, 0, 0.3f, 0.4f},
                                 {100, 0, 0, 0.5f, 0.4f}},
                                0, D3DXVECTOR3(0, 1, 0));
  LightmapFrame frame;
  std::vector<std::string> lines;
  auto log = [&](const char* l) { lines.push_back(l); };
  PrepareLightmapFrame(node, node.polygons[0], 2, 0, 3, 7, frame, nullptr, log);
  EXPECT_FLOAT_EQ(frame.origin[0], 0.3f);
  EXPECT_FLOAT_EQ(frame.origin[1], 0.4f);
  EXPECT_EQ(frame.rect[0], 0);
  EXPECT_EQ(frame.rect[2], 100);
  EXPECT_TRUE(lines.empty());

  // A wrong axis: one line per corner; a missing coordinate: one line.
  FrameProblems problems;
  PrepareLightmapFrame(node, node.polygons[0], 3, 0, 3, 7, frame, &problems, log);
  EXPECT_TRUE(problems.wrongAxis);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "wrong pplane index:3 poly:7\n");
  lines.clear();
  uint32_t missing = kMissingLightMapCoordinate;
  std::memcpy(&node.vertices[0].uv[2], &missing, 4);
  problems = FrameProblems();
  PrepareLightmapFrame(node, node.polygons[0], 2, 0, 3, 7, frame, &problems, log);
  EXPECT_TRUE(problems.missingCoordinate);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "wrong tu/tv index:3 poly:7\n");
}

TEST(RadiosityGrid, ColourRatio) {
  struct Row {
    float a, b, ratio;
  } rows[] = {{0, 0, 1}, {0, 0.5f, 0}, {0.5f, 0, 0}, {0.2f, 0.8f, 0.25f}, {0.8f, 0.2f, 0.25f}, {0.3f, 0.3f, 1}};
  for (const Row& r : rows) EXPECT_FLOAT_EQ(ColourRatio(r.a, r.b), r.ratio) << r.a << " " << r.b;
}

TEST(RadiosityGrid, SmallestGridRendersEvenCellsLastRowAndColumnAndInterpolatesTheRest) {
  const MapNode node = FloorSquare(10, 0x8);
  LightmapFrame frame;
  PrepareLightmapFrame(node, node.polygons[0], 2, 0, 0, 0, frame, nullptr, nullptr);
  ASSERT_EQ(frame.width, 4u);

  // A uniform sampler: only the fixed cells are rendered, every sample
  // point lies on the polygon's plane and looks along its normal.
  std::set<std::pair<int, int>> rendered;
  SampleGrid grid;
  auto uniform = [&](const D3DXVECTOR3& P, const D3DXVECTOR3& N, float out[3]) {
    EXPECT_NEAR(P.y, 0.0f, 1e-4f);
    EXPECT_EQ(N, D3DXVECTOR3(0, 1, 0));
    rendered.insert({int(P.x / 2.5f), int(P.z / 2.5f)});
    out[0] = 0.5f, out[1] = 0.25f, out[2] = 0.125f;
  };
  ASSERT_TRUE(SamplePolygonGrid(node, node.polygons[0], frame, uniform, grid));
  const std::set<std::pair<int, int>> fixed = {{0, 0}, {0, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 1}, {3, 2},
                                               {3, 3}, {0, 3}, {1, 3}, {2, 3}};
  EXPECT_EQ(rendered, fixed);
  for (uint32_t j = 0; j < 4; ++j)
    for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(grid.Cell(i, j)[1], 0.25f) << i << "," << j;

  // A dark cell next to a lit one (ratio 0) forces the render of the cell
  // between them; black beside black is interpolated.
  rendered.clear();
  auto dark = [&](const D3DXVECTOR3& P, const D3DXVECTOR3&, float out[3]) {
    const int i = int(P.x / 2.5f);
    rendered.insert({i, int(P.z / 2.5f)});
    out[0] = out[1] = out[2] = i >= 2 ? 1.0f : 0.0f;
  };
  SamplePolygonGrid(node, node.polygons[0], frame, dark, grid);
  EXPECT_TRUE(rendered.count({1, 0}));   // between (0,0) dark and (2,0) lit
  EXPECT_FALSE(rendered.count({0, 1}));  // between two dark cells
  EXPECT_EQ(grid.Cell(0, 1)[0], 0.0f);
}

TEST(RadiosityGrid, FilterAveragesNineCellsWithClampedEdges) {
  SampleGrid in;
  in.width = in.height = 4;
  in.cells.assign(4 * 4 * 3, 0.0f);
  in.Cell(1, 1)[2] = 9.0f;
  SampleGrid out;
  FilterGrid(in, out);
  EXPECT_NEAR(out.Cell(0, 0)[2], 1.0f, 1e-5f);  // the corner sees the spike once
  EXPECT_NEAR(out.Cell(2, 2)[2], 1.0f, 1e-5f);
  EXPECT_NEAR(out.Cell(3, 3)[2], 0.0f, 1e-6f);
  // A uniform grid stays uniform, edges included.
  for (float& c : in.cells) c = 0.5f;
  FilterGrid(in, out);
  for (float c : out.cells) EXPECT_NEAR(c, 0.5f, 1e-5f);
}

TEST(RadiosityWrite, OriginTexels) {
  struct Row {
    float origin;
    int32_t texel;
    bool outOfRange;
  } rows[] = {{0.0f, 0, false},   {0.5f, 255, false}, {1.0f, 511, false},
              {1.5f, 511, true},  {-0.2f, 0, false},  {std::nanf(""), 511, true}};
  for (const Row& r : rows) {
    bool out = false;
    EXPECT_EQ(GridOriginTexel(r.origin, 512, out), r.texel) << r.origin;
    EXPECT_EQ(out, r.outOfRange) << r.origin;
  }
}

TEST(RadiosityWrite, GridWritesStayInsideThePage) {
  FloatPage page;
  page.side = 8;
  page.texels.assign(8 * 8 * 3, 0.5f);
  page.texels.reserve(page.texels.size());
  SampleGrid grid;
  grid.width = grid.height = 4;
  grid.cells.assign(4 * 4 * 3, 0.25f);
  // Starting two texels before the last column and row: only 2 x 2 fit.
  EXPECT_EQ(WriteGridToPage(grid, 6, 6, false, page), 4u);
  EXPECT_FLOAT_EQ(page.texels[(7 * 8 + 7) * 3], 0.75f);
  EXPECT_FLOAT_EQ(page.texels[(5 * 8 + 7) * 3], 0.5f);
  // Occlusion passes multiply; colour passes add and stop at 1.
  EXPECT_EQ(WriteGridToPage(grid, 0, 0, true, page), 16u);
  EXPECT_FLOAT_EQ(page.texels[0], 0.125f);
  grid.cells.assign(grid.cells.size(), 0.9f);
  WriteGridToPage(grid, 0, 0, false, page);
  EXPECT_FLOAT_EQ(page.texels[0], 1.0f);
  // A grid wholly outside writes nothing.
  EXPECT_EQ(WriteGridToPage(grid, 8, 0, false, page), 0u);
  EXPECT_EQ(WriteGridToPage(grid, -4, 0, false, page), 0u);
}

TEST(RadiosityColours, StaticMeshRules) {
  EXPECT_EQ(OccludeStoredColour(0x00FF8040, 1.0f), 0x00FF8040u);
  EXPECT_EQ(OccludeStoredColour(0x00FF8040, 0.5f), 0x007F4020u);
  EXPECT_EQ(OccludeStoredColour(0x00FF8040, 0.0f), 0u);
  EXPECT_EQ(AddStoredColour(0x00F01010, 0x00202020), 0x00FF3030u);
  EXPECT_EQ(AddStoredColour(0x00000000, 0x00123456), 0x00123456u);
  EXPECT_EQ(StoredColourWithAlpha(0xAAFFFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(StoredColourWithAlpha(0x00640000), 0x1B640000u);  // 0.27 * 100 = 27
}

TEST(RadiosityRun, PassSettingsBelowOneRunOnePass) {
  EXPECT_EQ(RadiosityPassCount(0), 1);
  EXPECT_EQ(RadiosityPassCount(-5), 1);
  EXPECT_EQ(RadiosityPassCount(3), 3);
  EXPECT_EQ(RadiosityMapPath("/games/x/maps/level.txt"), "/games/x/maps/level.map");
}

TEST(RadiosityView, CameraUpVectors) {
  struct Row {
    D3DXVECTOR3 normal, up;
  } rows[] = {
      {{0, 1, 0}, {0, 0, -1}},
      {{0, -1, 0}, {0, 0, 1}},
      {{0.006f, 0.99998f, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 1, 0}},
  };
  for (const Row& r : rows) {
    D3DXMATRIX view;
    D3DXVECTOR3 up;
    SampleCamera(D3DXVECTOR3(5, 6, 7), r.normal, view, up);
    EXPECT_TRUE(up == r.up) << up.x << " " << up.y << " " << up.z << " for " << r.normal.x << " " << r.normal.y << " " << r.normal.z;
    // The view looks along the normal: a point ahead is in front (z > 0).
    D3DXVECTOR3 n, ahead, v;
    D3DXVec3Normalize(&n, &r.normal);
    ahead = D3DXVECTOR3(5, 6, 7) + n * 10.0f;
    D3DXVec3TransformCoord(&v, &ahead, &view);
    EXPECT_NEAR(v.z, 10.0f, 1e-3f);
  }
}

TEST(RadiosityView, Reduction) {
  std::vector<uint8_t> image(64 * 64 * 4 + 64 * 8, 0);
  const int pitch = 64 * 4 + 8;  // rows with padding
  auto fill = [&](uint8_t b, uint8_t g, uint8_t r) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        uint8_t* p = &image[size_t(y) * pitch + x * 4];
        p[0] = b, p[1] = g, p[2] = r, p[3] = 0;
      }
  };
  float out[3];
  fill(255, 255, 255);
  EXPECT_EQ(ReduceRadiosityImage(image.data(), pitch, true, out), 0x00FFFFFFu);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  // A colour-pass view of an open sky of one colour gives about 0.39 of it.
  fill(0, 100, 200);
  const uint32_t c = ReduceRadiosityImage(image.data(), pitch, false, out);
  EXPECT_NEAR(out[2], 0.39f * 200 / 255, 0.01f);
  EXPECT_NEAR(out[1], 0.39f * 100 / 255, 0.01f);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_NEAR(double((c >> 16) & 0xFF), 0.39 * 200, 1.5);
}

TEST(BakePass, PolygonColoursAndCoplanarNeighbours) {
  const D3DXVECTOR3 above(5, 10, 5), below(5, -10, 5);
  MapNode floor = FloorSquare(10);
  const MapPolygon& p = floor.polygons[0];
  struct Row {
    const char* what;
    uint32_t flags;
    uint8_t cull;
    D3DXVECTOR3 camera;
    bool occlusion;
    bool drawn;
    uint32_t colour;
  } rows[] = {
      {"one-sided from the front", 0, 0x80, above, false, true, 0xFFFFFFFF},
      {"one-sided from behind, colour pass", 0, 0x80, below, false, true, 0xFF000000},
      {"one-sided from behind, occlusion pass", 0, 0x80, below, true, true, 0xFFFFFFFF},
      {"one-sided from behind with flag 0x80", 0x80, 0x80, below, false, false, 0},
      {"two-sided from behind stays white", 0, 0, below, false, true, 0xFFFFFFFF},
      {"flag 0x2000 is never drawn", 0x2000, 0, above, false, false, 0},
  };
  for (const Row& r : rows) {
    MapPolygon q = p;
    q.flags |= r.flags;
    uint32_t colour = 0;
    EXPECT_EQ(BakePolygonColour(q, r.cull, r.camera, r.occlusion, colour), r.drawn) << r.what;
    if (r.drawn) EXPECT_EQ(colour, r.colour) << r.what;
  }
  // Neighbours of the floor square: sharing an edge in the same plane, one
  // corner only, and an edge at a right angle.
  const MapNode edge = OnePolygonNode({{10, 0, 0, 0, 0}, {20, 0, 0, 0, 0}, {10, 0, 10, 0, 0}}, 0, {0, 1, 0});
  const MapNode corner = OnePolygonNode({{10, 0, 10, 0, 0}, {20, 0, 10, 0, 0}, {20, 0, 20, 0, 0}}, 0, {0, 1, 0});
  const MapNode wall = OnePolygonNode({{10, 0, 0, 0, 0}, {10, 0, 10, 0, 0}, {10, 10, 0, 0, 0}}, 0, {-1, 0, 0});
  EXPECT_TRUE(IsCoplanarNeighbour(edge, edge.polygons[0], floor, p));
  EXPECT_FALSE(IsCoplanarNeighbour(corner, corner.polygons[0], floor, p));
  EXPECT_FALSE(IsCoplanarNeighbour(wall, wall.polygons[0], floor, p));
}

// ---------------------------------------------------------------------------
// Whole runs on an offscreen device
// ---------------------------------------------------------------------------

namespace {

using asewriter::Vec3;

// A quad whose face normal points along `inward` (the compiler's winding).
asewriter::Object Face(const std::string& name, Vec3 a, Vec3 b, Vec3 c, Vec3 d, const Vec3& inward) {
  const Vec3 u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const Vec3 n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  // The floor quad of the compiler tests, (-x,-z) (x,-z) (x,z) (-x,z), faces up:
  // its cross product points down.
  if (n[0] * inward[0] + n[1] * inward[1] + n[2] * inward[2] > 0) std::swap(b, d);
  return asewriter::Quad(name, a, b, c, d);
}

// A closed box of side 200 (y from 0 to 200) with inward faces.
asewriter::Scene ClosedBoxScene() {
  asewriter::Scene s;
  s.ambient = {0, 0, 0};
  s.materials.push_back({"box", ""});
  const float h = 100;
  s.objects.push_back(Face("floor", {-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}, {0, 1, 0}));
  s.objects.push_back(Face("ceiling", {-h, 2 * h, -h}, {h, 2 * h, -h}, {h, 2 * h, h}, {-h, 2 * h, h}, {0, -1, 0}));
  s.objects.push_back(Face("north", {-h, 0, h}, {h, 0, h}, {h, 2 * h, h}, {-h, 2 * h, h}, {0, 0, -1}));
  s.objects.push_back(Face("south", {-h, 0, -h}, {h, 0, -h}, {h, 2 * h, -h}, {-h, 2 * h, -h}, {0, 0, 1}));
  s.objects.push_back(Face("east", {h, 0, -h}, {h, 0, h}, {h, 2 * h, h}, {h, 2 * h, -h}, {-1, 0, 0}));
  s.objects.push_back(Face("west", {-h, 0, -h}, {-h, 0, h}, {-h, 2 * h, h}, {-h, 2 * h, -h}, {1, 0, 0}));
  return s;
}
std::string ClosedBox() { return asewriter::Write(ClosedBoxScene()); }

struct LoadedBox {
  std::vector<FloatPage> pages;
  uint32_t pagesAt = 0;
};

// Reads the map's light-map pages (after the reader has run on it).
bool ReadPages(const std::vector<uint8_t>& bytes, LoadedBox& box) {
  box.pagesAt = LightMapFilePosition;
  size_t at = box.pagesAt;
  box.pages.assign(LevelMaps[0].lightMapCount, FloatPage());
  for (FloatPage& page : box.pages) {
    if (at + 4 > bytes.size()) return false;
    std::memcpy(&page.side, &bytes[at], 2);
    at += 4;
    const size_t n = size_t(page.side) * page.side * 3;
    if (at + n * 4 > bytes.size()) return false;
    page.texels.resize(n);
    std::memcpy(page.texels.data(), &bytes[at], n * 4);
    at += n * 4;
  }
  return true;
}

// The texel of the page under a polygon corner, moved `inset` texels towards
// the polygon's light-map centre.
float TexelNearCorner(const LoadedBox& box, const MapNode& node, const MapPolygon& p, uint32_t corner, int inset) {
  const FloatPage& page = box.pages[p.lightMapPage];
  float cu = 0, cv = 0;
  for (uint32_t k = 0; k < p.VertexCount(); ++k) {
    cu += node.vertices[p.firstVertex + k].uv[2] / float(p.VertexCount());
    cv += node.vertices[p.firstVertex + k].uv[3] / float(p.VertexCount());
  }
  const float u = node.vertices[p.firstVertex + corner].uv[2], v = node.vertices[p.firstVertex + corner].uv[3];
  int x = int(u * page.side) + (cu > u ? inset : -inset);
  int y = int(v * page.side) + (cv > v ? inset : -inset);
  x = std::clamp(x, 0, int(page.side) - 1);
  y = std::clamp(y, 0, int(page.side) - 1);
  const float* t = &page.texels[(size_t(y) * page.side + size_t(x)) * 3];
  return t[2];  // red
}

class RadiosityBox : public CompilerFolder {
 protected:
  // Compiles the box, lights the ceiling's texels fully and darkens every
  // other texel, and writes the map. False when there is no GL here.
  void Prepare() {
    MemoryCompile c(ClosedBox());
    ASSERT_TRUE(c.ok) << c.error;
    bytes = c.mapBytes;
    ASSERT_TRUE(ReaderLoadsForTools());
    ASSERT_TRUE(ReadPages(bytes, box));
    ASSERT_FALSE(box.pages.empty());
    // Every texel dark, then the ceiling's light-map rectangle (with a margin
    // of two texels) fully lit.
    for (FloatPage& page : box.pages) page.texels.assign(page.texels.size(), 0.0f);
    bool ceilingFound = false;
    for (const MapNode& node : LevelMaps[0].nodes)
      for (const MapPolygon& p : node.polygons) {
        if (p.normal.y > -0.9f) continue;
        ceilingFound = true;
        FloatPage& page = box.pages[p.lightMapPage];
        float lo[2] = {1, 1}, hi[2] = {0, 0};
        for (uint32_t k = 0; k < p.VertexCount(); ++k)
          for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], node.vertices[p.firstVertex + k].uv[2 + a]);
            hi[a] = std::max(hi[a], node.vertices[p.firstVertex + k].uv[2 + a]);
          }
        for (int y = int(lo[1] * page.side) - 2; y <= int(hi[1] * page.side) + 2; ++y)
          for (int x = int(lo[0] * page.side) - 2; x <= int(hi[0] * page.side) + 2; ++x)
            if (x >= 0 && y >= 0 && x < page.side && y < page.side)
              for (int ch = 0; ch < 3; ++ch) page.texels[(size_t(y) * page.side + size_t(x)) * 3 + ch] = 1.0f;
      }
    ASSERT_TRUE(ceilingFound);
    size_t at = box.pagesAt;
    for (const FloatPage& page : box.pages) {
      at += 4;
      std::memcpy(&bytes[at], page.texels.data(), page.texels.size() * 4);
      at += page.texels.size() * 4;
    }
    path = (folder / "box.map").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    FreeLevelMapContents(LevelMaps[0]);
  }
  static bool ReaderLoadsForTools(const std::vector<uint8_t>& b) {
    MapSlotKind = 0;
    MapLoadDevice = nullptr;
    MapCompileMode = 1;  // the flag words as the compiler wrote them
    ResourceFile* file = ResourceFile::CreateFromMemory(b.data(), uint32_t(b.size()), "maps/box.map");
    const bool ok = ReadMapFile(LevelMaps[0], *file, kMapLoadEditorTools);
    MapCompileMode = 0;
    ResourceManager::Close(file);
    return ok;
  }
  bool ReaderLoadsForTools() { return ReaderLoadsForTools(bytes); }
  // Reads the rewritten file back.
  void Reload() {
    bytes = ReadAll(path);
    ASSERT_TRUE(ReaderLoadsForTools());
    ASSERT_TRUE(ReadPages(bytes, box));
  }

  std::vector<uint8_t> bytes;
  LoadedBox box;
  std::string path;
  std::vector<std::string> logLines;
  std::function<void(const char*)> log = [this](const char* l) { logLines.push_back(l); };
};

}  // namespace

TEST_F(RadiosityBox, BounceLightReachesTheOtherFacesBrighterNearTheEmitter) {
  GlTestDevice gl;
  if (!gl.Open(64, 64)) GTEST_SKIP() << GlTestDevice::kNoGL;
  ASSERT_NE(gl.device, nullptr);
  Prepare();
  const size_t sizeBefore = bytes.size();
  RadiositySettings s;
  s.passes = 2;
  s.minOcclusionGrey = 255;  // the occlusion pass leaves the light as it is
  s.skyColour = s.groundColour = 0;
  s.distance = 1500;
  ASSERT_TRUE(RunRadiosity(gl.device, path, s, log, nullptr));
  Reload();
  EXPECT_EQ(bytes.size(), sizeBefore);
  int floorSeen = 0, wallsSeen = 0;
  for (const MapNode& node : LevelMaps[0].nodes)
    for (const MapPolygon& p : node.polygons) {
      if (p.normal.y > 0.9f) {
        ++floorSeen;
        EXPECT_GT(TexelNearCorner(box, node, p, 0, 3), 0.02f) << "the floor gathers the ceiling's light";
      } else if (std::fabs(p.normal.y) < 0.1f) {
        // Its corner nearest the ceiling against its corner nearest the floor.
        uint32_t top = 0, bottom = 0;
        for (uint32_t k = 1; k < p.VertexCount(); ++k) {
          if (node.vertices[p.firstVertex + k].position[1] > node.vertices[p.firstVertex + top].position[1]) top = k;
          if (node.vertices[p.firstVertex + k].position[1] < node.vertices[p.firstVertex + bottom].position[1])
            bottom = k;
        }
        ++wallsSeen;
        const float high = TexelNearCorner(box, node, p, top, 4), low = TexelNearCorner(box, node, p, bottom, 4);
        EXPECT_GT(high, low) << "a wall is brighter near the emitting ceiling";
        EXPECT_GT(low, 0.0f);
      }
    }
  EXPECT_GT(floorSeen, 0);
  EXPECT_GT(wallsSeen, 0);
  bool started1 = false, ended2 = false, preset = false;
  for (const std::string& l : logLines) {
    started1 |= l == "Radiosity Pass:1 Start\n";
    ended2 |= l == "Radiosity Pass:2 End\n";
    preset |= l.find("Distanse:1500.000000 % Portals:1 Ambient Preset: default") != std::string::npos;
  }
  EXPECT_TRUE(started1 && ended2 && preset);
}

TEST_F(RadiosityBox, PassSettingBelowOneRunsTheOcclusionPassOnceAndEnds) {
  GlTestDevice gl;
  if (!gl.Open(64, 64)) GTEST_SKIP() << GlTestDevice::kNoGL;
  ASSERT_NE(gl.device, nullptr);
  Prepare();
  RadiositySettings s;
  s.passes = 0;
  s.minOcclusionGrey = 0;
  s.fogStartDistance = 0;
  ASSERT_TRUE(RunRadiosity(gl.device, path, s, log, nullptr));
  int starts = 0;
  for (const std::string& l : logLines) starts += l.rfind("Radiosity Pass:", 0) == 0 && l.find("Start") != std::string::npos;
  EXPECT_EQ(starts, 1);
  // The occlusion pass darkens the lit ceiling: walls 200 units away occlude
  // part of every view.
  Reload();
  for (const MapNode& node : LevelMaps[0].nodes)
    for (const MapPolygon& p : node.polygons)
      if (p.normal.y < -0.9f) {
        const float v = TexelNearCorner(box, node, p, 0, 3);
        EXPECT_LT(v, 1.0f);
        EXPECT_GT(v, 0.0f);
      }
}

TEST_F(RadiosityBox, MapsWithoutFloatLightMapsAreLeftAsTheyAre) {
  GlTestDevice gl;
  if (!gl.Open(64, 64)) GTEST_SKIP() << GlTestDevice::kNoGL;
  ASSERT_NE(gl.device, nullptr);
  mapc::CompileSettings occlusion;
  occlusion.buildAmbientOcclusion = true;
  MemoryCompile c(ClosedBox(), occlusion);
  ASSERT_TRUE(c.ok) << c.error;
  path = (folder / "ao.map").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(c.mapBytes.data()), std::streamsize(c.mapBytes.size()));
  EXPECT_FALSE(RunRadiosity(gl.device, path, RadiositySettings(), log, nullptr));
  EXPECT_EQ(ReadAll(path), c.mapBytes);
  ASSERT_FALSE(logLines.empty());
  EXPECT_NE(logLines.back().find("no float light maps"), std::string::npos);
  // A file that is not there, or is no map, is refused with a line.
  logLines.clear();
  EXPECT_FALSE(RunRadiosity(gl.device, (folder / "missing.map").string(), RadiositySettings(), log, nullptr));
  std::ofstream((folder / "junk.map").string()) << "junk";
  EXPECT_FALSE(RunRadiosity(gl.device, (folder / "junk.map").string(), RadiositySettings(), log, nullptr));
  EXPECT_EQ(ReadAll((folder / "junk.map").string()).size(), 4u);
}

TEST(RadiosityView, OpenSkyOnTheDevice) {
  GlTestDevice gl;
  if (!gl.Open(64, 64)) GTEST_SKIP() << GlTestDevice::kNoGL;
  ASSERT_NE(gl.device, nullptr);
  LevelMap empty;
  BakeView bake;
  bake.device = gl.device;
  bake.map = &empty;
  RadiositySampleView view;
  ASSERT_TRUE(view.Open(bake));
  // A colour pass sees only the sky box: looking up, the top in the sky
  // colour; looking sideways, the sides shade from ground to sky. The centre
  // weights make an even sky of colour c come back as about 0.39 c.
  view.skyColour = 0x00C86432;  // r 200, g 100, b 50
  view.groundColour = 0x00000000;
  float out[3];
  view.Render(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
  const uint32_t up = view.Read(out);
  EXPECT_NEAR(out[2], 0.39f * 200 / 255, 0.02f);
  EXPECT_NEAR(out[1], 0.39f * 100 / 255, 0.02f);
  EXPECT_NEAR(out[0], 0.39f * 50 / 255, 0.02f);
  EXPECT_NEAR(double((up >> 16) & 0xFF), out[2] * 255.0, 1.0);
  EXPECT_NEAR(double(up & 0xFF), out[0] * 255.0, 1.0);
  view.Render(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0));
  view.Read(out);
  EXPECT_LT(out[2], 0.01f);  // the ground is black
  view.Render(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
  view.Read(out);
  EXPECT_GT(out[2], 0.05f);
  EXPECT_LT(out[2], 0.39f * 200 / 255);
  // An occlusion view that sees nothing is unoccluded.
  view.occlusionPass = true;
  view.Render(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(view.Read(out), 0x00FFFFFFu);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
}

TEST_F(RadiosityBox, StaticMeshColoursTakeTheOcclusionAndTheBounce) {
  GlTestDevice gl;
  if (!gl.Open(64, 64)) GTEST_SKIP() << GlTestDevice::kNoGL;
  ASSERT_NE(gl.device, nullptr);
  // A box model standing in the closed box, whose ceiling is lit.
  testfiles::GameDir game;
  ASSERT_TRUE(game.entered());
  fs::create_directories("models");
  const std::vector<uint8_t> model = meshwriter::Write(meshwriter::RigidBox(20));
  std::ofstream("models/static_crate.msh", std::ios::binary)
      .write(reinterpret_cast<const char*>(model.data()), std::streamsize(model.size()));
  asewriter::Scene s = ClosedBoxScene();
  s.objects.push_back(asewriter::Placed("static_crate.msh", {0, 40, 0}));
  s.objects.back().rotation = asewriter::kUpright;
  MemoryCompile c(asewriter::Write(s));
  ASSERT_TRUE(c.ok) << c.error;
  bytes = c.mapBytes;
  ASSERT_TRUE(ReaderLoadsForTools());
  ASSERT_EQ(LevelMaps[0].mapModels.size(), 1u);
  const MapModelInstance& m = LevelMaps[0].mapModels[0];
  ASSERT_GE(m.stored.modelIndex, 0);
  const size_t at = m.colourFilePosition, n = m.stored.colourCount;
  ASSERT_GT(n, 0u);
  FreeLevelMapContents(LevelMaps[0]);
  // Every stored colour mid grey before the run.
  for (size_t k = 0; k < n; ++k) {
    const uint32_t grey = 0x00808080;
    std::memcpy(&bytes[at + k * 4], &grey, 4);
  }
  path = "box.map";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  auto colours = [&] {
    const std::vector<uint8_t> b = ReadAll(path);
    std::vector<uint32_t> out(n);
    std::memcpy(out.data(), &b[at], n * 4);
    return out;
  };
  // One occlusion pass with black occluders: every vertex sees the walls
  // nearby, so its colour darkens, and the file keeps the colours with their
  // brightness in the alpha byte.
  RadiositySettings s1;
  s1.passes = 1;
  ASSERT_TRUE(RunRadiosity(gl.device, path, s1, log, nullptr));
  const std::vector<uint32_t> occluded = colours();
  for (uint32_t col : occluded) {
    EXPECT_LT(col & 0xFF, 0x80u);
    EXPECT_EQ(col >> 24, StoredColourWithAlpha(col) >> 24);
  }
  // A colour pass after it adds light (the sky is black: the walls' light
  // maps and the crate itself are all there is).
  ASSERT_TRUE(ReaderLoadsForTools(ReadAll(path)));
  ASSERT_TRUE(ReadPages(ReadAll(path), box));
  FreeLevelMapContents(LevelMaps[0]);
  std::vector<uint8_t> lit = ReadAll(path);
  {
    // All light maps fully lit.
    size_t p = box.pagesAt;
    for (const FloatPage& page : box.pages) {
      p += 4;
      const std::vector<float> ones(page.texels.size(), 1.0f);
      std::memcpy(&lit[p], ones.data(), ones.size() * 4);
      p += ones.size() * 4;
    }
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(lit.data()), std::streamsize(lit.size()));
  RadiositySettings s2;
  s2.passes = 2;
  s2.minOcclusionGrey = 255;
  s2.skyColour = s2.groundColour = 0;
  ASSERT_TRUE(RunRadiosity(gl.device, path, s2, log, nullptr));
  const std::vector<uint32_t> bounced = colours();
  for (size_t k = 0; k < n; ++k) EXPECT_GT(bounced[k] & 0xFF, occluded[k] & 0xFF) << k;
}
