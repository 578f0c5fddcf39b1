// The demo level saved while it runs and loaded back: the level tables
// (persons, level objects, triggers, variables) and the physics bodies are
// where they were when the save was taken, after both had been changed.
#include "../physics_breaking/DemoCrateWorld.h"
#include "PhysX/DynamicBody.h"
#include "core/LevelStart.h"
#include "game/save/LevelDump.h"
#include "game/save/SaveSlots.h"
#include "persons/PersonTable.h"
#include "render/FrameClock.h"
#include "world/NakModel.h"

namespace {

struct BodyState {
  int32_t kind, index;
  NxVec3 position;
};

std::vector<BodyState> Bodies(Physics* world) {
  std::vector<BodyState> out;
  for (GameDynamicBody* b : world->m_gameDynBodies)
    if (b && b->m_actor && b->m_gameObject)
      out.push_back({b->m_gameObject->kind, b->m_gameObject->objIndex, b->m_actor->getGlobalPosition()});
  return out;
}

class DemoLevelSave : public DemoCrateWorldTest {
 protected:
  void TearDown() override {
    SavedGameLoading = 0;
    CurrentSaveSlot = kWorkingSlot;
    std::error_code ec;
    std::filesystem::remove_all(ProfileFolder(), ec);
    CurrentLevelName[0] = 0;
    DemoCrateWorldTest::TearDown();
  }
};

TEST_F(DemoLevelSave, QuickLoadOfTheAutosaveBringsBackTheLevel) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "demo.txt");
  ASSERT_GT(PersonCount, 0);
  ASSERT_GT(NakModels.count, 0u);
  const std::vector<BodyState> bodies = Bodies(game()->physics);
  ASSERT_FALSE(bodies.empty());
  const float personX = PersonTable[0]->position[0];
  const float objectHp = NakModels.rows[0].hitPoints;
  SetGlobalFlag(100, 3);

  // The autosave, then slot 13 copied into the quick-save slot 14 by hand.
  ASSERT_TRUE(SaveNewGame(kAutoSaveSlot, kWorkingSlot));
  ASSERT_TRUE(CopySaveSlot(kQuickSaveSlot, kAutoSaveSlot));

  PersonTable[0]->position[0] += 500.0f;
  NakModels.rows[0].hitPoints = -1.0f;
  SetGlobalFlag(100, 0);
  for (GameDynamicBody* b : game()->physics->m_gameDynBodies)
    if (b && b->m_actor && b->m_actor->isDynamic()) b->m_actor->setGlobalPosition(NxVec3(9, 9, 9));

  CurrentSaveSlot = kWorkingSlot;
  DeleteSavedGame();
  ASSERT_TRUE(CopySaveSlot(kWorkingSlot, kQuickSaveSlot));
  SavedGameLoading = 1;
  ASSERT_TRUE(LoadSavedGame());
  SavedGameLoading = 0;

  EXPECT_FLOAT_EQ(PersonTable[0]->position[0], personX);
  EXPECT_FLOAT_EQ(NakModels.rows[0].hitPoints, std::trunc(objectHp));
  EXPECT_EQ(GetGlobalFlag(100), 3);
  const std::vector<BodyState> after = Bodies(game()->physics);
  ASSERT_EQ(after.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i].kind, bodies[i].kind);
    EXPECT_EQ(after[i].index, bodies[i].index);
    EXPECT_NEAR(after[i].position.x, bodies[i].position.x, 1e-3f);
    EXPECT_NEAR(after[i].position.y, bodies[i].position.y, 1e-3f);
    EXPECT_NEAR(after[i].position.z, bodies[i].position.z, 1e-3f);
  }
}

}  // namespace
