// The TeamMate behaviour on the demo level, the sentry the team-mate: it
// takes up the battle stance and stands while its leader is within 10 m;
// a leader farther away is followed over the web through the doorway into
// the second room; a script's order interrupts it and it is the team-mate
// again afterwards; a hostile person in view is turned to and attacked
// (aimed at) beside the hero, a dead one or one of its own group never;
// the battle sectors it tests are drawn only under "edebug"; the demo's
// team-mate, handed the pistol, shoots the hero's enemy.
#include "BehaviorWorld.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/TeamMateBehavior.h"
#include "Entity/EntityScriptApi.h"
#include "PhysX/DebugDraw.h"
#include "core/ConsoleVars.h"
#include "game/Projectiles.h"
#include "persons/PersonTable.h"

namespace {

class TeamMateTest : public BehaviorWorldTest {
 protected:
  void SetUpMate() {
    guard = LoadGuard();
    ASSERT_NE(guard, nullptr);
    mate = Named("sentry");
    ASSERT_NE(mate, nullptr);
    hero = list->GetPlayer();
    ASSERT_NE(hero, nullptr);
    Behaviors(mate)->SetBehavior(new CStayBehavior());
    Behaviors(mate)->SetAsDefault();
    Step(5);
  }
  // The sentry's set with a battle sector ahead (out to 15 m) whose attack
  // is its pistol shot (the spine follows the target).
  void ArmMate() {
    const std::string weapon = mate->Ability<CRpgAb>(kRpgSlot)->GetWeaponName();
    const std::string xml = "<entity><AnimationAb><mapping path=\"anims/guard\"><" + weapon + ">" +
                            "<stay><idle name=\"idle\" loop=\"0\"/></stay>"
                            "<battle><ahead angle=\"60\" distance_near=\"0\" distance_far=\"15\">"
                            "<shoot name=\"shoot\" loop=\"0\" spinelookat=\"1\"/></ahead></battle>"
                            "</" + weapon + "></mapping></AnimationAb></entity>";
    XmlNode* tree = ParseXmlTree(xml.c_str(), "armed sentry");
    ASSERT_NE(tree, nullptr);
    mate->Ability<CAnimationAb>(kAnimationSlot)->LoadFromXml(tree);
    tree->Destroy();
    delete tree;
  }
  // The guard out of the game (it neither moves nor is an enemy) at a place.
  void ParkGuard(const D3DXVECTOR3& at) {
    guard->Disable();
    SetEntityPosition(guard, at);
  }
  CTeamMateBehavior* Follow(CEntity* leader) {
    auto* team = new CTeamMateBehavior(leader);
    Behaviors(mate)->SetBehavior(team);
    return team;
  }
  // Steps until the state is reached; false when it is not within `limit`.
  bool StepUntil(const CTeamMateBehavior* team, uint32_t state, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (team->state == state) return true;
      Step();
    }
    return team->state == state;
  }
  // The behaviour that runs: the current one, else the default.
  static CBehavior* Running(CEntity* e) {
    CBehavior* current = Behaviors(e)->GetCurrent();
    return current ? current : Behaviors(e)->GetDefault();
  }
  CEntity* guard = nullptr;
  CEntity* mate = nullptr;
  CEntity* hero = nullptr;
};

