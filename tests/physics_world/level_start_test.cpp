// The level start's physics build and the game step driving the world, and
// the step and the draw-side pose reads on two threads at once.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "../../tools/DemoLevel.h"
#include "../support/CompiledDemo.h"
#include "../../tools/DemoModels.h"
#include "scripts/LevelScripts.h"
#include "physics/bodies/DynamicBody.h"
#include "PhysicsWorldFixture.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

LevelVolumeRecord Volume(int kind, bool enabled, bool disabled, float y) {
  LevelVolumeRecord v;
  v.kind = kind;
  v.SetU8(LevelVolumeRecord::kEnabled, enabled ? 1 : 0);
  v.SetU8(LevelVolumeRecord::kDisabled, disabled ? 1 : 0);
  v.position[1] = y;
  v.halfExtents[0] = v.halfExtents[1] = v.halfExtents[2] = 100.0f;  // centimetres
  v.SetF32(LevelVolumeRecord::kYaw, 1.5707964f);
  return v;
}

// Actors of the scene in actor group `group`.
std::vector<NxActor*> ActorsOfGroup(NxScene& scene, NxActorGroup group) {
  std::vector<NxActor*> out;
  NxActor** actors = scene.getActors();
  for (NxU32 i = 0; i < scene.getNbActors(); ++i)
    if (actors[i]->getGroup() == group) out.push_back(actors[i]);
  return out;
}

}  // namespace

TEST_F(PhysicsSceneTest, LevelStartMakesTriggerActorsOfActiveKind17VolumesOnly) {
  LevelVolumeRecords = {Volume(17, true, false, 300.0f), Volume(17, false, false, 0.0f),
                        Volume(17, true, true, 0.0f), Volume(5, true, false, 0.0f)};
  EXPECT_EQ(CreateTriggerVolumeActors(), 1);
  const std::vector<NxActor*> triggers = ActorsOfGroup(scene(), kActorGroupTriggerVolume);
  ASSERT_EQ(triggers.size(), 1u);
  NxActor* actor = triggers[0];
  EXPECT_FALSE(actor->isDynamic());
  EXPECT_EQ(actor->userData, &LevelVolumeRecords[0]);
  EXPECT_NEAR(actor->getGlobalPosition().y, 3.0f, 1e-5f);
  // A yaw of 90 degrees takes the x axis to -z (row vectors of the level).
  const NxVec3 x = actor->getGlobalOrientation() * NxVec3(1, 0, 0);
  EXPECT_NEAR(x.z, -1.0f, 1e-5f);
  ASSERT_EQ(actor->getNbShapes(), 1u);
  NxShape* shape = actor->getShapes()[0];
  EXPECT_EQ(shape->getGroup(), kCollisionGroupTriggerVolume);
  ASSERT_NE(shape->isBox(), nullptr);
  EXPECT_NEAR(shape->isBox()->getDimensions().x, 1.0f, 1e-6f);
  for (NxShapeFlag f : {NX_TRIGGER_ON_LEAVE, NX_TRIGGER_ON_STAY, NX_SF_DISABLE_COLLISION, NX_SF_DISABLE_RAYCASTING,
                        NX_SF_DISABLE_RESPONSE})
    EXPECT_TRUE(shape->getFlag(f)) << f;
  EXPECT_FALSE(shape->getFlag(NX_TRIGGER_ON_ENTER));
  LevelVolumeRecords.clear();
}

TEST_F(PhysicsSceneTest, LevelStartBuildsOnlyWhileThePhysicsSwitchIsOn) {
  LevelVolumeRecords = {Volume(17, true, false, 0.0f)};
  PhysicsEnabledFlag = 0;
  LoadLevelScripts();
  EXPECT_TRUE(ActorsOfGroup(scene(), kActorGroupTriggerVolume).empty());
  PhysicsEnabledFlag = 1;
  LoadLevelScripts();
  EXPECT_EQ(ActorsOfGroup(scene(), kActorGroupTriggerVolume).size(), 1u);
  LevelVolumeRecords.clear();
}

// The game step drives the world: a box dropped on the floor comes to rest
// on it. (The floor is a static plane standing in for the level terrain.)
TEST_F(PhysicsSceneTest, GameStepDropsABoxThatComesToRestOnTheFloor) {
  ASSERT_NE(MakeFloor(), nullptr);
  NxActor* box = MakeBox(2.0f, 0.25f, kActorGroupGameBody, 2);
  ASSERT_NE(box, nullptr);
  for (int i = 0; i < 240; ++i) {
    game()->StepPhysics(1.0f / 60.0f);
    world->update(1.0f / 60.0f);
  }
  const NxVec3 p = box->getGlobalPosition();
  // Resting on a face: its centre half its size above the floor, still.
  EXPECT_NEAR(p.y, 0.25f, 0.02f);
  EXPECT_LT(box->getLinearVelocity().magnitude(), 0.05f);
  EXPECT_LT(box->getAngularVelocity().magnitude(), 0.05f);
}

