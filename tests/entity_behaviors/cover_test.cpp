// Taking cover on plain entities (no level): the cover search over the
// markers near the owner (free ones whose hide attacks reach the enemy, the
// nearest first), the cover-attack point searches, the marker held while a
// behaviour exists and found again after a load, a cover attack without its
// marker, the attacks out of a cover and the lining up on the mark.
#include <memory>
#include <string>

#include "../entity_game/EntityFixture.h"
#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/BehaviorCatalogue.h"
#include "Entity/Behavior/BehaviorRequests.h"
#include "Entity/Behavior/CoverAttackBehavior.h"
#include "Entity/Behavior/CoverBehavior.h"
#include "Entity/Brain/AIObjectRegistry.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/AnimationHelper/SectorAI.h"
#include "persons/AnimationMapping.h"
#include "LUA/Control/EntityList.h"
#include "core/XmlTree.h"

namespace {

constexpr float kPi = 3.14159265f;

// The owner's weapon tree: behind a "crate" the hide attacks and the
// cover-attack sides reach 30 degrees either side of the marker's heading, up
// to 20 m; a "barrel" has hide attacks but no cover-attack node.
const char* const kTree =
    "<entity><AnimationAb><mapping path=\"anims/none\"><nowpn>"
    "<hide><crate><attack><front angle=\"30\" distance_far=\"20\"><shoot name=\"hide_shoot\"/></front></attack>"
    "</crate><barrel><attack><front angle=\"30\" distance_far=\"20\"><shoot name=\"barrel_shoot\"/></front>"
    "</attack></barrel></hide>"
    "<cover_attack><crate>"
    "<valid><front angle=\"30\" distance_far=\"20\"><shoot name=\"valid_shoot\"/></front></valid>"
    "<attack><front angle=\"30\" distance_far=\"20\"><shoot name=\"cover_shoot\" exit=\"1\"/></front></attack>"
    "</crate></cover_attack>"
    "</nowpn></mapping></AnimationAb></entity>";

class CoverTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    RegisterStartupBehaviors();
    MakePerson(0, "models/guard.msh");
    MakePerson(1, "models/hero.msh", 10, true, true);
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    owner = list->GetByID(0);
    enemy = list->GetByID(1);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(enemy, nullptr);
    owner->SetPosition(D3DXVECTOR3(0, 0, 0));
    owner->hostilityGroup = 1;
    enemy->hostilityGroup = 2;
    // The enemy stands 10 m along +x: a marker with heading 0 faces it.
    enemy->SetPosition(D3DXVECTOR3(1000, 0, 0));
    GiveTree(owner);
    SetAIObjectRegistry(&registry);
  }
  void TearDown() override {
    SetAIObjectRegistry(nullptr);
    list.reset();
    registry.Clear();
    EntityTest::TearDown();
  }
  static void GiveTree(CEntity* e) {
    XmlNode* tree = ParseXmlTree(kTree, "cover tree");
    ASSERT_NE(tree, nullptr);
    e->Ability<CAnimationAb>(kAnimationSlot)->LoadFromXml(tree);
    tree->Destroy();
    delete tree;
  }
  AIObjCoverPoint* Marker(const char* kind, const D3DXVECTOR3& at, float yaw) {
    auto* m = new AIObjCoverPoint();
    m->SetName(kind);
    m->position = at;
    m->rotation = D3DXVECTOR3(0, yaw, 0);
    registry.Insert(m);
    return m;
  }

  AIObjectRegistry registry;
  std::unique_ptr<EntityList> list;
  CEntity* owner = nullptr;
  CEntity* enemy = nullptr;
};

}  // namespace

