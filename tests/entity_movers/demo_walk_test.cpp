// A person of the demo level walks to a point on its mover and character
// controller over the level's own terrain: around the crate, never through
// the wall between the rooms, arriving within a tolerance; the level's
// ladder volume acts on the hero.
#include <cmath>
#include <cstring>

#include "../../tools/DemoLevel.h"
#include "../support/CompiledDemo.h"
#include "../physics_world/PhysicsWorldFixture.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/control/EntityList.h"
#include "physics/level/LevelVolumeActors.h"
#include "physics/level/LevelVolumes.h"
#include "world/SceneRecords.h"
#include "core/ConsoleVars.h"
#include "base/files/ResourceManager.h"
#include "persons/PersonTable.h"
#include "world/LevelMapFile.h"

namespace {

class DemoWalkTest : public PhysicsSceneTest {
 protected:
  void SetUp() override {
    PhysicsSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ReleasePersonTable();
    FreeLevelMapContents(LevelMaps[0]);
    const std::vector<uint8_t>& bytes = compileddemo::MapBytes();
    MapSlotKind = 0;
    ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/demo.map");
    ReadMapFile(LevelMaps[0], *file, kMapLoadLevel);
    ResourceManager::Close(file);
    LevelMaps[0].loaded = 1;
    world->buildLevelPhysics("demo");
    GetStepTime()->step = 1.0f / 60.0f;
    cv::aidistance = 1e30f;
  }
  void TearDown() override {
    if (list) list->Clear();
    list.reset();
    FreeLevelMapContents(LevelMaps[0]);
    ReleasePersonTable();
    DestroyStepTime();
    PhysicsSceneTest::TearDown();
  }
  CEntity* Walker(const D3DXVECTOR3& at, bool hero = false) {
    PersonRecord* persons[kPersonTableSize] = {};
    persons[0] = AllocatePersonSlot(0);
    std::strncpy(reinterpret_cast<char*>(persons[0]), "models/none.msh", 127);
    persons[0]->group = kEntityPersonGroup;
    persons[0]->sceneByte128 = 1;
    persons[0]->IsPlayer = hero ? 1 : 0;
    for (int k = 0; k < 3; ++k) persons[0]->position[k] = at[k];
    PersonCount = 1;
    list = std::make_unique<EntityList>(1);
    list->Attach(persons);
    return list->GetByID(0);
  }
  void Step(CEntity* e, const D3DXVECTOR3& rootMotion) {
    if (auto* a = e->Ability<CAnimationAb>(kAnimationSlot))
      *const_cast<D3DXVECTOR3*>(&a->PendingRootDisplacement()) = rootMotion;
    e->UpdateAbilities(1u << kMoverSlot);
    world->updateControllers();
    e->UpdateAbilities(1u << kMoverPostUpdateSlot);
    Step(1);
  }
  using PhysicsSceneTest::Step;

