// Decals: gathering and clipping against the level polygons and map models,
// the atlas cells, the 1,024 slots and their reuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "DecalTestLevel.h"
#include "LuaSnippet.h"
#include "LUA/EngineFunctions.h"
#include "core/DeviceSetup.h"
#include "core/MathUtilRandom.h"
#include "render/Decals.h"
#include "render/FrameClock.h"

namespace {

constexpr float kEps = 1e-3f;

class DecalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearDecals();
    ClearDecalKinds();
    DecalKinds[0].tilesAcross = DecalKinds[0].tilesDown = 8;
    DecalKinds[4].tilesAcross = DecalKinds[4].tilesDown = 4;
    SetDecalLevelMap(level.map.get());
    SceneClock = 0.0;
    PixelShaderLevel = 14;
    EngineSrand(1);
  }
  void TearDown() override {
    ClearDecals();
    SetDecalLevelMap(nullptr);
    SceneClock = 0.0;
  }
  // The floor y = 0 over x, z in [0, 100] and the wall x = 0 over y, z in
  // [0, 100]: a corner along the z axis.
  void AddCorner() {
    level.AddPolygon({{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}});
    level.AddPolygon({{0, 0, 0}, {0, 100, 0}, {0, 100, 100}, {0, 0, 100}});
  }
  const Decal& Slot(int i) const { return DecalList.slots[i]; }
  DecalTestLevel level;
};

// Every vertex of the decal lies on the floor or on the wall (0.25 off
// the surface, inside its bounds) and inside the decal's square.
TEST_F(DecalsTest, ADecalInACornerIsCutToBothSurfacesAndStaysOnThem) {
  AddCorner();
  D3DXVECTOR3 at(2, 3, 50);
  EXPECT_EQ(AddDecalAt(at, nullptr, 10.0f, 2, 0, 0, 0), 2);
  const Decal& d = Slot(0);
  ASSERT_EQ(d.inUse, 1);
  EXPECT_FLOAT_EQ(d.size, 15.0f);
  int onFloor = 0, onWall = 0;
  for (uint32_t i = 0; i < d.vertexCount; ++i) {
    const float* p = d.vertices[i].position;
    const bool floor = std::fabs(p[1] - 0.25f) < kEps && p[0] >= -kEps && p[0] <= 100 + kEps;
    const bool wall = std::fabs(p[0] - 0.25f) < kEps && p[1] >= -kEps && p[1] <= 100 + kEps;
    EXPECT_TRUE(floor || wall) << "vertex " << i << " at " << p[0] << ", " << p[1] << ", " << p[2];
    onFloor += floor;
    onWall += wall;
    // Inside the square of half edge 15 around the centre.
    EXPECT_LE(std::fabs(p[2] - 50.0f), 15.0f + kEps);
    if (floor) EXPECT_LE(p[0], 2.0f + 15.0f + kEps);
    if (wall) EXPECT_LE(p[1], 3.0f + 15.0f + kEps);
    // Kind 2: the lower right quarter of the kind-0 atlas.
    EXPECT_GE(d.vertices[i].u, 0.5f - kEps);
    EXPECT_LE(d.vertices[i].u, 1.0f + kEps);
    EXPECT_GE(d.vertices[i].v, 0.5f - kEps);
    EXPECT_LE(d.vertices[i].v, 1.0f + kEps);
  }
  EXPECT_GT(onFloor, 0);
  EXPECT_GT(onWall, 0);
  // The floor piece ends at the corner edge (x = 0).
  float minX = 1e9f;
  for (uint32_t i = 0; i < d.vertexCount; ++i) minX = std::min(minX, d.vertices[i].position[0]);
  EXPECT_NEAR(minX, 0.0f, kEps);
  EXPECT_EQ(DecalList.count, 1u);
}

// A decal whose centre lies just behind a surface (the back of a two-sided
// wall) is lifted off that side, towards its centre.
TEST_F(DecalsTest, ADecalBehindAWallLiesOnTheWallsBack) {
  level.AddPolygon({{0, 0, 0}, {0, 100, 0}, {0, 100, 100}, {0, 0, 100}});  // facing +x
  D3DXVECTOR3 at(-3, 50, 50);
  EXPECT_EQ(AddDecalAt(at, nullptr, 10.0f, 2, 0, 0, 0), 2);
  ASSERT_GT(Slot(0).vertexCount, 0u);
  for (uint32_t i = 0; i < Slot(0).vertexCount; ++i) EXPECT_NEAR(Slot(0).vertices[i].position[0], -0.25f, kEps);
}