// The search passes over a cover facing away from the enemy (its crate would
// stand on the wrong side: the enemy's fire reaches the NPC there), an
// occupied one and one out of range, and takes the nearest that remains.
TEST_F(CoverTest, TheSearchTakesTheNearestFreeCoverFacingTheEnemy) {
  Marker("crate", D3DXVECTOR3(100, 0, 0), kPi);  // faces away from the enemy
  AIObjCoverPoint* taken = Marker("crate", D3DXVECTOR3(0, 0, -200), 0.0f);
  taken->occupied = 1;
  Marker("crate", D3DXVECTOR3(0, 0, 2500), 0.0f);  // beyond the radius
  AIObjCoverPoint* nearer = Marker("crate", D3DXVECTOR3(0, 0, 300), 0.0f);
  AIObjCoverPoint* farther = Marker("barrel", D3DXVECTOR3(0, 0, 500), 0.1f);

  CoverSearchResult r;
  r.owner = owner;
  r.enemy = enemy;
  ASSERT_TRUE(FindCoverPoint(r, 2000.0f));
  EXPECT_EQ(r.marker, nearer);
  EXPECT_EQ(r.position, nearer->position);
  EXPECT_EQ(r.kind, "crate");
  EXPECT_EQ(r.facing, 0.0f);

  {
    // While one NPC's cover holds the nearer marker the next search takes the
    // other; it is free again once that cover is gone.
    CCoverBehavior cover(enemy, nearer);
    EXPECT_EQ(nearer->occupied, 1);
    ASSERT_TRUE(FindCoverPoint(r, 2000.0f));
    EXPECT_EQ(r.marker, farther);
    EXPECT_EQ(r.kind, "barrel");
    EXPECT_EQ(r.facing, 0.1f);
  }
  EXPECT_EQ(nearer->occupied, 0);
  ASSERT_TRUE(FindCoverPoint(r, 2000.0f));
  EXPECT_EQ(r.marker, nearer);

  // The enemy off to the side of every marker: no cover faces it.
  enemy->SetPosition(D3DXVECTOR3(0, 0, 1500));
  CoverSearchResult none;
  none.owner = owner;
  none.enemy = enemy;
  EXPECT_FALSE(FindCoverPoint(none, 2000.0f));
  EXPECT_EQ(none.marker, nullptr);
}

TEST_F(CoverTest, CoverAttackPointsNeedValidSectorsAndTheAttackSearchAlsoTheTarget) {
  AIObjCoverPoint* barrel = Marker("barrel", D3DXVECTOR3(0, 0, 100), 0.0f);  // no cover-attack node
  AIObjCoverPoint* away = Marker("crate", D3DXVECTOR3(0, 0, 200), kPi);
  AIObjCoverPoint* facing = Marker("crate", D3DXVECTOR3(0, 0, 400), 0.0f);
  (void)barrel;
  const D3DXVECTOR3 target = enemy->GetPosition();
  EXPECT_EQ(FindCoverAttackPoint(enemy, owner, target), facing);
  EXPECT_EQ(FindCoverPoint(owner, target), away) << "any crate suits; the point takes no part";
  // The request stand-in answers the marker's position.
  D3DXVECTOR3 point(0, 0, 0);
  ASSERT_TRUE(FindCoverAttackPoint(enemy, owner, target, &point));
  EXPECT_EQ(point, facing->position);
  // Requested at that position, the cover attack takes that marker.
  BehaviorRequest request;
  request.point = point;
  std::unique_ptr<CBehavior> made(MakeRequestedBehavior("CoverAttack", request));
  auto* coverAttack = dynamic_cast<CCoverAttackBehavior*>(made.get());
  ASSERT_NE(coverAttack, nullptr);
  EXPECT_EQ(coverAttack->coverMarker, facing);
  EXPECT_EQ(facing->occupied, 1);
  EXPECT_EQ(FindCoverAttackPoint(enemy, owner, target), nullptr) << "the only suitable marker is taken";
  coverAttack->Attach(owner);
  EXPECT_TRUE(CoverAttackFindsAttack(coverAttack, target));
  EXPECT_FALSE(CoverAttackFindsAttack(coverAttack, D3DXVECTOR3(-1000, 0, 0)));
  made.reset();
  EXPECT_EQ(facing->occupied, 0) << "released with the behaviour";
}

