#include <gtest/gtest.h>

#include <sstream>

#include "Entity/Brain/AIObjectRegistry.h"
#include "Entity/Misc/PatrolRoute.h"

namespace {

LevelMarkerObject Object(int32_t kind, const std::string& name, float x, int32_t chainTo = -1) {
  LevelMarkerObject o;
  o.enabled = true;
  o.modelKind = kind;
  o.name = name;
  o.position = D3DXVECTOR3(x, 0, 0);
  if (chainTo >= 0) {
    o.chainUsed = true;
    o.chainTarget = chainTo;
    o.chainKind = 29;
  }
  return o;
}

// Cover points A, B, C; a corner cover; two interleaved routes, route "r1"
// chained backwards (object 6 -> 4), an object of another kind, and a
// disabled cover point.
std::vector<LevelMarkerObject> Level() {
  std::vector<LevelMarkerObject> l = {Object(23, "A", 0),        Object(23, "B", 100), Object(22, "corner", 200),
                                      Object(23, "C", 300),      Object(25, "r1", 400), Object(25, "r2", 500),
                                      Object(25, "r1", 600, 4), Object(5, "crate", 700), Object(23, "off", 800)};
  l[8].enabled = false;
  l[5].chainUsed = true;  // slot used, but of another kind: no chain
  l[5].chainTarget = 4;
  l[5].chainKind = 7;
  return l;
}

TEST(MarkersTest, RegistryBuildsQueriesAndLinks) {
  AIObjectRegistry reg(Level());
  std::vector<SpecAIObject*> covers;
  ASSERT_TRUE(reg.GetAllOfType(AIObjectType::CoverPoint, covers));
  ASSERT_EQ(covers.size(), 3u);
  EXPECT_EQ(covers[0]->label, "aiobj[A][1][0]");
  EXPECT_EQ(covers[1]->label, "aiobj[B][1][1]");
  EXPECT_EQ(covers[2]->label, "aiobj[C][1][2]");
  EXPECT_FALSE(reg.GetAllOfType(AIObjectType::CornerCover, covers));
  EXPECT_TRUE(reg.FindInRadius(AIObjectType::CoverPoint, D3DXVECTOR3(0, 0, 0), 100.0f, covers));
  EXPECT_EQ(covers.size(), 2u);  // B exactly at the radius is found
  EXPECT_EQ(reg.FindByID(99), nullptr);
  std::vector<SpecAIObject*> nav;
  ASSERT_TRUE(reg.GetAllOfType(AIObjectType::Navigation, nav));
  ASSERT_EQ(nav.size(), 3u);
  auto* first = static_cast<AIObjNavigation*>(nav[0]);
  auto* last = static_cast<AIObjNavigation*>(nav[2]);
  EXPECT_EQ(first->name, "Navigation object [4]");
  EXPECT_EQ(last->next, first);
  EXPECT_EQ(first->previous, last);
  EXPECT_EQ(static_cast<AIObjNavigation*>(nav[1])->next, nullptr);
}

TEST(MarkersTest, PatrolRoutesGroupByNameInLevelOrder) {
  AIObjectRegistry reg(Level());
  SetAIObjectRegistry(&reg);
  RebuildPatrolRoutes();
  ASSERT_EQ(GetPatrolRoutes()->size(), 2u);
  EXPECT_EQ((*GetPatrolRoutes())[0]->name, "r1");
  PatrolRoute* r1 = FindPatrolRoute("r1");
  ASSERT_NE(r1, nullptr);
  ASSERT_EQ(r1->markers.size(), 2u);
  EXPECT_EQ(r1->markers[0]->levelObject, 4);
  EXPECT_EQ(r1->markers[1]->levelObject, 6);
  EXPECT_EQ(FindPatrolRoute("R1"), nullptr);
  EXPECT_EQ(r1->FindNearestMarker(D3DXVECTOR3(590, 0, 0)), r1->markers[1]);
  EXPECT_EQ(PatrolRoute::GetLinkedMarker(r1->markers[1], true), r1->markers[0]);
  EXPECT_EQ(PatrolRoute::GetLinkedMarker(r1->markers[0], true), nullptr);  // end of the chain
  EXPECT_EQ(PatrolRoute::GetLinkedMarker(nullptr, true), nullptr);
  ReleasePatrolRoutes();
  SetAIObjectRegistry(nullptr);
  EXPECT_EQ(FindPatrolRoute("r1"), nullptr);
}

TEST(MarkersTest, SaveAndLoadKeepTheMarkers) {
  AIObjectRegistry reg(Level());
  reg.FindByID(1)->occupied = 1;
  reg.FindByID(2)->spare = 42;
  std::stringstream file;
  ASSERT_TRUE(reg.Save(file));
  AIObjectRegistry loaded(Level());
  loaded.Clear();
  ASSERT_TRUE(loaded.Load(file, "slot.aiobjsav"));
  ASSERT_EQ(loaded.Markers().size(), reg.Markers().size());
  for (const auto& [type, m] : reg.Markers()) {
    const SpecAIObject* l = loaded.FindByID(m->id);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->type, m->type);
    EXPECT_EQ(l->label, m->label);
    EXPECT_EQ(l->position, m->position);
    EXPECT_EQ(l->occupied, m->occupied);
    EXPECT_EQ(l->spare, m->spare);
  }
  std::vector<SpecAIObject*> nav;
  loaded.GetAllOfType(AIObjectType::Navigation, nav);
  EXPECT_EQ(static_cast<AIObjNavigation*>(nav[2])->next, nav[0]);  // links rebuilt
}

// Damaged or foreign files are refused and the markers stay as they were.
TEST(MarkersTest, DamagedFilesAreRefused) {
  AIObjectRegistry reg(Level());
  std::stringstream good;
  ASSERT_TRUE(reg.Save(good));
  const std::string text = good.str();
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string hugeString = text;
  const size_t nameAt = hugeString.find(" 1 A");
  ASSERT_NE(nameAt, std::string::npos);
  hugeString.replace(nameAt, 4, " 4000000000 A");
  const Case cases[] = {
      {"empty", ""},
      {"foreign text", "hello world"},
      {"truncated", text.substr(0, text.size() / 2)},
      {"huge count", text.substr(0, text.find("serialization::archive") + 30) + " 99999999 "},
      {"huge name length", hugeString},
      {"cut after the header", text.substr(0, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIObjectRegistry target(Level());
    std::stringstream in(c.bytes);
    EXPECT_FALSE(target.Load(in, "slot.aiobjsav"));
    EXPECT_EQ(target.Markers().size(), 6u);
  }
}

}  // namespace