TEST_F(TeamMateTest, TheLeaderWithinTenMetresIsWaitedForAndFartherOneFollowed) {
  SetUpMate();
  if (HasFatalFailure()) return;
  const D3DXVECTOR3 start = mate->GetPosition();
  ParkGuard(start + D3DXVECTOR3(999.0f, 0, 0));
  CTeamMateBehavior* team = Follow(guard);
  ASSERT_TRUE(StepUntil(team, CTeamMateBehavior::STAY, 60)) << "state " << team->state;
  EXPECT_TRUE(mate->Ability<CRpgAb>(kRpgSlot)->battle) << "in the battle stance first";
  Step(30);
  EXPECT_EQ(team->state, uint32_t(CTeamMateBehavior::STAY));
  // 1000.5 units away the leader is far: the team-mate walks after it, over
  // the web through the doorway into the second room (its walks end 3 m
  // short of the node nearest the leader).
  ParkGuard(mate->GetPosition() + D3DXVECTOR3(1000.5f, 0, 0));
  Step();
  EXPECT_EQ(team->state, uint32_t(CTeamMateBehavior::MOVE));
  float farthest = mate->GetPosition().x;
  for (int i = 0; i < 1500 && farthest < 100.0f; ++i) {
    Step();
    farthest = std::max(farthest, mate->GetPosition().x);
  }
  EXPECT_GT(farthest, 100.0f) << "in the second room; at " << mate->GetPosition().x << ", "
                              << mate->GetPosition().z;
  // The leader come near again: it stands.
  ParkGuard(mate->GetPosition() + D3DXVECTOR3(200.0f, 0, 0));
  EXPECT_TRUE(StepUntil(team, CTeamMateBehavior::STAY, 300)) << "state " << team->state;
}

TEST_F(TeamMateTest, AnOrderInterruptsTheTeamMateWhichThenFollowsAgain) {
  SetUpMate();
  if (HasFatalFailure()) return;
  ParkGuard(D3DXVECTOR3(5000, 0, 0));
  auto* team = new CTeamMateBehavior();
  Behaviors(mate)->SetBehavior(team);
  Behaviors(mate)->SetAsDefault();
  ASSERT_TRUE(StepUntil(team, CTeamMateBehavior::STAY, 60)) << "the hero is near";
  EXPECT_EQ(team->leader, hero) << "no leader given: the player";
  const D3DXVECTOR3 point(-150.0f, mate->GetPosition().y, 250.0f);
  entityscript::EntityMove(mate, Vec3(point.x, point.y, point.z), std::string());
  Step();
  ASSERT_NE(Behaviors(mate)->GetCurrent(), nullptr);
  EXPECT_EQ(Behaviors(mate)->GetCurrent()->typeId, 2) << "the order runs";
  int steps = 0;
  while (Behaviors(mate)->GetCurrent() && steps < 1500) {
    Step();
    ++steps;
  }
  EXPECT_EQ(Behaviors(mate)->GetCurrent(), nullptr) << "the walk ended";
  EXPECT_LT(std::hypot(mate->GetPosition().x - point.x, mate->GetPosition().z - point.z), 60.0f);
  EXPECT_EQ(Behaviors(mate)->GetDefault(), team);
  EXPECT_TRUE(StepUntil(team, CTeamMateBehavior::STAY, 60)) << "the team-mate again";
}