// A cover attack without a marker (made by name, or whose marker a load did
// not find again) ends at its first update and walks nowhere, whatever the
// owner's battle state.
TEST_F(CoverTest, ACoverAttackWithoutItsMarkerEndsAtOnce) {
  for (bool battle : {false, true}) {
    SCOPED_TRACE(battle ? "in battle" : "not in battle");
    owner->Ability<CRpgAb>(kRpgSlot)->battle = battle;
    std::unique_ptr<CBehavior> made(FindBehaviorRow("CoverAttack")->creator(nullptr));
    auto* b = dynamic_cast<CCoverAttackBehavior*>(made.get());
    ASSERT_NE(b, nullptr);
    b->Attach(owner);
    b->Start();
    EXPECT_TRUE(b->Update());
    EXPECT_EQ(b->move, nullptr);
    EXPECT_EQ(b->toStay, nullptr);
  }

  // Saved on its way to the cover; the level the game loads into has no
  // such marker.
  AIObjCoverPoint* marker = Marker("crate", D3DXVECTOR3(0, 0, 400), 0.0f);
  auto* ab = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  auto* b = new CCoverAttackBehavior(marker);
  ab->SetBehaviorInstant(b);
  b->state = CCoverAttackBehavior::MOVE;
  const std::string file = SavedEntities(*list);
  registry.Clear();
  Marker("crate", D3DXVECTOR3(0, 0, 400), 0.0f);  // ID 1 now, not the saved 0
  ASSERT_TRUE(LoadEntities(*list, file, "l01/cover.emsav"));
  owner = list->GetByID(0);
  auto* loaded = dynamic_cast<CCoverAttackBehavior*>(owner->Ability<CBehaviorAb>(kBehaviorSlot)->GetCurrent());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->coverMarker, nullptr);
  EXPECT_EQ(loaded->coverMarkerId, -1);
  EXPECT_EQ(loaded->coverPoint, D3DXVECTOR3(0, 0, 400));
  EXPECT_TRUE(loaded->Update());
}

// A saved cover (as a battle holds it) and a saved cover attack load back
// with their fields; each takes its marker again by ID.
TEST_F(CoverTest, CoverAndCoverAttackSaveAndLoadWithTheirMarkers) {
  AIObjCoverPoint* crate = Marker("crate", D3DXVECTOR3(0, 0, 300), 0.25f);
  AIObjCoverPoint* other = Marker("crate", D3DXVECTOR3(0, 0, -300), 0.5f);
  auto* cover = new CCoverBehavior(enemy, crate);
  auto* ab = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  ab->SetBehaviorInstant(cover);
  cover->inCover = 1;
  cover->state = CCoverBehavior::ATTACK;
  auto* coverAttack = new CCoverAttackBehavior(other);
  ab->SetBehavior(coverAttack);
  coverAttack->target = enemy;
  coverAttack->targetId = 1;
  coverAttack->targetIsPlayer = 1;
  coverAttack->atCover = 1;
  coverAttack->exit = 1;
  coverAttack->state = CCoverAttackBehavior::STAY;
  const std::string file = SavedEntities(*list);
  // The level the game loads into starts with its markers free.
  crate->occupied = 0;
  other->occupied = 0;
  ASSERT_TRUE(LoadEntities(*list, file, "l01/cover.emsav"));
  owner = list->GetByID(0);
  ab = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  auto* c = dynamic_cast<CCoverBehavior*>(ab->GetCurrent());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->owner, owner);
  EXPECT_EQ(c->enemy, list->GetPlayer());
  EXPECT_EQ(c->coverMarker, crate);
  EXPECT_EQ(crate->occupied, 1);
  EXPECT_EQ(c->coverKind, "crate");
  EXPECT_EQ(c->coverFacing, 0.25f);
  EXPECT_EQ(c->coverPosition, D3DXVECTOR3(0, 0, 300));
  EXPECT_EQ(c->inCover, 1);
  EXPECT_EQ(c->state, int32_t(CCoverBehavior::ATTACK));
  auto* a = dynamic_cast<CCoverAttackBehavior*>(ab->GetNext());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->coverMarker, other);
  EXPECT_EQ(other->occupied, 1);
  EXPECT_EQ(a->target, list->GetPlayer());
  EXPECT_EQ(a->state, uint32_t(CCoverAttackBehavior::STAY));
  EXPECT_EQ(a->atCover, 1);
  EXPECT_EQ(a->exit, 1);
  EXPECT_EQ(SavedEntities(*list), file) << "saving again gives the same file";
}

