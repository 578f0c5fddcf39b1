// The demo crate's pieces on the demo floor under the game steps a slow
// frame makes: a step of up to 0.2 s must not let a piece sink through the
// floor's triangle mesh.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "../../tools/DemoLevel.h"
#include "../../tools/DemoModels.h"
#include "../../tools/DemoTools.h"
#include "../physics_world/PhysicsWorldFixture.h"
#include "Entity/FrameEntity.h"
#include "PhysX/DynamicBody.h"
#include "PhysX/ToolFiles.h"
#include "PhysX/ToolTable.h"
#include "world/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"
#include "world/Triggers.h"

namespace {
struct StepClock {
  static uint32_t Now() { return now; }
  static uint32_t now;
};
uint32_t StepClock::now = 100000;
}  // namespace

class CrackPiecesLongStepsTest : public PhysicsSceneTest, public ::testing::WithParamInterface<float> {};

TEST_P(CrackPiecesLongStepsTest, DemoCratePiecesRestOnTheFloor) {
  const float step = GetParam();
  testfiles::TempDir folder;
  struct Restore {
    std::string dir;
    TriggerRealTimeSource now = TriggerRealTimeNow;
    ~Restore() {
      TriggerRealTimeNow = now;
      TriggersEnabled = 0;
      GlobalFlags[5] = 0;
      WorldItemRecords.clear();
      for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
      EXPECT_EQ(chdir(dir.c_str()), 0);
    }
  } restore;
  char cwd[4096];
  restore.dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  for (const char* dir : {"maps", "levels", "models", "models/props", "models/tools", "persons", "sounds",
                          "sounds/props", "tools", "txt"})
    mkdir(dir, 0755);
  ASSERT_TRUE(demolevel::WriteDemoLevel(folder.path()));
  for (const auto& file : demomodels::Files())
    ASSERT_TRUE(demolevel::WriteBytes(file.first, file.second.data(), file.second.size())) << file.first;
  for (const auto& file : demotools::Files())
    ASSERT_TRUE(demolevel::WriteBytes(file.first, file.second.data(), file.second.size())) << file.first;
  RegisterToolFiles();
  ResetToolRecords();
  GlobalFlags[5] = 0;
  LoadLevel("levels/demo.txt", 0);
  ASSERT_EQ(LevelLoadFailed.load(), 0);
  world = game()->physics;
  ASSERT_NE(world, nullptr);
  float floorY = 1e9f;
  for (const MapNode& node : LevelMaps[0].nodes)
    for (const MapVertex& v : node.vertices) floorY = std::fmin(floorY, v.position[1]);
  ASSERT_LT(floorY, 1e8f);

  auto frame = [&](float dt) {
    game()->StepPhysics(dt);
    world->update(dt);
    UpdateGameDynamicBodies(dt);
  };
  // The start trigger breaks the crate in short frames; then the slow frames.
  TriggerRealTimeNow = &StepClock::Now;
  for (int i = 0; i < 40 && world->m_levelDynBodies.size() < 8; ++i) {
    StepClock::now += 250;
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