TEST_F(TeamMateTest, AHostilePersonInViewIsTurnedToAndAttackedBesideTheHero) {
  struct Case {
    const char* name;
    int group;      // the guard's hostility group (the sentry's is 1)
    bool dead;
    bool attacked;
  };
  const Case cases[] = {
      {"a hostile person", 2, false, true},
      {"one of its own group", 1, false, false},
      {"a dead hostile person", 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpMate();
    if (HasFatalFailure()) return;
    ArmMate();
    if (HasFatalFailure()) return;
    // The guard stands 3 m from the sentry, 40 degrees to its right, in
    // its view (its entity stays out of the game step, so it keeps still).
    const D3DXVECTOR3 at = mate->GetPosition();
    const float h = Heading(mate) + 0.6981317f;
    ParkGuard(D3DXVECTOR3(at.x + 300.0f * std::sin(h), at.y, at.z + 300.0f * std::cos(h)));
    guard->Enable();
    Behaviors(guard)->SetBehaviorInstant(new CDummyBehavior());
    guard->hostilityGroup = c.group;
    // The demo's other persons of another group (the armed ones and the
    // machines) are made friends: the guard is the only one who may be
    // hostile.
    for (const char* other : {"soldier", "watchman", "launcher", "hoverbot"})
      if (CEntity* e = Named(other)) e->hostilityGroup = 1;
    if (c.dead) guard->Ability<CRpgAb>(kRpgSlot)->SetParamFloat(kRpgHP, 0.0f);
    CTeamMateBehavior* team = Follow(hero);
    bool aimed = false, turned = false;
    for (int i = 0; i < 240 && !aimed; ++i) {
      Step();
      turned = turned || team->state == CTeamMateBehavior::PRE_ATTACK;
      aimed = team->state == CTeamMateBehavior::ATTACK && mate->GetPersRecord()->AimTarget == guard->GetID();
    }
    EXPECT_EQ(turned, c.attacked);
    EXPECT_EQ(aimed, c.attacked) << "state " << team->state;
    if (c.attacked) {
      EXPECT_EQ(team->enemy, guard);
      float off = 0.0f;
      AngleDifference(Heading(mate), h, &off);
      EXPECT_LT(std::fabs(off), 0.1f) << "turned to it first";
    } else {
      EXPECT_EQ(team->enemy, nullptr);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(TeamMateTest, TheSectorsItTestsAreDrawnOnlyUnderTheEntityDebugSwitch) {
  SetUpMate();
  if (HasFatalFailure()) return;
  ArmMate();
  if (HasFatalFailure()) return;
  const D3DXVECTOR3 at = mate->GetPosition();
  const float h = Heading(mate);
  guard->hostilityGroup = 2;
  SetEntityPosition(guard, D3DXVECTOR3(at.x + 300.0f * std::sin(h), at.y, at.z + 300.0f * std::cos(h)));
  CTeamMateBehavior team(hero);
  team.Attach(mate);
  for (const uint8_t edebug : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(edebug));
    cv::edebug = edebug;
    const uint32_t before = GetDebugDraw()->TriangleVertexCount();
    EXPECT_TRUE(team.IsValidEnemy(guard));
    const uint32_t drawn = GetDebugDraw()->TriangleVertexCount() - before;
    if (edebug)
      EXPECT_GT(drawn, 0u);
    else
      EXPECT_EQ(drawn, 0u) << "nothing drawn in normal play";
  }
  cv::edebug = 0;
  team.owner = nullptr;
}

// The demo's staging of the follow: the team-mate in the first room's far
// corner, the hero walked to the second room's far corner, more than 10 m
// away: the team-mate walks after him through the doorway, the team-mate
// behaviour all the while, and stands in the second room.
TEST_F(TeamMateTest, TheDemosTeamMateFollowsTheHeroFromCornerToCornerThroughTheDoorway) {
  guard = LoadGuard();
  ASSERT_NE(guard, nullptr);
  mate = Named("mate");
  ASSERT_NE(mate, nullptr);
  hero = list->GetPlayer();
  ASSERT_NE(hero, nullptr);
  ParkGuard(D3DXVECTOR3(-150.0f, guard->GetPosition().y, 100.0f));
  SetEntityPosition(mate, D3DXVECTOR3(-470.0f, mate->GetPosition().y, 440.0f));
  Step(60);
  const CBehavior* current = Running(mate);
  ASSERT_NE(current, nullptr);
  ASSERT_EQ(current->typeId, 24);
  const auto* team = static_cast<const CTeamMateBehavior*>(current);
  EXPECT_EQ(team->state, uint32_t(CTeamMateBehavior::STAY)) << "the hero near";
  SetEntityPosition(hero, D3DXVECTOR3(470.0f, hero->GetPosition().y, 30.0f));
  const D3DXVECTOR3 apart = hero->GetPosition() - mate->GetPosition();
  ASSERT_GT(D3DXVec3Length(&apart), 1000.0f);
  bool moved = false;
  float farthest = mate->GetPosition().x;
  for (int i = 0; i < 2400 && !(farthest > 0.0f && team->state == CTeamMateBehavior::STAY); ++i) {
    Step();
    ASSERT_EQ(Running(mate), team);
    moved = moved || team->state == CTeamMateBehavior::MOVE;
    farthest = std::max(farthest, mate->GetPosition().x);
  }
  EXPECT_TRUE(moved);
  EXPECT_GT(farthest, 0.0f) << "through the doorway; at " << mate->GetPosition().x << ", " << mate->GetPosition().z;
  EXPECT_EQ(team->state, uint32_t(CTeamMateBehavior::STAY)) << "it stands by the hero";
}

// The demo's team-mate (its mapping's pistol set has the battle sector and
// the shot that fires the weapon) handed the pistol as the demo's script
// hands it: it turns to the hero's enemy, aims at it and fires, and its
// shots fly from it to the enemy and wound it.
TEST_F(TeamMateTest, HandedThePistolTheDemosTeamMateShootsTheHerosEnemy) {
  guard = LoadGuard();
  ASSERT_NE(guard, nullptr);
  mate = Named("mate");
  ASSERT_NE(mate, nullptr);
  hero = list->GetPlayer();
  ASSERT_NE(hero, nullptr);
  Step(5);
  for (const char* other : {"soldier", "watchman", "launcher", "hoverbot"})
    if (CEntity* e = Named(other)) e->hostilityGroup = mate->hostilityGroup;
  // The guard stands still 1.8 m from the team-mate, clear of the crate.
  const D3DXVECTOR3 at = mate->GetPosition();
  SetEntityPosition(guard, D3DXVECTOR3(at.x, at.y, at.z - 180.0f));
  Behaviors(guard)->SetBehaviorInstant(new CDummyBehavior());
  ASSERT_NE(guard->hostilityGroup, mate->hostilityGroup);
  CRpgAb* guardRpg = guard->Ability<CRpgAb>(kRpgSlot);
  guardRpg->SetParamFloat(kRpgHP, 1000.0f);
  const CBehavior* current = Running(mate);
  ASSERT_NE(current, nullptr);
  ASSERT_EQ(current->typeId, 24) << "a team-mate by its description";
  // Unarmed it has no attack for the guard: it stands.
  Step(60);
  EXPECT_EQ(guardRpg->Param(kRpgHP).floatValue, 1000.0f);
  EXPECT_EQ(mate->GetPersRecord()->AimTarget, -1);
  entityscript::EntityGiveItem(mate, "pistol");
  entityscript::SetBattleState(mate, true);
  ASSERT_EQ(mate->Ability<CRpgAb>(kRpgSlot)->GetWeaponName(), "pistol");
  bool aimed = false, fired = false, towards = false;
  for (int i = 0; i < 600 && !(fired && guardRpg->Param(kRpgHP).floatValue < 1000.0f); ++i) {
    Step();
    const auto* team = static_cast<const CTeamMateBehavior*>(Running(mate));
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->typeId, 24);
    aimed = aimed || (team->state == CTeamMateBehavior::ATTACK && team->enemy == guard &&
                      mate->GetPersRecord()->AimTarget == guard->GetID());
    for (const Projectile& p : Projectiles.slots) {
      if (!p.active || p.shooter != mate->GetID() || fired) continue;
      fired = true;
      // Launched toward the guard: its direction within 15 degrees of the
      // line from the team-mate to the guard (flat).
      const float dx = guard->GetPosition().x - p.position[0], dz = guard->GetPosition().z - p.position[2];
      const float flat = std::hypot(p.direction[0], p.direction[2]) * std::hypot(dx, dz);
      towards = flat > 0.0f && (p.direction[0] * dx + p.direction[2] * dz) / flat > std::cos(0.2617994f);
    }
    StepProjectiles(1.0f / 60.0f);  // the frame's part: the shots fly
  }
  EXPECT_TRUE(aimed) << "attacked the guard, aiming at it";
  EXPECT_TRUE(fired) << "a shot of the team-mate's";
  EXPECT_TRUE(towards) << "fired at the guard";
  EXPECT_LT(guardRpg->Param(kRpgHP).floatValue, 1000.0f) << "a shot struck it";
}

}  // namespace