// In cover the NPC attacks while a hide attack reaches the enemy; once none
// does it leaves the cover (no leave animation here: at once) and the cover
// ends. A dead enemy ends it too.
TEST_F(CoverTest, InCoverItAttacksWhileTheEnemyIsInReachAndLeavesAfter) {
  AIObjCoverPoint* crate = Marker("crate", D3DXVECTOR3(0, 0, 300), 0.0f);
  CCoverBehavior cover(enemy, crate);
  cover.Attach(owner);
  cover.Start();
  ASSERT_NE(cover.sectors, nullptr);
  EXPECT_EQ(cover.sectors->origin, crate->position);
  cover.inCover = 1;
  EXPECT_FALSE(cover.Update());
  EXPECT_EQ(cover.state, int32_t(CCoverBehavior::ATTACK));
  EXPECT_EQ(owner->GetPosition(), crate->position) << "attacks are played from the mark";
  const AnimationMappingEntry* playing = owner->Ability<CAnimationAb>(kAnimationSlot)->CurrentEntry();
  ASSERT_NE(playing, nullptr);
  EXPECT_EQ(playing->name, "hide_shoot");

  cover.state = CCoverBehavior::NONE;
  enemy->SetPosition(D3DXVECTOR3(-1000, 0, 300));
  EXPECT_TRUE(cover.Update());

  CCoverBehavior again(enemy, crate);
  again.Attach(owner);
  again.Start();
  enemy->SetPosition(D3DXVECTOR3(1000, 0, 300));
  enemy->GetPersRecord()->dead = 1;
  EXPECT_TRUE(again.Update());
}

TEST_F(CoverTest, LiningUpOnTheMarkEndsWithinFiveDegreesOfItsHeading) {
  GetStepTime()->step = 0.02f;  // 20 units a step onto the mark
  struct Case {
    const char* what;
    D3DXVECTOR3 from;
    float degreesOff;
    bool done;
  };
  const Case cases[] = {
      {"on the mark, 4 degrees off", D3DXVECTOR3(0, 0, 290), 4.0f, true},
      {"on the mark, 6 degrees off turns first", D3DXVECTOR3(0, 0, 290), 6.0f, false},
      {"farther than a step", D3DXVECTOR3(0, 0, 250), 0.0f, false},
  };
  const D3DXVECTOR3 mark(0, 0, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner->SetPosition(c.from);
    // A turn of 0.1 degrees in this step cannot close the gap above 5.
    owner->SetYaw(c.degreesOff * kPi / 180.0f);
    EXPECT_EQ(AlignOnMark(owner, mark, 0.0f, 5.0f), c.done);
    if (c.from.z == 290) EXPECT_EQ(owner->GetPosition(), mark);
  }
}

// A second cover attack requested while one runs is absorbed (deleted
// unstarted): its marker does not stay taken.
TEST_F(CoverTest, AnAbsorbedCoverAttackRequestLeavesItsMarkerFree) {
  AIObjCoverPoint* first = Marker("crate", D3DXVECTOR3(0, 0, 200), 0.0f);
  AIObjCoverPoint* second = Marker("crate", D3DXVECTOR3(0, 0, 400), 0.0f);
  auto* ab = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  ab->SetBehaviorInstant(new CCoverAttackBehavior(first));
  ab->SetBehavior(new CCoverAttackBehavior(second));
  EXPECT_EQ(ab->GetNext(), nullptr) << "absorbed";
  EXPECT_EQ(first->occupied, 1);
  EXPECT_EQ(second->occupied, 0);
  EXPECT_EQ(FindCoverAttackPoint(enemy, owner, enemy->GetPosition()), second);
}
