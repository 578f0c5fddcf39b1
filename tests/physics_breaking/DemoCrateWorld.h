// The demo level with its models, animations and tools written into a folder of its
// own and loaded into a physics world; the folder, the maps and the tool
// items go when the test ends.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "../../tools/DemoAnims.h"
#include "../../tools/DemoLevel.h"
#include "../support/CompiledDemo.h"
#include "../../tools/DemoModels.h"
#include "../../tools/DemoTools.h"
#include "../physics_world/PhysicsWorldFixture.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/SceneRecords.h"

// A real-time clock of the tests' own for the level's triggers.
struct TestTriggerClock {
  static uint32_t Now() { return now; }
  inline static uint32_t now = 100000;
};

class DemoCrateWorldTest : public PhysicsSceneTest {
 protected:
  void TearDown() override {
    if (m_entered) {
      WorldItemRecords.clear();
      for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
      EXPECT_EQ(chdir(m_dir.c_str()), 0);
    }
    PhysicsSceneTest::TearDown();
  }

  // Loads the demo level (the start trigger's condition cleared); the
  // lowest vertex of the map gives floorY, in engine units.
  void LoadDemoLevel() {
    char cwd[4096];
    m_dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(m_folder.path().c_str()), 0);
    m_entered = true;
    for (const char* dir : {"maps", "levels", "models", "models/props", "models/tools", "persons", "sounds",
                            "sounds/props", "tools", "txt", "anims", "anims/guard"})
      mkdir(dir, 0755);
    ASSERT_TRUE(compileddemo::WriteDemoLevel(m_folder.path()));
    for (const auto& file : demomodels::Files())
      ASSERT_TRUE(demolevel::WriteBytes(file.first, file.second.data(), file.second.size())) << file.first;
    for (const auto& file : demotools::Files())
      ASSERT_TRUE(demolevel::WriteBytes(file.first, file.second.data(), file.second.size())) << file.first;
    for (const auto& file : demoanims::Files())
      ASSERT_TRUE(demolevel::WriteBytes(file.first, file.second.data(), file.second.size())) << file.first;
    RegisterToolFiles();
    ResetToolRecords();
    GlobalFlags[5] = 0;  // the start trigger's condition
    LoadLevel("levels/demo.txt", 0);
    ASSERT_EQ(LevelLoadFailed.load(), 0);
    world = game()->physics;
    ASSERT_NE(world, nullptr);
    floorY = 1e9f;
    for (const MapNode& node : LevelMaps[0].nodes)
      for (const MapVertex& v : node.vertices) floorY = std::fmin(floorY, v.position[1]);
    ASSERT_LT(floorY, 1e8f);
  }

  float floorY = 0;

 private:
  testfiles::TempDir m_folder;
  std::string m_dir;
  bool m_entered = false;
};
