#include <gtest/gtest.h>

#include <boost/archive/basic_archive.hpp>

#include <sstream>
#include <string>

#include "entity/brains/AIObjectRegistry.h"
#include "entity/helpers/PatrolRoute.h"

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

// A marker file written as the save game lays it out: Boost's text forms
// of the multimap (class information, count, item version), its item (the
// pair's class information, the key) and the marker through a pointer
// (class number 2, the cover point, with its class information, object
// number; the base object's class information and number; the fields, the
// vectors and the matrix with their class information on first use).
TEST(MarkersTest, FileInTheSaveLayoutLoadsItsMarkers) {
  const std::string file = "22 serialization::archive " + std::to_string(boost::archive::BOOST_ARCHIVE_VERSION()) +
                           " 0 0 1 0"       // the multimap: class information, one item, item version
                           " 0 0 1"         // the item: class information, key 1 (cover point)
                           " 2 1 0 0"       // the pointer: class 2, tracked, version 0, object 0
                           " 1 0 1"         // its base: tracked, version 0, object 1
                           " 7 1 1 A 14 aiobj[A][1][7] 1 0"  // id, type, name, label, occupied, second flag
                           " 0 0 100 0 0"   // position
                           " 0 0 1 0 0 0 0 1 0 0 0 0 1 0 100 0 0 1"  // world matrix
                           " 42 0"          // spare value, update flag
                           " 0 1 0 0 0 0.5 0\n";  // level object, direction, rotation
  AIObjectRegistry reg(Level());
  std::stringstream in(file);
  ASSERT_TRUE(reg.Load(in, "slot.aiobjsav"));
  ASSERT_EQ(reg.Markers().size(), 1u);
  const SpecAIObject* a = reg.FindByID(7);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, AIObjectType::CoverPoint);
  EXPECT_EQ(a->name, "A");
  EXPECT_EQ(a->label, "aiobj[A][1][7]");
  EXPECT_EQ(a->occupied, 1);
  EXPECT_EQ(a->position, D3DXVECTOR3(100, 0, 0));
  EXPECT_EQ(a->spare, 42);
  EXPECT_FLOAT_EQ(static_cast<const AIObjCoverPoint*>(a)->GetRotation().y, 0.5f);
  // Saved again: the same layout up to the label.
  std::stringstream again;
  ASSERT_TRUE(reg.Save(again));
  const auto tokens = [](const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string t; in >> t && out.size() < 21;) out.push_back(t);
    return out;
  };
  EXPECT_EQ(tokens(again.str()), tokens(file));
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
