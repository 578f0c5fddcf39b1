// The start of the partner's staged fight from the hero's orders: once the
// hero (entity 0) and the partner (entity 9) share a room volume (kind 24),
// the hero's control is blocked and the partner fights the hero at the room's
// fight node (a waypoint of kind 1) nearest the hero; a fight that runs
// already (a saved game loaded during one) is not started again.
#include "../physics_volumes/VolumeRows.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Behavior/FightBehavior.h"
#include "Entity/Misc/HeroOrderWorld.h"
#include "EntityFixture.h"
#include "LUA/Control/EntityList.h"
#include "LUA/Control/GameMgr.h"
#include "PhysX/LevelVolumes.h"
#include "game/PlayerController.h"
#include "world/SceneRecords.h"
#include "world/TriggerActions.h"

namespace {

class FightStartTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    RegisterStartupBehaviors();
    MakePerson(0, "models/hero.msh", 10, true, true);
    MakePerson(9, "models/partner.msh");
    for (int slot : {0, 9})
      for (int k = 0; k < 3; ++k) PersonTable[slot]->position[k] = 0.0f;
    PersonTable[9]->position[0] = 900.0f;
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    saved = game()->m_pEM;
    game()->m_pEM = list.get();
    LevelVolumeRecords = {VolumeRow(24, {450, 0, 0}, {600, 200, 300})};
    UpdateLevelVolumes();
    // Fight nodes (kind 1) in the room and one outside; a plain node (kind
    // 0) nearest the hero does not count.
    Waypoints.Clear();
    const float nodes[][4] = {{700, 0, 0, 1}, {100, 0, 40, 1}, {-2000, 0, 0, 1}, {10, 0, 0, 0}};
    for (const auto& n : nodes) {
      WaypointNode node;
      node.enabled = 1;
      node.kind = uint8_t(n[3]);
      for (int k = 0; k < 3; ++k) node.position[k] = n[k];
      Waypoints.nodes.push_back(node);
      Waypoints.links.emplace_back();
    }
    HeroControlBlocked = 0;
  }
  void TearDown() override {
    HeroControlBlocked = 0;
    Waypoints.Clear();
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
    game()->m_pEM = saved;
    list.reset();
    EntityTest::TearDown();
  }
  CBehavior* PartnerNow() { return list->GetByID(9)->Ability<CBehaviorAb>(kBehaviorSlot)->GetCurrent(); }

  std::unique_ptr<EntityList> list;
  EntityList* saved = nullptr;
};

}  // namespace

TEST_F(FightStartTest, ThePartnerFightsTheHeroAtTheRoomsFightNodeNearestTheHero) {
  HeroWorld& world = *GetEntityHeroWorld();
  uint8_t fightState = 0;
  world.StepFight(fightState);
  EXPECT_EQ(fightState, 2);
  EXPECT_EQ(HeroControlBlocked.load(), 1);
  auto* fight = dynamic_cast<CFightBehavior*>(PartnerNow());
  ASSERT_NE(fight, nullptr);
  EXPECT_EQ(fight->partner, list->GetByID(0));
  EXPECT_EQ(fight->meetingPoint, D3DXVECTOR3(100, 0, 40));
  EXPECT_EQ(LogRows("fight of entity 9 with the hero starts at (100, 0, 40)"), 1u);

  // The fight state lost (a saved game loaded during the fight): the
  // running fight goes on, no second one starts.
  fightState = 0;
  world.StepFight(fightState);
  EXPECT_EQ(fightState, 2);
  EXPECT_EQ(PartnerNow(), fight);
}

TEST_F(FightStartTest, NoFightWhileThePartnerIsOutsideTheHerosRoom) {
  PersonTable[9]->position[0] = 1500.0f;
  uint8_t fightState = 0;
  GetEntityHeroWorld()->StepFight(fightState);
  EXPECT_EQ(fightState, 0);
  EXPECT_EQ(HeroControlBlocked.load(), 0);
  const CBehavior* now = PartnerNow();
  EXPECT_TRUE(!now || now->typeId != 32);
}
