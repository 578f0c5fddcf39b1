// Person wound decals: the triangles picked around a hit, their atlas cell,
// stacking on one spot and the buffer's capacity.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "persons/ModelTable.h"
#include "persons/PersonTable.h"
#include "render/PersonWoundDecals.h"

namespace {

// A flat 5 x 5 grid of vertices 10 apart in the plane z = 0 (x and y from
// -20 to 20), facing -z, where the shooter stands; "skinned" in place.
struct WoundFixture : ::testing::Test {
  void SetUp() override {
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        model.Positions.insert(model.Positions.end(), {x * 10.0f - 20, y * 10.0f - 20, 0, 1});
        model.PaletteWeights.insert(model.PaletteWeights.end(), {1, 0, 0, 0});
        model.PaletteIndices.push_back(uint32_t(x % 2));
        skinned.insert(skinned.end(), {x * 10.0f - 20, y * 10.0f - 20, 0, 0, 0, -1, 0, 0});
      }
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint16_t v00 = uint16_t(y * 5 + x), v10 = uint16_t(v00 + 1), v01 = uint16_t(v00 + 5),
                       v11 = uint16_t(v00 + 6);
        model.Triangles.insert(model.Triangles.end(), {v00, v01, v10, v10, v01, v11});
      }
    model.VertexCount = 25;
    model.FaceCount = 32;
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(identity, identity + 16, model.ModelMatrix);
    person = std::make_unique<PersonRecord>();
    person->DecalTriangles = &list;
    person->decalMaximum = 32;
    Aim(0, 0, 10);
  }
  void Aim(float x, float y, float size) {
    const float point[3] = {x, y, 0}, direction[3] = {0, 0, -1};
    std::copy(point, point + 3, person->WoundPoint);
    std::copy(direction, direction + 3, person->WoundDirection);
    person->WoundRadius = 12;
    person->WoundSize = size;
  }
  size_t Hit(int32_t code) {
    const size_t n = BuildWoundTriangles(*person, model, skinned.data(), code, out);
    person->decalTriangles += int32_t(n);
    return n;
  }
  ModelRecord model;
  std::vector<float> skinned;
  std::vector<int32_t> list;
  std::unique_ptr<PersonRecord> person;
  std::vector<WoundVertex> out;
};

TEST_F(WoundFixture, TheCodeChoosesTheAtlasCellAndEveryTriangleTouchesIt) {
  struct Case {
    int32_t code;
    float column, row;
  } cases[] = {{0, 0, 0}, {4, 0, 1}, {7, 3, 1}, {15, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    out.clear();
    list.clear();
    person->decalTriangles = 0;
    const size_t n = Hit(c.code);
    ASSERT_GT(n, 0u);
    ASSERT_EQ(out.size(), n * 3);
    EXPECT_EQ(list.size(), n);
    const float left = c.column * 0.25f, top = c.row * 0.25f;
    for (size_t t = 0; t < n; ++t) {
      float u0 = 9, u1 = -9, v0 = 9, v1 = -9;
      for (size_t k = 0; k < 3; ++k) {
        const WoundVertex& w = out[t * 3 + k];
        EXPECT_EQ(w.column, c.column);
        EXPECT_EQ(w.row, c.row);
        EXPECT_EQ(w.position[2], 0.0f);  // the bind pose
        EXPECT_EQ(w.weights[0], 1.0f);
        u0 = std::min(u0, w.u), u1 = std::max(u1, w.u), v0 = std::min(v0, w.v), v1 = std::max(v1, w.v);
      }
      EXPECT_LT(u0, left + 0.25f);
      EXPECT_GT(u1, left);
      EXPECT_LT(v0, top + 0.25f);
      EXPECT_GT(v1, top);
    }
  }
}

// The same spot shot again and again: wounds stack until the repeats pass
// one and a half times the wound size, then that spot takes no more.
TEST_F(WoundFixture, RepeatedHitsOnOneSpotStackUntilTheLimit) {
  person->decalMaximum = 1000;
  Aim(0, 0, 6);  // limit 9 repeats
  const size_t first = Hit(0);
  ASSERT_GT(first, 4u);
  ASSERT_LE(first, 9u);
  EXPECT_EQ(Hit(0), first);  // first repeats: first <= 9
  EXPECT_EQ(Hit(0), 0u);     // 2 x first > 9
  EXPECT_EQ(list.size(), 2 * first);
  EXPECT_EQ(out.size(), 6 * first);
  // Another spot of the mesh still takes wounds.
  Aim(20, 20, 6);
  EXPECT_GT(Hit(0), 0u);
}

TEST_F(WoundFixture, AFullBufferOrAHitFromBehindLaysNothing) {
  person->decalMaximum = 3;
  Aim(0, 0, 100);         // the whole grid inside the atlas cell
  EXPECT_EQ(Hit(0), 3u);  // as many as there is room for
  EXPECT_EQ(Hit(0), 0u);
  EXPECT_EQ(person->decalTriangles, 3);

  person->decalMaximum = 100;
  const float behind[3] = {0, 0, 1};
  std::copy(behind, behind + 3, person->WoundDirection);
  EXPECT_EQ(Hit(0), 0u);
}

TEST_F(WoundFixture, BrokenRequestsLayNothing) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    float point0, direction2, size;
  } cases[] = {{"point not a number", nan, -1, 10}, {"infinite direction", 0, -INFINITY, 10},
               {"size zero", 0, -1, 0}, {"size not a number", 0, -1, nan}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Aim(0, 0, c.size);
    person->WoundPoint[0] = c.point0;
    person->WoundDirection[2] = c.direction2;
    EXPECT_EQ(Hit(0), 0u);
  }
  EXPECT_TRUE(list.empty());
}

}  // namespace
