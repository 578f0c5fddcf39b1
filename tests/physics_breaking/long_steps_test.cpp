// The demo crate's pieces on the demo floor under the game steps a slow
// frame makes: a step of up to 0.2 s must not let a piece sink through the
// floor's triangle mesh.
#include "DemoCrateWorld.h"
#include "entity/control/GameMgr.h"
#include "physics/bodies/DynamicBody.h"
#include "app/LevelLoad.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

class CrackPiecesLongStepsTest : public DemoCrateWorldTest, public ::testing::WithParamInterface<float> {
 protected:
  void TearDown() override {
    TriggerRealTimeNow = m_savedNow;
    TriggersEnabled = 0;
    GlobalFlags[5] = 0;
    DemoCrateWorldTest::TearDown();
  }
  TriggerRealTimeSource m_savedNow = TriggerRealTimeNow;
};

TEST_P(CrackPiecesLongStepsTest, DemoCratePiecesRestOnTheFloor) {
  const float step = GetParam();
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  auto frame = [&](float dt) {
    game()->StepPhysics(dt);
    world->update(dt);
    UpdateGameDynamicBodies(dt);
  };
  // The start trigger breaks the crate in short frames; then the slow frames.
  TriggerRealTimeNow = &TestTriggerClock::Now;
  for (int i = 0; i < 40 && world->m_levelDynBodies.size() < 8; ++i) {
    TestTriggerClock::now += 250;
    UpdateTriggers();
    frame(1.0f / 60.0f);
  }
  TriggersEnabled = 0;
  ASSERT_EQ(world->m_levelDynBodies.size(), 8u) << "the crate broke";
  // Past the pieces' group switch, short of their life's end.
  for (float t = 0; t < 5.0f; t += step) frame(step);

  ASSERT_EQ(world->m_levelDynBodies.size(), 8u) << "a piece fell out of the world";
  for (GameDynamicBody* piece : world->m_levelDynBodies) {
    ASSERT_NE(piece->m_actor, nullptr);
    const NxVec3 at = piece->m_actor->getGlobalPosition() * 100.0f;
    EXPECT_GT(at.y, floorY + 15.0f) << "a piece sank into the floor";
    EXPECT_LT(at.y, floorY + 100.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, CrackPiecesLongStepsTest, ::testing::Values(1.0f / 60.0f, 0.05f, 0.1f, 0.2f));
