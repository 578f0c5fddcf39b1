// The demo's pistol as a tool item on the demo level's floor: spawned above
// the floor it falls and comes to rest on it; placed by the level it gets a
// sleeping body at level start and is drawn once a frame, by its body, at
// the body's pose; without a body the item pass draws it at its place.
#include <sys/stat.h>

#include <cstring>

#include "../../tools/DemoLevel.h"
#include "../support/CompiledDemo.h"
#include "../physics_world/PhysicsWorldFixture.h"
#include "entity/control/GameMgr.h"
#include "persons/models/ModelDrawRequests.h"
#include "GameDir.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "physics/items/WorldItems.h"
#include "core/Config.h"
#include "base/files/ResourceManager.h"
#include "persons/models/ModelTable.h"
#include "world/LevelMapFile.h"
#include "world/SceneRecords.h"
#include "world/WorldLights.h"
#include "scene/WorldDraw.h"
#include "effects/VisualEffects.h"
#include "device/TextureTables.h"
#include "scene/FixedFrame.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

namespace {

class DemoItemTest : public PhysicsWorldTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.entered());
    for (const char* d : {"tools", "txt", "models", "models/tools"}) mkdir((dir_ / d).c_str(), 0755);
    for (const auto& file : demotools::Files()) ASSERT_TRUE(dir_.Write(file.first, file.second));
    RegisterToolFiles();
    ResetToolRecords();
    WorldItemRecords.clear();
    PhysicsWorldTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(world->scene(), nullptr);
    const std::vector<uint8_t>& map = compileddemo::MapBytes();
    ASSERT_FALSE(map.empty());
    MapSlotKind = 0;
    ResourceFile* file = ResourceFile::CreateFromMemory(map.data(), uint32_t(map.size()), "maps/demo.map");
    ASSERT_TRUE(ReadMapFile(LevelMaps[0], *file, kMapLoadLevel));
    ResourceManager::Close(file);
    LevelMaps[0].loaded = 1;
    world->buildLevelPhysics("test");
  }
  void TearDown() override {
    PhysicsWorldTest::TearDown();  // the world's bodies go first: they clear their rows
    WorldItemRecords.clear();
    FreeLevelMapContents(LevelMaps[0]);
    LevelMaps[0].loaded = 0;
    for (int32_t& slot : ToolIdMap) slot = 0;
    ToolTable.clear();
    ClearSceneModels();
  }
  static GameDynamicBody* Body(size_t row) { return static_cast<GameDynamicBody*>(WorldItemRecords[row].body); }

  testfiles::GameDir dir_;
};

}  // namespace

TEST_F(DemoItemTest, APistolSpawnedAboveTheDemoFloorFallsAndRestsOnIt) {
  const float* place = demotools::kPistolPlace;
  const float above[3] = {place[0], 80.0f, place[2]};
  const float full[3] = {100.0f, 100.0f, 100.0f};
  ASSERT_EQ(SpawnToolItem(demotools::kPistolId, above, full), 0);
  NxActor* actor = Body(0)->m_actor;
  ASSERT_EQ(actor->getNbShapes(), 2u);  // barrel and grip
  Step(300);
  const NxVec3 at = actor->getGlobalPosition() * 100.0f;
  EXPECT_NEAR(at.y, 0.0f, 1.5f) << "the pistol's underside rests on the floor";
  EXPECT_NEAR(at.x, place[0], 30.0f);
  EXPECT_NEAR(at.z, place[2], 30.0f);
  EXPECT_LT(actor->getLinearVelocity().magnitude(), 0.05f);
  NxBounds3 b;
  actor->getShapes()[0]->getWorldBounds(b);
  EXPECT_GT(b.min.y, -0.015f);  // not sunk into the floor
}

