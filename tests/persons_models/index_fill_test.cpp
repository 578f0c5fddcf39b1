// The material groups' index fill: triangles listed by an enabled marked-face
// set draw nothing in the fixed-function frame and stay in the shader path.
#include <gtest/gtest.h>

#include "persons/ModelFile.h"
#include "persons/ModelTable.h"

namespace {

using Tris = std::vector<uint16_t>;

Tris Fill(const Tris& group, const std::vector<MarkedFaceSet>& sets, bool fixedFunction) {
  Tris out(group.size(), 0xEEEE);
  FillGroupIndices(group.data(), group.size() / 3, sets, fixedFunction, out.data());
  return out;
}

MarkedFaceSet Set(uint8_t enabled, Tris triangles) {
  MarkedFaceSet s;
  s.enabled = enabled;
  s.triangles = std::move(triangles);
  return s;
}

TEST(ModelIndexFill, MarkedTrianglesDegenerateOnlyInTheFixedFunctionFrame) {
  const Tris group = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    const char* name;
    std::vector<MarkedFaceSet> sets;
    Tris fixedFunction;
  } cases[] = {
      {"no sets", {}, group},
      {"the middle triangle marked", {Set(1, {4, 5, 6})}, {1, 2, 3, 4, 4, 4, 7, 8, 9}},
      {"the same vertices in another order mark nothing", {Set(1, {5, 6, 4, 3, 2, 1})}, group},
      {"a set switched off marks nothing", {Set(0, {1, 2, 3}), Set(0, {7, 8, 9})}, group},
      {"the second set marks", {Set(1, {}), Set(1, {0, 0, 0, 7, 8, 9})}, {1, 2, 3, 4, 5, 6, 7, 7, 7}},
      {"listed in both sets and twice in one", {Set(1, {1, 2, 3, 1, 2, 3}), Set(1, {1, 2, 3})},
       {1, 1, 1, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Fill(group, c.sets, true), c.fixedFunction);
    EXPECT_EQ(Fill(group, c.sets, false), group);
  }
}

// The sets come from the model's two auxiliary meshes: the record's first
// byte switches each on, its second index list holds the triangles (a
// count not divisible by three leaves the rest out).
TEST(ModelIndexFill, TheSetsAreTheAuxiliaryMeshes) {
  ModelRecord m;
  m.AuxMeshes[0].record[0] = 1;
  m.AuxMeshes[0].secondIndices = {4, 5, 6, 9};
  m.AuxMeshes[1].record[0] = 0;
  m.AuxMeshes[1].secondIndices = {1, 2, 3};
  const std::vector<MarkedFaceSet> sets = MarkedFaceSets(m);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].enabled, 1);
  EXPECT_EQ(sets[0].triangles, (Tris{4, 5, 6}));
  EXPECT_EQ(sets[1].enabled, 0);
  EXPECT_EQ(Fill({1, 2, 3, 4, 5, 6}, sets, true), (Tris{1, 2, 3, 4, 4, 4}));
}

}  // namespace
