// The marker brain's blows: the blade segment on the bone, each target hit
// once per marker window, the own group spared, the player struck on its
// controller, pushed and shown where the blow came from; the saved brain
// keeps only the marker text.
#include "Entity/Ability/BrainAb.h"
#include "Entity/Ability/InventoryAb.h"
#include "Entity/Brain/Brain.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Brain/MarkerBrain.h"
#include "EntityFixture.h"
#include "HitMarkerPicture.h"
#include "LUA/Control/EntityList.h"
#include "persons/AnimationMapping.h"

namespace {

class MarkerBrainTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    RegisterStartupBrains();
    Describe("models/guard.xml", "<entity><RpgAb/><BrainAb><Marker/></BrainAb></entity>");
    for (int i = 0; i < 4; ++i) MakePerson(i, "models/guard.msh", 10, true, i == 3);
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    // The swinger and a comrade in group 1, a stranger in group 2, the hero.
    const int groups[] = {1, 1, 2, 3};
    for (int i = 0; i < 4; ++i) list->GetByID(i)->hostilityGroup = groups[i];
    brain = dynamic_cast<CMarkerBrain*>(list->GetByID(0)->Ability<CBrainAb>(kBrainSlot)->GetBrain(kBrainTypeMarker));
    ASSERT_NE(brain, nullptr);
    brain->activeMarker = &swing;
  }
  void TearDown() override {
    GetEventQueue()->Clear();
    list.reset();
    EntityTest::TearDown();
  }
  static MarkerHit Body(int entity, float multiplier = 1.0f) {
    MarkerHit h;
    h.entity = entity;
    h.bone = 4;
    h.multiplier = multiplier;
    h.point = D3DXVECTOR3(10.0f, 120.0f, 0.0f);
    h.shape = reinterpret_cast<const void*>(uintptr_t(100 + entity));
    return h;
  }
  std::vector<CDamageEvent> Damage() const {
    std::vector<CDamageEvent> out;
    GetEventQueue()->ForEach([&](const CEvent& e) {
      if (e.type == kEventDamage) out.push_back(static_cast<const CDamageEvent&>(e));
    });
    return out;
  }

  AnimationMarker swing, secondSwing;
  std::unique_ptr<EntityList> list;
  CMarkerBrain* brain = nullptr;
};

TEST_F(MarkerBrainTest, EachTargetIsHitOncePerWindowAndTheOwnGroupIsSpared) {
  HitMarkerPicture picture;
  ASSERT_TRUE(picture.ready());
  EXPECT_FLOAT_EQ(brain->ToolDamage(), 15.0f) << "bare hands";
  const D3DXMATRIX previous(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 100, 0, 1);
  const D3DXMATRIX current(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 20, 100, 0, 1);
  ASSERT_TRUE(brain->BuildSweep(current, &previous, 10.0f, 60.0f));
  ASSERT_EQ(brain->sweep.size(), 1u);
  // The blade lies along the bone's x axis, here the world's -z.
  EXPECT_NEAR(brain->sweep[0].start.z, -10.0f, 1e-4f);
  EXPECT_NEAR(brain->sweep[0].end.z, -60.0f, 1e-4f);
  EXPECT_NEAR(brain->sweep[0].length, 50.0f, 1e-4f);
  EXPECT_NEAR(brain->sweepDirection.x, 1.0f, 1e-6f) << "the bone moved along +x";
  EXPECT_FALSE(brain->BuildSweep(current, nullptr, 10.0f, 60.0f)) << "no previous pose, no sweep";

  // The same stranger in the blade on five steps, a comrade and the swinger
  // itself: one event, for the stranger, with the part's multiplier.
  for (int step = 0; step < 5; ++step) brain->ApplyHits({Body(2, 2.0f), Body(1), Body(0)}, 1.0f);
  auto hits = Damage();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].target, 2);
  EXPECT_EQ(hits[0].sender, 0);
  EXPECT_EQ(hits[0].desc.kind, 3);
  EXPECT_FLOAT_EQ(hits[0].desc.damage, 30.0f);
  EXPECT_FLOAT_EQ(hits[0].desc.staminaDamage, 50.0f);
  EXPECT_EQ(hits[0].desc.bone, 4);
  EXPECT_FLOAT_EQ(hits[0].desc.pushStrength, 1500.0f);

  // The hero on its controller: the tool's damage; a new window hits the
  // stranger again.
  MarkerHit hero;
  hero.entity = 3;
  hero.controller = true;
  auto* inventory = new CInventoryAb();
  InventoryItem knife;
  knife.name = "knife";
  knife.damage = 40;
  inventory->items["knife"] = knife;
  inventory->currentName = "knife";
  list->GetByID(0)->SetAbility(kInventorySlot, inventory);
  EXPECT_EQ(picture.Shown(), 0u) << "blows on others show the hero nothing";
  brain->ApplyHits({hero}, 1.0f);
  EXPECT_EQ(picture.Shown(), 1u) << "the hero's hit marker";
  brain->activeMarker = &secondSwing;
  brain->ApplyHits({Body(2)}, 1.0f);
  hits = Damage();
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[1].target, 3);
  EXPECT_FLOAT_EQ(hits[1].desc.damage, 40.0f);
  EXPECT_FLOAT_EQ(hits[1].desc.staminaDamage, 25.0f);
  EXPECT_EQ(hits[2].target, 2);
  // A closed window forgets its targets.
  brain->EndWindow();
  EXPECT_TRUE(brain->hitPairs.empty());
}

// The saved brain holds its marker text; the marker itself is found again
// in the playing clip, never read back as an address.
TEST_F(MarkerBrainTest, OnlyTheMarkerTextIsSaved) {
  brain->markerText = "Bip01 R Hand";
  brain->boneIndex = 12;
  std::ostringstream out;
  ASSERT_TRUE(list->Save(out));
  brain->markerText.clear();
  std::istringstream in(out.str());
  ASSERT_TRUE(list->Load(in, "marker.sav"));
  auto* loaded =
      dynamic_cast<CMarkerBrain*>(list->GetByID(0)->Ability<CBrainAb>(kBrainSlot)->GetBrain(kBrainTypeMarker));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->markerText, "Bip01 R Hand");
  EXPECT_EQ(loaded->activeMarker, nullptr);
  EXPECT_EQ(loaded->boneIndex, -1);
}

// A segment starts at its start and points at its end; a zero-length one
// has no direction.
TEST(MarkerSegments, DirectionAndLength) {
  const MarkerSegment s = MakeMarkerSegment(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 30, 40), D3DXVECTOR3(1, 1, 1));
  EXPECT_FLOAT_EQ(s.length, 50.0f);
  EXPECT_FLOAT_EQ(s.direction.y, 0.6f);
  EXPECT_FLOAT_EQ(s.direction.z, 0.8f);
  const MarkerSegment zero = MakeMarkerSegment(D3DXVECTOR3(5, 5, 5), D3DXVECTOR3(5, 5, 5), D3DXVECTOR3(5, 5, 5));
  EXPECT_EQ(zero.length, 0.0f);
  EXPECT_EQ(zero.direction, D3DXVECTOR3(0, 0, 0));
}

}  // namespace