TEST_F(DecalsTest, SurfacesOutOfReachOrBlendedTakeNoDecal) {
  level.AddPolygon({{0, 0, 0}, {0, 0, 100}, {100, 0, 100}, {100, 0, 0}}, 1);  // additive material
  level.AddPolygon({{0, 50, 0}, {0, 50, 100}, {100, 50, 100}, {100, 50, 0}});  // 30 above the centre
  struct Case {
    const char* name;
    D3DXVECTOR3 at;
  } cases[] = {
      {"only the blended floor below", {50, 2, 50}},
      {"the floor above lies beyond -5 behind the centre", {50, 20, 50}},
      {"far beside everything", {500, 52, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearDecals();
    D3DXVECTOR3 at = c.at;
    EXPECT_EQ(AddDecalAt(at, nullptr, 5.0f, 2, 0, 0, 0), 0);
    EXPECT_EQ(Slot(0).inUse, 0);
    EXPECT_EQ(DecalList.count, 0u);
  }
}

// A box-shaped map model standing on nothing: the decal at its face is cut
// from the model's triangles, on the face, within its edges.
TEST_F(DecalsTest, ADecalOnAMapModelStaysOnTheModelsFace) {
  // Face z = 0 of the model (two triangles, x and y in [0, 40]), placed at (100, 0, 200).
  const std::vector<D3DXVECTOR3> verts = {{0, 0, 0}, {40, 0, 0}, {40, 40, 0}, {0, 40, 0}};
  level.AddMapModel(900, verts, {0, 1, 2, 0, 2, 3}, {100, 0, 200});
  D3DXVECTOR3 at(135, 20, 199);  // 5 from the face's right edge
  EXPECT_EQ(AddDecalAt(at, nullptr, 8.0f, 3, 0, 0, 0), 3);
  const Decal& d = Slot(0);
  ASSERT_GT(d.vertexCount, 0u);
  float maxX = -1e9f;
  for (uint32_t i = 0; i < d.vertexCount; ++i) {
    const float* p = d.vertices[i].position;
    EXPECT_NEAR(std::fabs(p[2] - 200.0f), 0.25f, kEps);
    EXPECT_GE(p[0], 100 - kEps);
    EXPECT_LE(p[0], 140 + kEps);
    EXPECT_GE(p[1], 20 - 12 - kEps);
    EXPECT_LE(p[1], 20 + 12 + kEps);
    maxX = std::max(maxX, p[0]);
  }
  EXPECT_NEAR(maxX, 140.0f, kEps);  // cut at the model's edge

  // An animated model takes no decals.
  ClearDecals();
  DecalTestLevel animated;
  animated.AddMapModel(901, verts, {0, 1, 2, 0, 2, 3}, {100, 0, 200}, 10);
  SetDecalLevelMap(animated.map.get());
  D3DXVECTOR3 again(135, 20, 199);
  EXPECT_EQ(AddDecalAt(again, nullptr, 8.0f, 3, 0, 0, 0), 0);
}

TEST_F(DecalsTest, TheAtlasCellFollowsKindAndMaterial) {
  level.AddPolygon({{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}});
  struct Case {
    uint8_t kind, material;
    float u0, u1, v0, v1;
  } cases[] = {
      {0, 12, 0.5f, 0.625f, 0.125f, 0.25f},
      {0, 40, 0.0f, 0.125f, 0.0f, 0.125f},  // materials from 32 on count as 0
      {2, 5, 0.5f, 1.0f, 0.5f, 1.0f},
      {3, 5, 0.0f, 0.5f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " material " << int(c.material));
    ClearDecals();
    D3DXVECTOR3 at(0, 1, 0);
    AddDecalAt(at, nullptr, 5.0f, c.kind, c.material, 0, 0);
    const Decal& d = Slot(0);
    ASSERT_EQ(d.vertexCount, 4u);
    float u0 = 9, u1 = -9, v0 = 9, v1 = -9;
    for (uint32_t i = 0; i < d.vertexCount; ++i) {
      u0 = std::min(u0, d.vertices[i].u), u1 = std::max(u1, d.vertices[i].u);
      v0 = std::min(v0, d.vertices[i].v), v1 = std::max(v1, d.vertices[i].v);
    }
    EXPECT_NEAR(u0, c.u0, kEps);
    EXPECT_NEAR(u1, c.u1, kEps);
    EXPECT_NEAR(v0, c.v0, kEps);
    EXPECT_NEAR(v1, c.v1, kEps);
  }
}

// The random cell of the large decals stays inside the atlas (a cell one
// past the last would sample outside the picture).
TEST_F(DecalsTest, RandomAtlasCellsStayInsideTheAtlas) {
  level.AddPolygon({{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}});
  bool sawLastColumn = false;
  for (int n = 0; n < 300; ++n) {
    ClearDecals();
    D3DXVECTOR3 at(0, 1, 0);
    ASSERT_EQ(AddDecalAt(at, nullptr, 5.0f, 4, 0, 0, 0), 4);
    for (uint32_t i = 0; i < Slot(0).vertexCount; ++i) {
      const DecalVertex& v = Slot(0).vertices[i];
      ASSERT_GE(v.u, -kEps);
      ASSERT_LE(v.u, 1.0f + kEps);
      ASSERT_GE(v.v, -kEps);
      ASSERT_LE(v.v, 1.0f + kEps);
      sawLastColumn = sawLastColumn || v.u > 0.75f + kEps;
    }
  }
  EXPECT_TRUE(sawLastColumn);
}

TEST_F(DecalsTest, TheLargeVariantNeedsShaderLevel20) {
  level.AddPolygon({{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}});
  int large = 0;
  for (int n = 0; n < 400; ++n) {
    ClearDecals();
    D3DXVECTOR3 at(0, 1, 0);
    if (AddDecalAt(at, nullptr, 5.0f, 0, 1, 0, 0) == 4) ++large;
  }
  EXPECT_EQ(large, 0);
  PixelShaderLevel = 20;
  for (int n = 0; n < 400; ++n) {
    ClearDecals();
    D3DXVECTOR3 at(0, 1, 0);
    if (AddDecalAt(at, nullptr, 5.0f, 0, 1, 0, 0) == 4) {
      ++large;
      EXPECT_FLOAT_EQ(Slot(0).size, 30.0f);
      EXPECT_FLOAT_EQ(Slot(0).lifetime, 120.0f);
    }
  }
  EXPECT_GT(large, 10);
  EXPECT_LT(large, 80);
}

TEST_F(DecalsTest, AllSlotsLiveRefuseTheNextUntilOneExpires) {
  level.AddPolygon({{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}});
  for (int n = 0; n < kDecalSlotCount; ++n) {
    D3DXVECTOR3 at(0, 1, 0);
    SceneClock = n < 10 ? 0.0 : 20.0;  // the first ten are older
    ASSERT_EQ(AddDecalAt(at, nullptr, 5.0f, 2, 0, 0, 0), 2) << "decal " << n;
  }
  EXPECT_EQ(DecalList.count, uint32_t(kDecalSlotCount));
  D3DXVECTOR3 at(0, 1, 0);
  EXPECT_EQ(AddDecalAt(at, nullptr, 5.0f, 2, 0, 0, 0), 0);
  // 60 s after the first ten were laid they have expired: the first of
  // them is reused, the others still wait.
  SceneClock = 60.5;
  EXPECT_EQ(AddDecalAt(at, nullptr, 5.0f, 3, 0, 0, 0), 3);
  EXPECT_EQ(Slot(0).kind, 3);
  EXPECT_FLOAT_EQ(Slot(0).birth, 60.5f);
  EXPECT_EQ(Slot(1).kind, 2);
  EXPECT_EQ(AddDecalAt(at, nullptr, 5.0f, 3, 0, 0, 0), 3);
  EXPECT_EQ(Slot(1).kind, 3);
}

TEST_F(DecalsTest, TheDrawExpiresOldDecalsAndShrinksTheCountOnlyFromTheTop) {
  level.AddPolygon({{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}});
  D3DXVECTOR3 at(0, 1, 0);
  SceneClock = 0.0;
  AddDecalAt(at, nullptr, 5.0f, 0, 0, 0, 0);  // 30 s
  AddDecalAt(at, nullptr, 5.0f, 2, 0, 0, 0);  // 60 s
  AddDecalAt(at, nullptr, 5.0f, 0, 0, 0, 0);  // 30 s
  ASSERT_EQ(DecalList.count, 3u);
  SceneClock = 31.0;
  DrawDecals();
  EXPECT_EQ(Slot(0).inUse, 0);
  EXPECT_EQ(Slot(1).inUse, 1);
  EXPECT_EQ(Slot(2).inUse, 0);
  EXPECT_EQ(DecalList.count, 2u);
  SceneClock = 61.0;
  DrawDecals();
  EXPECT_EQ(Slot(1).inUse, 0);
  EXPECT_EQ(DecalList.count, 1u);
}

// A clear empties every slot written since the last one, also those above a
// count the draw has shrunk, and the next decal takes the first slot again.
TEST_F(DecalsTest, AClearEmptiesEverySlotWrittenSinceTheLast) {
  level.AddPolygon({{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}});
  D3DXVECTOR3 at(0, 1, 0);
  SceneClock = 0.0;
  for (int n = 0; n < 3; ++n) ASSERT_EQ(AddDecalAt(at, nullptr, 5.0f, 2, 0, 0, 0), 2) << n;
  for (int n = 0; n < 3; ++n) ASSERT_GT(Slot(n).vertexCount, 0u) << n;
  SceneClock = 61.0;
  DrawDecals();
  ASSERT_EQ(DecalList.count, 2u) << "the top slot expired";
  ASSERT_GT(Slot(2).vertexCount, 0u);
  ClearDecals();
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Slot(n).inUse, 0);
    EXPECT_EQ(Slot(n).vertexCount, 0u);
  }
  EXPECT_EQ(Slot(kDecalSlotCount - 1).inUse, 0);
  at = D3DXVECTOR3(0, 1, 0);
  EXPECT_EQ(AddDecalAt(at, nullptr, 5.0f, 2, 0, 0, 0), 2);
  EXPECT_EQ(Slot(0).inUse, 1);
  EXPECT_EQ(DecalList.count, 1u);
}

