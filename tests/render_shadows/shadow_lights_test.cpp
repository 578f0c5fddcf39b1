// Shadow-light records beside the world lights of a level, their faces, the
// caster lists built from the level objects in reach, the per-frame upkeep
// that re-tests only movers against lights in view, and script lights.
#include <algorithm>

#include "ShadowsFixture.h"
#include "scene/lights/ScriptLights.h"

namespace shadowtest {
namespace {

TEST_F(ShadowsTest, OneRecordPerWorldLightWithFacesByKind) {
  AddLight(0, 0, 0, 0, 100);      // point: six faces
  AddLight(1, 0, 0, 0, 100);      // directional: one
  AddLight(2, 0, 0, 0, 100);      // spot: one
  const int32_t removed = AddLight(0, 0, 0, 0, 100);
  Map().lights[size_t(removed)]->Removed = 1;
  AddInstance(D3DXVECTOR3(0, 0, 0), 10, 0);
  AddInstance(D3DXVECTOR3(0, 0, 0), 10, 0);
  AddObject(5000, 0, 0, 1, 1, 1);

  CreateShadowLights(Map());
  ASSERT_EQ(ShadowLights.size(), 4u);
  EXPECT_EQ(ShadowLightCount, 4u);
  const int faces[4] = {6, 1, 1, 0};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const ShadowLight& s = ShadowLights[i];
    EXPECT_EQ(s.FaceCount(), faces[i]);
    EXPECT_EQ(s.Disabled, i == 3 ? 1 : 0);
    for (int f = 0; f < s.FaceCount(); ++f) {
      EXPECT_EQ(s.Faces[f].ObjectState.size(), size_t(kShadowFaceBytesPerObject));
      EXPECT_EQ(s.Faces[f].MeshListA, std::vector<int32_t>(2, 0));
      EXPECT_EQ(s.Faces[f].MeshListB, std::vector<int32_t>(2, 0));
      EXPECT_EQ(s.Faces[f].MeshBuffers.size(), 2u);
    }
    for (int f = s.FaceCount(); f < 6; ++f) EXPECT_TRUE(s.Faces[f].MeshListA.empty());
  }
  EXPECT_EQ(ShadowLights[2].FaceKind, 2);

  ResetShadowLights();
  EXPECT_TRUE(ShadowLights.empty());
  EXPECT_EQ(ShadowLightCount, 0u);
}

TEST_F(ShadowsTest, NothingWhileShaderLightingIsOff) {
  AddLight(0, 0, 0, 0, 100);
  PassState.shaderLighting = 0;
  CreateShadowLights(Map());
  EXPECT_TRUE(ShadowLights.empty());
  // A script light then gets no record at an index the list does not have.
  const float at[3] = {0, 0, 0}, rot[3] = {0, 0, 0};
  const int32_t index = AddScriptWorldLight(0, at, rot, 0xFFFFFF, 10, 100, 90, 1, 0, 0, 0);
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(ShadowLights.empty());
}

TEST_F(ShadowsTest, ScriptLightGetsItsRecordAndCastersAtItsIndex) {
  AddLight(0, 0, 0, 0, 100);
  const int32_t near = AddObject(1000, 0, 0, 10, 0, 0);
  const int32_t far = AddObject(5000, 0, 0, 10, 0, 0);
  CreateShadowLights(Map());
  const float at[3] = {1100, 0, 0}, rot[3] = {0, 0, 0};
  const int32_t index = AddScriptWorldLight(1, at, rot, 0xFFFFFF, 10, 200, 90, 1, 0, 0, 0);
  ASSERT_EQ(ShadowLights.size(), size_t(index) + 1);
  EXPECT_EQ(ShadowLights[size_t(index)].FaceCount(), 1);  // a spot light
  EXPECT_TRUE(IsCaster(index, near));
  EXPECT_FALSE(IsCaster(index, far));
  EXPECT_FALSE(IsCaster(0, near));
}

// Which objects join a point light at the origin with AttenEnd 100.
TEST_F(ShadowsTest, CasterListTakesCandidatesInReach) {
  models_[1].ModelKind = 17;
  models_[2].ModelKind = 25;
  SetShadowTraits(kFirstModel + 3).CastsNoShadow = 1;
  struct Case {
    const char* name;
    float x, extent;
    int model;
    void (*change)(NakModel&);
    bool caster;
  };
  const Case cases[] = {
      {"exactly at reach", 130, 30, 0, nullptr, true},
      {"just past reach", 130.5f, 30, 0, nullptr, false},
      {"inside", 50, 1, 0, nullptr, true},
      {"kind 17", 50, 1, 1, nullptr, false},
      {"kind 25", 50, 1, 2, nullptr, false},
      {"model casts no shadow", 50, 1, 3, nullptr, false},
      {"hidden", 50, 1, 0, [](NakModel& o) { o.visible = 0; }, false},
      {"not there", 50, 1, 0, [](NakModel& o) { o.active = 0; }, false},
      {"destroyed", 50, 1, 0, [](NakModel& o) { o.destroyed = 1; }, false},
      {"no model", 50, 1, 0, [](NakModel& o) { o.model = -1; }, false},
  };
  const int32_t light = AddLight(0, 0, 0, 0, 100);
  const int32_t directional = AddLight(1, 0, 0, 0, 100);
  const int32_t noShadow = AddLight(0, 0, 0, 0, 100, 0);
  for (const Case& c : cases) {
    const int32_t o = AddObject(c.x, 0, 0, c.extent, 0, 0, c.model);
    if (c.change) c.change(NakModels.rows[size_t(o)]);
  }
  const int32_t excluded = AddObject(50, 0, 0, 1, 0, 0);
  ShadowObjectStateOf(excluded).ShadowExclusion = 1;

  CreateShadowLights(Map());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(IsCaster(light, int32_t(i)), cases[i].caster);
  }
  EXPECT_FALSE(IsCaster(light, excluded));
  // Directional lights and lights without shadows gain no casters here...
  EXPECT_TRUE(ShadowLights[size_t(directional)].Casters.empty());
  EXPECT_TRUE(ShadowLights[size_t(noShadow)].Casters.empty());
  // ...but the one-light build does not leave directional lights out.
  BuildShadowCasters(directional);
  EXPECT_TRUE(IsCaster(directional, 0));
  EXPECT_FALSE(IsCaster(directional, 1));
}