TEST_F(DemoItemTest, TheLevelsPistolGetsASleepingBodyOnTheFloorAndIsDrawnThere) {
  // The world item the demo scene places, read as the scene reader does.
  const scenewriter::Record record = demolevel::Scene().worldItems.at(0);
  WorldItemRecord item;
  std::memcpy(item.bytes, record.bytes().data(), WorldItemRecord::kSize);
  item.SetI32(WorldItemRecord::kToolId, LoadToolByFileName(item.Text(WorldItemRecord::kToolFile), 0, 0));
  ASSERT_EQ(item.I32(WorldItemRecord::kToolId), demotools::kPistolId);
  WorldItemRecords.push_back(item);
  world->CreateLevelObjectBodies();
  ASSERT_NE(Body(0), nullptr);
  EXPECT_TRUE(Body(0)->m_actor->isSleeping());
  Step(60);
  const NxVec3 at = Body(0)->m_actor->getGlobalPosition() * 100.0f;
  EXPECT_NEAR(at.x, demotools::kPistolPlace[0], 0.5f);
  EXPECT_NEAR(at.y, 0.0f, 0.5f);

  // One drawn frame, either mode: the item is drawn once, by its body, at
  // the body's pose; the item pass leaves it to the body.
  const int32_t model = GetToolRecord(demotools::kPistolId)->I32(ToolRecord::kModelIndex);
  const uint8_t savedDeferred = NewRendererSwitch;
  MainPassFlag = 1;
  for (uint8_t deferred : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(deferred ? "deferred" : "forward");
    NewRendererSwitch = deferred;
    ModelDrawCalls.clear();
    game()->DrawEntities(1.0f / 60.0f);
    DrawItemModels();
    ASSERT_EQ(ModelDrawCalls.size(), 1u);
    EXPECT_EQ(ModelDrawCalls[0].model, model);
    EXPECT_NEAR(ModelDrawCalls[0].state.worldMatrix[12], at.x, 0.01f);
    EXPECT_NEAR(ModelDrawCalls[0].state.worldMatrix[14], at.z, 0.01f);
  }
  // The item row's overlay goes to its model for the body's draw only.
  WorldItemRecords[0].overlayOn = 1;
  WorldItemRecords[0].overlayValue = 7;
  WorldItemRecords[0].overlayLevel = 0.5f;
  ModelDrawCalls.clear();
  game()->DrawEntities(1.0f / 60.0f);
  ASSERT_EQ(ModelDrawCalls.size(), 1u);
  EXPECT_EQ(ModelDrawCalls[0].state.shieldOn, 1);
  EXPECT_EQ(ModelDrawCalls[0].state.shieldColour, 7u);
  EXPECT_FLOAT_EQ(ModelDrawCalls[0].state.shieldWidth, 0.5f);
  EXPECT_EQ(GetModel(model)->draw.shieldOn, 0);
  NewRendererSwitch = savedDeferred;
  ModelDrawList.clear();
}

TEST_F(DemoItemTest, AnItemWithoutABodyIsDrawnByTheItemPassAtItsPlaceUnlessTaken) {
  // As the scene reader leaves the level's pistol with the physics switch off.
  const scenewriter::Record record = demolevel::Scene().worldItems.at(0);
  WorldItemRecord item;
  std::memcpy(item.bytes, record.bytes().data(), WorldItemRecord::kSize);
  item.SetI32(WorldItemRecord::kToolId, LoadToolByFileName(item.Text(WorldItemRecord::kToolFile), 0, 0));
  WorldItemRecords.push_back(item);
  ASSERT_EQ(WorldItemRecords[0].body, nullptr);
  MainPassFlag = 1;
  ModelDrawCalls.clear();
  game()->DrawEntities(1.0f / 60.0f);
  DrawItemModels();
  ASSERT_EQ(ModelDrawCalls.size(), 1u);
  EXPECT_EQ(ModelDrawCalls[0].model, GetToolRecord(demotools::kPistolId)->I32(ToolRecord::kModelIndex));
  EXPECT_NEAR(ModelDrawCalls[0].state.worldMatrix[12], demotools::kPistolPlace[0], 0.01f);
  EXPECT_NEAR(ModelDrawCalls[0].state.worldMatrix[13], demotools::kPistolPlace[1], 0.01f);
  EXPECT_NEAR(ModelDrawCalls[0].state.worldMatrix[14], demotools::kPistolPlace[2], 0.01f);
  // A taken item is not drawn.
  WorldItemRecords[0].taken = 1;
  ModelDrawCalls.clear();
  DrawItemModels();
  EXPECT_TRUE(ModelDrawCalls.empty());
}