// Loading the demo level makes a new world with its scene and level actors;
// the game step then drops a box that comes to rest at the floor's height.
// The level terrain is not built from the map yet: a static plane at the
// height of the demo map's floor stands in for it.
TEST_F(PhysicsSceneTest, DemoLevelLoadBuildsTheWorldAndABoxRestsOnTheFloor) {
  testfiles::TempDir folder;
  // Back to the folder before, and the maps freed, however the test ends.
  struct Restore {
    std::string dir;
    ~Restore() {
      for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
      EXPECT_EQ(chdir(dir.c_str()), 0);
    }
  } restore;
  char cwd[4096];
  restore.dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  mkdir("maps", 0755);
  mkdir("levels", 0755);
  ASSERT_TRUE(compileddemo::WriteDemoLevel(folder.path()));
  // The crate's model, so that its level object gets a body.
  for (const char* dir : {"models", "models/props", "persons", "sounds", "sounds/props"}) mkdir(dir, 0755);
  for (const auto& file : demomodels::Files())
    ASSERT_TRUE(demolevel::WriteBytes(file.first, file.second.data(), file.second.size())) << file.first;
  Physics* before = world;
  LoadLevel("levels/demo.txt", 0);
  EXPECT_EQ(LevelLoadFailed.load(), 0);
  world = game()->physics;
  ASSERT_NE(world, nullptr);
  ASSERT_NE(world->scene(), nullptr);
  EXPECT_TRUE(game()->Initialised());
  (void)before;  // released and made anew by the load
  EXPECT_EQ(GameBodies.size(), NakModels.rows.size());
  std::string missing;
  EXPECT_TRUE(InOrder(Log(), {"Destroying Physics End", "Creating Physics", "Creating PhysX SDK"}, &missing))
      << missing;

  float floorY = 1e9f;
  for (const MapNode& node : LevelMaps[0].nodes)
    for (const MapVertex& v : node.vertices) floorY = std::fmin(floorY, v.position[1]);
  ASSERT_LT(floorY, 1e8f);
  // The demo crate (row 0) is a physical level object: the level start gave
  // it a dynamic body. Lifted 1.5 m, it falls onto the level's own terrain
  // and comes to rest on it; its level object follows the body.
  GameDynamicBody* crate = world->FindBodyOfRow(0);
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->m_actor, nullptr);
  EXPECT_TRUE(crate->m_actor->isDynamic());
  EXPECT_EQ(GameBodies[0].actor, crate->m_actor);
  const NxVec3 start = crate->m_actor->getGlobalPosition();
  crate->m_actor->setGlobalPosition(NxVec3(start.x, floorY * 0.01f + 1.5f, start.z));
  for (int i = 0; i < 240; ++i) {
    game()->StepPhysics(1.0f / 60.0f);
    world->update(1.0f / 60.0f);
    UpdateGameDynamicBodies(1.0f / 60.0f);
  }
  // The crate model stands on its origin: the body's origin rests on the floor.
  EXPECT_NEAR(crate->m_actor->getGlobalPosition().y, floorY * 0.01f, 0.02f);
  EXPECT_LT(crate->m_actor->getLinearVelocity().magnitude(), 0.05f);
  EXPECT_NEAR(NakModels.rows[0].worldPosition()[1], floorY, 2.0f);
  EXPECT_NEAR(NakModels.rows[0].worldPosition()[0], start.x * 100.0f, 5.0f);
}

// The worker steps while the main thread reads poses as the draw pass does.
TEST_F(PhysicsSceneTest, StepOnTheWorkerAndPoseReadsOnTheMainThreadRunTogether) {
  ASSERT_NE(MakeFloor(), nullptr);
  std::vector<NxActor*> boxes;
  for (int i = 0; i < 8; ++i) {
    NxActor* b = MakeBox(1.0f + float(i), 0.2f, kActorGroupGameBody, 2);
    ASSERT_NE(b, nullptr);
    b->setGlobalPosition(NxVec3(float(i % 3), 1.0f + float(i), float(i / 3)));
    boxes.push_back(b);
  }
  // The worker starts stepping once the main thread reads: a worker that is
  // done before the reads begin would leave nothing tested together.
  std::atomic<bool> reading{false}, done{false};
  std::thread worker([&] {
    while (!reading) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
      game()->StepPhysics(1.0f / 60.0f);
      world->update(1.0f / 60.0f);
    }
    done = true;
  });
  int reads = 0;
  bool finite = true;
  do {
    for (NxActor* b : boxes) {
      const NxMat34 pose = b->getGlobalPose();
      finite = finite && std::isfinite(pose.t.y) && pose.t.y > -1.0f;
      ++reads;
    }
    reading = true;
  } while (!done);
  worker.join();
  EXPECT_TRUE(finite);
  EXPECT_GT(reads, 0);
  for (NxActor* b : boxes) EXPECT_LT(b->getGlobalPosition().y, 8.5f);
}