TEST_F(ShadowsTest, CasterListIsUniqueAndRemovalKeepsOrder) {
  ShadowLight s;
  for (int32_t o : {4, 7, 4, 9, 7, 2}) AddCaster(s, o);
  EXPECT_EQ(s.Casters, (std::vector<int32_t>{4, 7, 9, 2}));
  RemoveCaster(s, 7);
  RemoveCaster(s, 5);
  EXPECT_EQ(s.Casters, (std::vector<int32_t>{4, 9, 2}));
}

TEST_F(ShadowsTest, PerFrameUpkeepRetestsOnlyMoversAgainstLightsInView) {
  const int32_t light = AddLight(0, 0, 0, 0, 100);
  const int32_t o = AddObject(90, 0, 0, 0, 0, 0);
  CreateShadowLights(Map());
  ASSERT_TRUE(IsCaster(light, o));
  NakModel& row = NakModels.rows[size_t(o)];
  WorldLight& l = *Map().lights[size_t(light)];

  // Out of reach, but 49 units from where it was tested: not re-tested.
  l.VisibleThisFrame = 1;
  row.position[0] = 139;
  UpdateShadowCasters(false);
  EXPECT_TRUE(IsCaster(light, o));
  // Drifted past 50 units from the last test: re-tested and dropped.
  row.position[0] = 141;
  UpdateShadowCasters(false);
  EXPECT_FALSE(IsCaster(light, o));

  // Back in reach while the light is out of view: the light keeps its list.
  l.VisibleThisFrame = 0;
  row.position[0] = 60;
  UpdateShadowCasters(false);
  EXPECT_FALSE(IsCaster(light, o));
  // The move was taken as tested: in view again, it needs a new move...
  l.VisibleThisFrame = 1;
  UpdateShadowCasters(false);
  EXPECT_FALSE(IsCaster(light, o));
  // ...or a change of extent by more than 10 units.
  row.boxMax[1] = 10.5f;
  UpdateShadowCasters(false);
  EXPECT_TRUE(IsCaster(light, o));

  // A full update re-tests everything whatever the view.
  l.VisibleThisFrame = 0;
  row.position[0] = 200;
  UpdateShadowCasters(true);
  EXPECT_FALSE(IsCaster(light, o));
}

}  // namespace
}  // namespace shadowtest