TEST_F(DecalsTest, BadNumbersLayNothing) {
  level.AddPolygon({{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}});
  const float nan = std::nanf(""), inf = INFINITY;
  const D3DXVECTOR3 bad(nan, 0, 0);
  struct Case {
    const char* name;
    D3DXVECTOR3 at;
    const D3DXVECTOR3* direction;
    float size;
  } cases[] = {
      {"point not a number", {nan, 1, 0}, nullptr, 5},
      {"infinite point", {0, inf, 0}, nullptr, 5},
      {"size not a number", {0, 1, 0}, nullptr, nan},
      {"infinite size", {0, 1, 0}, nullptr, inf},
      {"negative size", {0, 1, 0}, nullptr, -5},
      {"direction not a number", {0, 1, 0}, &bad, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXVECTOR3 at = c.at;
    EXPECT_EQ(AddDecalAt(at, c.direction, c.size, 2, 0, 0, 0), 0);
    EXPECT_EQ(DecalList.count, 0u);
  }
  // The ray-placed kinds need a direction and a surface on the ray.
  D3DXVECTOR3 at(0, 50, 0);
  const D3DXVECTOR3 down(0, -1, 0);
  EXPECT_EQ(AddDecalAt(at, nullptr, 5.0f, 1, 0, 0, 0), 0);
  EXPECT_EQ(AddDecalAt(at, &down, 5.0f, 5, 0, 0, 0), 0);  // no physics scene: nothing is hit
  EXPECT_EQ(DecalList.count, 0u);
}

// The script forms: "AddDecal" lays with material 0 and tile (0, 0),
// "addScriptDecal" with the script's material and tile (1, 1) and answers
// the decal ring's "laid" (1, or 0); kinds and materials out of range lay
// nothing.
TEST_F(DecalsTest, ScriptDecalsLayWithTheirMaterialAndTileAndAnswerWhetherLaid) {
  level.AddPolygon({{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}});
  DecalKinds[6].tilesAcross = DecalKinds[6].tilesDown = 4;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterEngineFunctions(L);
  const auto lowestU = [&](const char* code) {
    ClearDecals();
    EXPECT_EQ(RunLuaSnippet(L, code), "") << code;
    if (Slot(0).vertexCount == 0) return -1.0f;
    float u = 9;
    for (uint32_t i = 0; i < Slot(0).vertexCount; ++i) u = std::min(u, Slot(0).vertices[i].u);
    return u;
  };
  EXPECT_NEAR(lowestU("AddDecal(Vec3(0, 1, 0), Vec3(0, -1, 0), 5, 6)"), 0.0f, kEps);
  EXPECT_NEAR(lowestU("AddDecal(Vec3(0, 1, 0), Vec3(0, -1, 0), 5, 0)"), 0.0f, kEps);
  EXPECT_NEAR(lowestU("assert(addScriptDecal(Vec3(0, 1, 0), Vec3(0, -1, 0), 5, 6, 0) == 1)"), 0.25f, kEps);
  // kind 0 is laid in its material's cell, but the decal ring answers 0 for it
  EXPECT_NEAR(lowestU("assert(addScriptDecal(Vec3(0, 1, 0), Vec3(0, -1, 0), 5, 0, 12) == 0)"), 0.5f, kEps);

  struct Case {
    const char* code;
    const char* result;
  } cases[] = {
      {"return addScriptDecal(Vec3(900, 1, 900), Vec3(0, -1, 0), 5, 2, 0)", "0"},  // no surface near
      {"return addScriptDecal(Vec3(0, 1, 0), Vec3(0, -1, 0), 5, 64, 0)", "0"},
      {"return addScriptDecal(Vec3(0, 1, 0), Vec3(0, -1, 0), 5, -1, 0)", "0"},
      {"return addScriptDecal(Vec3(0, 1, 0), Vec3(0, -1, 0), 5, 2, 32)", "0"},
      {"return addScriptDecal(Vec3(0, 1, 0), Vec3(0, -1, 0), 5, 2, -1)", "0"},
      {"return AddDecal(Vec3(0, 1, 0), Vec3(0, -1, 0), 5, 64)", ""},
      {"return addScriptDecal(Vec3(0/0, 1, 0), Vec3(0, -1, 0), 5, 2, 0)", "-1"},
      {"return addScriptDecal(Vec3(0, 1, 0), Vec3(0, -1, 0), 1/0, 2, 0)", "-1"},
      {"return AddDecal(Vec3(0, 1, 0), Vec3(0, 0/0, 0), 5, 2)", ""},
  };
  for (const Case& c : cases) {
    ClearDecals();
    EXPECT_EQ(RunLuaSnippet(L, c.code), c.result) << c.code;
    EXPECT_EQ(DecalList.count, 0u) << c.code;
  }
  for (const char* wrong : {"return addScriptDecal(1, Vec3(), 5, 0, 0)", "return addScriptDecal(Vec3(), Vec3(), 5, 0)",
                            "return AddDecal(Vec3(), Vec3(), 5)", "return AddDecal(Vec3(), Vec3(), '5', 0)"})
    EXPECT_EQ(RunLuaSnippet(L, wrong).substr(0, 6), "error:") << wrong;
  lua_close(L);
}

// Clipping of one polygon: the pieces and their vertex counts.
TEST(DecalPolygon, ClippedPiecesAndTheirQuads) {
  const D3DXVECTOR3 up(0, 1, 0), centre(0, 0, 0);
  struct Case {
    const char* name;
    std::vector<D3DXVECTOR3> corners;
    uint32_t vertices;
  } cases[] = {
      {"a triangle inside the square", {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 0}}, 4},
      {"a big quad covering the square", {{-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}, {50, 0, -50}}, 4},
      {"a quad crossing one edge", {{5, 0, -50}, {5, 0, 50}, {50, 0, 50}, {50, 0, -50}}, 4},
      {"a triangle covering part of the square", {{-5, 0, -5}, {-5, 0, 30}, {30, 0, -5}}, 4},
      {"a diamond cut by all four edges (8 kept as 7)", {{0, 0, -13}, {-13, 0, 0}, {0, 0, 13}, {13, 0, 0}}, 12},
      {"a triangle beside the square", {{20, 0, 20}, {20, 0, 30}, {30, 0, 20}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecalVertex out[16];
    const uint32_t n = BuildDecalPolygon(c.corners.data(), uint32_t(c.corners.size()), up, centre, out, 10.0f);
    EXPECT_EQ(n, c.vertices);
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_GE(out[i].u, -kEps);
      EXPECT_LE(out[i].u, 1 + kEps);
      EXPECT_GE(out[i].v, -kEps);
      EXPECT_LE(out[i].v, 1 + kEps);
      EXPECT_NEAR(out[i].position[1], 0.25f, kEps);
      EXPECT_LE(std::fabs(out[i].position[0]), 10 + kEps);
      EXPECT_LE(std::fabs(out[i].position[2]), 10 + kEps);
    }
  }
}

TEST(DecalPolygon, BasisOfFloorsAndWalls) {
  struct Case {
    D3DXVECTOR3 normal, tangent, binormal;
  } cases[] = {
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
      {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    D3DXVECTOR3 t, b;
    BuildDecalBasis(c.normal, &t, &b);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR((&t.x)[k], (&c.tangent.x)[k], 1e-5f);
      EXPECT_NEAR((&b.x)[k], (&c.binormal.x)[k], 1e-5f);
    }
  }
}

}  // namespace