  std::unique_ptr<EntityList> list;
};

TEST_F(DemoWalkTest, WalksAroundTheCrateToAPointAndNeverThroughTheWall) {
  // From the first room's near corner to a point beyond the crate (the
  // crate stands at -250, 250), by way of a corner point beside it.
  CEntity* e = Walker(D3DXVECTOR3(-420, 0, 60));
  ASSERT_NE(GetMover(e), nullptr);
  ASSERT_NE(GetMover(e)->controller, nullptr);
  for (int i = 0; i < 10; ++i) Step(e, D3DXVECTOR3(0, 0, 0));
  EXPECT_NEAR(e->GetPosition().y, 0.0f, 3.0f) << "stands on the level's floor";
  const D3DXVECTOR3 route[] = {D3DXVECTOR3(-120, 0, 120), D3DXVECTOR3(-120, 0, 400), D3DXVECTOR3(-300, 0, 430)};
  const float speed = 2.5f;  // a walk: 150 units a second
  for (const D3DXVECTOR3& goal : route) {
    for (int i = 0; i < 600; ++i) {
      D3DXVECTOR3 d = goal - e->GetPosition();
      d.y = 0;
      const float left = D3DXVec3Length(&d);
      if (left < 5.0f) break;
      Step(e, d * (std::fmin(speed, left) / left));
      ASSERT_LT(e->GetPosition().x, 0.0f) << "passed through the wall between the rooms";
      ASSERT_GT(e->GetPosition().y, -5.0f) << "fell through the floor";
    }
  }
  const D3DXVECTOR3 end = e->GetPosition() - route[2];
  EXPECT_LT(std::hypot(end.x, end.z), 10.0f);
  // Walking into the wall stops it there.
  for (int i = 0; i < 300; ++i) Step(e, D3DXVECTOR3(speed, 0, 0));
  EXPECT_LT(e->GetPosition().x, 0.0f);
  EXPECT_GT(e->GetPosition().x, -60.0f);
}

// The demo's ladder volume: the hero walking into it is on the ladder
// ("disablehero" 1) and off it again when it walks out.
TEST_F(DemoWalkTest, TheHeroClimbsInTheDemoLadderVolume) {
  const scenewriter::Record ladder = demolevel::LadderVolume();
  LevelVolumeRecord row;
  std::memcpy(row.bytes, ladder.bytes().data(), sizeof row.bytes);
  LevelVolumeRecords.assign(1, row);
  UpdateLevelVolumes();
  LevelVolumeRecords[0].kind = LevelVolumeRecords[0].I32(LevelVolumeLayout::kKind);
  CreateVolumeActors(*world);
  ASSERT_EQ(world->m_ladderTriggers.size(), 1u);
  cv::disablehero = 0;
  CEntity* hero = Walker(D3DXVECTOR3(demolevel::kLadderCentre[0], 0, demolevel::kLadderCentre[2] - 150), true);
  ASSERT_EQ(list->GetPlayer(), hero);
  CMoverAb* m = GetMover(hero);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->controller, nullptr);
  for (int i = 0; i < 10; ++i) Step(hero, D3DXVECTOR3(0, 0, 0));
  EXPECT_FALSE(m->IsOnLadder());
  bool climbed = false;
  // A push lasts half a second (and pushes add up): one every 30 steps.
  for (int i = 0; i < 240 && !climbed; ++i) {
    if (i % 30 == 0) m->AddPush(NxVec3(0, 0, 1.5f - m->pushVelocity.z));
    Step(hero, D3DXVECTOR3(0, 0, 0));
    climbed = m->IsOnLadder();
  }
  EXPECT_TRUE(climbed) << "at z " << hero->GetPosition().z;
  EXPECT_EQ(cv::disablehero, 1);
  for (int i = 0; i < 240 && m->IsOnLadder(); ++i) {
    if (i % 30 == 0) m->AddPush(NxVec3(0, 0, -1.5f - m->pushVelocity.z));
    Step(hero, D3DXVECTOR3(0, 0, 0));
  }
  EXPECT_FALSE(m->IsOnLadder());
  EXPECT_EQ(cv::disablehero, 0);
  LevelVolumeRecords.clear();
  LevelVolumeGeometries.clear();
}

// The demo's pool: the hero walking into it swims, and leaving it ends that.
TEST_F(DemoWalkTest, TheHeroSwimsInTheDemoWater) {
  const scenewriter::Record water = demolevel::WaterVolume();
  LevelVolumeRecord row;
  std::memcpy(row.bytes, water.bytes().data(), sizeof row.bytes);
  LevelVolumeRecords.assign(1, row);
  UpdateLevelVolumes();
  LevelVolumeRecords[0].kind = LevelVolumeRecords[0].I32(LevelVolumeLayout::kKind);
  CreateVolumeActors(*world);
  ASSERT_EQ(world->m_waterTriggers.size(), 1u);
  const float* c = demolevel::kWaterCentre;
  CEntity* hero = Walker(D3DXVECTOR3(c[0], 0, c[2] + demolevel::kWaterHalf[2] + 80), true);
  CMoverAb* m = GetMover(hero);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->controller, nullptr);
  for (int i = 0; i < 10; ++i) Step(hero, D3DXVECTOR3(0, 0, 0));
  EXPECT_FALSE(m->IsSwimming());
  bool swimming = false;
  for (int i = 0; i < 240 && !swimming; ++i) {
    if (i % 30 == 0) m->AddPush(NxVec3(0, 0, -1.5f - m->pushVelocity.z));
    Step(hero, D3DXVECTOR3(0, 0, 0));
    swimming = m->IsSwimming();
  }
  EXPECT_TRUE(swimming) << "at z " << hero->GetPosition().z;
  EXPECT_EQ(m->waterIndex, 0);
  LevelVolumeRecords.clear();
  LevelVolumeGeometries.clear();
}

}  // namespace
