// Character controllers of the physics layer.
#include "PhysxFixture.h"
#include "platform/physx/physx_controller.h"

namespace {

struct HitLog : NxUserControllerHitReport {
  std::vector<NxShape*> shapes;
  int controllers = 0;
  NxControllerAction onShapeHit(const NxControllerShapeHit& hit) override {
    shapes.push_back(hit.shape);
    return NX_ACTION_NONE;
  }
  NxControllerAction onControllerHit(const NxControllersHit&) override {
    ++controllers;
    return NX_ACTION_NONE;
  }
};

class ControllerTest : public PhysxTest {
 protected:
  void SetUp() override {
    PhysxTest::SetUp();
    manager = NxCreateControllerManager(nullptr);
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    NxReleaseControllerManager(manager);
    PhysxTest::TearDown();
  }

  NxController* Make(const NxVec3& at) {
    NxCapsuleControllerDesc d;
    d.position = NxExtendedVec3(at.x, at.y, at.z);
    d.radius = 0.3f;
    d.height = 1.2f;  // centre 0.9 m above the ground when standing
    d.stepOffset = 0.4f;
    d.skinWidth = 0.01f;
    d.slopeLimit = 0.7f;
    d.callback = &hits;
    return manager->createController(scene, d);
  }

  NxActor* StaticBox(const NxVec3& at, const NxVec3& half) {
    NxBoxShapeDesc box;
    box.dimensions = half;
    NxActorDesc a;
    a.shapes.pushBack(&box);
    a.globalPose.t = at;
    return scene->createActor(a);
  }

  // Moves by v per step under gravity-like fall for a number of steps;
  // returns the flags of the last move.
  NxU32 Walk(NxController* c, const NxVec3& v, int steps) {
    NxU32 flags = 0;
    for (int i = 0; i < steps; ++i) {
      c->move(NxVec3(v.x, v.y - 0.1f, v.z), NX_ALL_GROUPS, 0.0001f, flags);
      Step();
    }
    return flags;
  }

  NxControllerManager* manager = nullptr;
  HitLog hits;
};

TEST_F(ControllerTest, FallsAndStandsOnTheFloor) {
  NxActor* floor = StaticPlane();
  ASSERT_NE(floor, nullptr);
  NxController* c = Make(NxVec3(0, 3, 0));
  ASSERT_NE(c, nullptr);
  NxU32 flags = Walk(c, NxVec3(0, 0, 0), 60);
  EXPECT_TRUE(flags & NXCC_COLLISION_DOWN);
  EXPECT_NEAR(c->getPosition().y, 0.9, 0.03);
  ASSERT_FALSE(hits.shapes.empty());
  EXPECT_EQ(hits.shapes.back(), floor->getShapes()[0]);
  // The controller's actor follows it.
  EXPECT_NEAR(c->getActor()->getGlobalPosition().y, 0.9f, 0.03f);
}

TEST_F(ControllerTest, WallStopsAndStepIsClimbed) {
  ASSERT_NE(StaticPlane(), nullptr);
  ASSERT_NE(StaticBox(NxVec3(3, 1.5f, 0), NxVec3(0.5f, 1.5f, 3)), nullptr);   // wall, face at x = 2.5
  ASSERT_NE(StaticBox(NxVec3(0, 0.15f, 3), NxVec3(1, 0.15f, 1)), nullptr);    // 0.3 m step, face at z = 2
  NxController* walker = Make(NxVec3(0, 0.95f, 0));
  ASSERT_NE(walker, nullptr);
  NxU32 flags = Walk(walker, NxVec3(0.1f, 0, 0), 60);
  EXPECT_TRUE(flags & NXCC_COLLISION_SIDES);
  EXPECT_NEAR(walker->getPosition().x, 2.2, 0.05);

  NxController* climber = Make(NxVec3(-3, 0.95f, 0));
  ASSERT_NE(climber, nullptr);
  Walk(climber, NxVec3(0, 0, 0), 5);
  climber->setPosition(NxExtendedVec3(0, 0.95, 0.5));
  Walk(climber, NxVec3(0, 0, 0.05f), 40);
  EXPECT_GT(climber->getPosition().z, 2.4);
  EXPECT_NEAR(climber->getPosition().y, 1.2, 0.05);  // standing on the step
}

TEST_F(ControllerTest, ControllerEntersATriggerAndGroupsFilterWhatBlocks) {
  struct Log : NxUserTriggerReport {
    int enter = 0, leave = 0;
    void onTrigger(NxShape&, NxShape&, NxTriggerFlag s) override {
      if (s & NX_TRIGGER_ON_ENTER) ++enter;
      if (s & NX_TRIGGER_ON_LEAVE) ++leave;
    }
  } log;
  scene->setUserTriggerReport(&log);
  ASSERT_NE(StaticPlane(), nullptr);
  NxBoxShapeDesc volume;
  volume.dimensions = NxVec3(1, 2, 1);
  volume.shapeFlags |= NX_TRIGGER_ENABLE;
  NxActorDesc t;
  t.shapes.pushBack(&volume);
  t.globalPose.t = NxVec3(2, 1, 0);
  ASSERT_NE(scene->createActor(t), nullptr);
  // A wall in group 5 that the controller's moves do not include.
  NxActor* ghost = StaticBox(NxVec3(6, 1.5f, 0), NxVec3(0.5f, 1.5f, 3));
  ASSERT_NE(ghost, nullptr);
  ghost->getShapes()[0]->setGroup(5);
  NxController* c = Make(NxVec3(0, 0.95f, 0));
  ASSERT_NE(c, nullptr);
  NxU32 flags = 0;
  for (int i = 0; i < 80; ++i) {
    c->move(NxVec3(0.1f, -0.1f, 0), NX_ALL_GROUPS & ~(1u << 5), 0.0001f, flags);
    Step();
  }
  EXPECT_EQ(log.enter, 1);
  EXPECT_EQ(log.leave, 1);
  EXPECT_GT(c->getPosition().x, 7.0);  // walked through the excluded wall
}

TEST_F(ControllerTest, NoClipMovesThroughEverything) {
  ASSERT_NE(StaticPlane(), nullptr);
  NxController* c = Make(NxVec3(0, 2, 0));
  ASSERT_NE(c, nullptr);
  c->setCollision(false);
  NxU32 flags = 0;
  c->move(NxVec3(0, -5, 0), NX_ALL_GROUPS, 0.0001f, flags);
  EXPECT_EQ(flags, 0u);
  EXPECT_NEAR(c->getPosition().y, -3.0, 1e-4);
}

}  // namespace
