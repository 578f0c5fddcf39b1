// The demo level's crate broken in the loaded demo world by its start
// trigger: its eight pieces come to rest on the floor, its pistol drops
// once, and the pieces and the pistol are drawn where their bodies lie.
#include "DemoCrateWorld.h"
#include "entity/control/GameMgr.h"
#include "persons/models/ModelDrawRequests.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/level/LevelObjectBreaking.h"
#include "persons/models/ModelTable.h"
#include "world/NakModel.h"
#include "world/TriggerActions.h"
#include "app/LevelLoad.h"
#include "world/LevelTrigger.h"
#include "world/WorldLights.h"
#include "scene/WorldDraw.h"
#include "effects/VisualEffects.h"
#include "device/TextureTables.h"
#include "scene/FixedFrame.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

TEST_F(DemoCrateWorldTest, TheStartTriggerBreaksTheDemoCrateIntoPiecesThatRestOnTheFloorAndDropsItsPistol) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;

  GameDynamicBody* crate = world->FindBodyOfRow(0);
  ASSERT_NE(crate, nullptr);
  const size_t itemsBefore = WorldItemRecords.size();
  auto frame = [&] {
    game()->StepPhysics(1.0f / 60.0f);
    world->update(1.0f / 60.0f);
    UpdateGameDynamicBodies(1.0f / 60.0f);
  };
  // The start trigger on a clock of our own, a quarter second a frame: the
  // crate stands until its delay is over, then breaks.
  const TriggerRealTimeSource savedNow = TriggerRealTimeNow;
  TriggerRealTimeNow = &TestTriggerClock::Now;
  const float untilBreak = 1.0f + float(demolevel::kCrateBreakDelay);
  for (int i = 0; i < 4 * int(untilBreak) - 2; ++i) {
    TestTriggerClock::now += 250;
    UpdateTriggers();
    frame();
  }
  EXPECT_NE(world->FindBodyOfRow(0), nullptr) << "broken before the trigger's delay was over";
  for (int i = 0; i < 8; ++i) {
    TestTriggerClock::now += 250;
    UpdateTriggers();
    frame();
  }
  TriggerRealTimeNow = savedNow;
  TriggersEnabled = 0;
  GlobalFlags[5] = 0;
  for (int i = 0; i < 240; ++i) frame();

  EXPECT_EQ(world->FindBodyOfRow(0), nullptr);
  EXPECT_EQ(NakModels.rows[0].active, 0) << "the intact crate is drawn no more";
  const int pieceModel = GetOrLoadModel(demomodels::kCratePiece, 0);
  ASSERT_EQ(world->m_levelDynBodies.size(), 8u) << "every piece is still in the world";
  for (GameDynamicBody* piece : world->m_levelDynBodies) {
    ASSERT_NE(piece->m_actor, nullptr);
    EXPECT_EQ(piece->m_gameObject->modelIndex, pieceModel);
    const NxVec3 at = piece->m_actor->getGlobalPosition() * 100.0f;
    EXPECT_GT(at.y, floorY + 15.0f) << "a piece sank into the floor";
    EXPECT_LT(at.y, floorY + 100.0f);
  }
  ASSERT_EQ(WorldItemRecords.size(), itemsBefore + 1) << "the pistol drops once";
  auto* pistol = static_cast<GameDynamicBody*>(WorldItemRecords.back().body);
  ASSERT_NE(pistol, nullptr);
  const NxVec3 pistolAt = pistol->m_actor->getGlobalPosition() * 100.0f;
  EXPECT_GT(pistolAt.y, floorY - 2.0f);
  EXPECT_LT(pistolAt.y, floorY + 100.0f);

  // One drawn frame: each piece and both pistols drawn once.
  MainPassFlag = 1;
  ModelDrawCalls.clear();
  game()->DrawEntities(1.0f / 60.0f);
  size_t pieces = 0, pistols = 0;
  const int pistolModel = pistol->m_gameObject->modelIndex;
  for (const ModelDrawCall& c : ModelDrawCalls) {
    pieces += c.model == pieceModel;
    pistols += c.model == pistolModel;
  }
  EXPECT_EQ(pieces, 8u);
  EXPECT_EQ(pistols, itemsBefore + 1);
  ModelDrawList.clear();
}

// Trigger action 5 hides the demo crate: it is no longer drawn and its body
// leaves the simulation; showing it again makes a new body where it stands.
// An object number outside the table changes nothing.
TEST_F(DemoCrateWorldTest, TriggerActionFiveHidesTheCrateWithItsBodyAndShowsItAgain) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  ASSERT_NE(world->FindBodyOfRow(0), nullptr);
  const size_t triggers = TriggerTable.size();
  const auto run = [](int32_t object, int32_t show) {
    LevelTrigger t{};
    t.running = 1;
    t.actionCode[0] = 5;
    t.param1[0] = object;
    t.param2[0] = show;
    TriggerTable.push_back(t);
    RunTriggerActions();
    TriggerTable.pop_back();
  };
  const size_t bodies = world->m_gameDynBodies.size();
  run(0, 0);
  EXPECT_EQ(NakModels.rows[0].visible, 0);
  EXPECT_EQ(world->FindBodyOfRow(0), nullptr) << "the hidden crate's body is gone";
  EXPECT_EQ(world->m_gameDynBodies.size(), bodies - 1);
  run(100000, 1);
  run(-1, 1);
  EXPECT_EQ(world->m_gameDynBodies.size(), bodies - 1);
  run(0, 1);
  EXPECT_EQ(NakModels.rows[0].visible, 1);
  EXPECT_EQ(NakModels.rows[0].active, 1);
  GameDynamicBody* crate = world->FindBodyOfRow(0);
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->m_actor, nullptr);
  EXPECT_TRUE(crate->m_actor->isDynamic());
  EXPECT_EQ(world->m_gameDynBodies.size(), bodies);
  EXPECT_EQ(TriggerTable.size(), triggers);
}
