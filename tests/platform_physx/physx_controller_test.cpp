// Character controllers of the physics layer.
#include <algorithm>
#include <cmath>
#include <limits>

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

  static float DefaultSlopeLimit() { return NxCapsuleControllerDesc().slopeLimit; }

  // Radius 0.3 and skin 0.01; height 1.2 by default: the centre 0.9 m above
  // the ground when standing.
  NxController* Make(const NxVec3& at, float height = 1.2f, float stepOffset = 0.4f, float slopeLimit = 0.7f) {
    NxCapsuleControllerDesc d;
    d.position = NxExtendedVec3(at.x, at.y, at.z);
    d.radius = 0.3f;
    d.height = height;
    d.stepOffset = stepOffset;
    d.skinWidth = 0.01f;
    d.slopeLimit = slopeLimit;
    d.callback = &hits;
    return manager->createController(scene, d);
  }

  // A long slab tilted about x by the angle, rising towards +z from z = 1.
  NxActor* Ramp(float degrees) {
    const float a = degrees * 0.017453292f, half = 4.0f;
    NxMat33 tilt;
    tilt.rotX(-a);
    return StaticBox(NxVec3(0, half * std::sin(a) - 0.1f * std::cos(a), 1 + half * std::cos(a)),
                     NxVec3(2, 0.1f, half), &tilt);
  }

  NxActor* StaticBox(const NxVec3& at, const NxVec3& half, const NxMat33* rotation = nullptr) {
    NxBoxShapeDesc box;
    box.dimensions = half;
    NxActorDesc a;
    a.shapes.pushBack(&box);
    a.globalPose.t = at;
    if (rotation) a.globalPose.M = *rotation;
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

// A step lower than the step offset is climbed, a higher one stops the
// walker at its face.
TEST_F(ControllerTest, StepOffsetDecidesWhichStepIsClimbed) {
  struct Case {
    float height;
    bool climbed;
  } cases[] = {{0.2f, true}, {0.35f, true}, {0.6f, false}, {1.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    NxActor* floor = StaticPlane();
    ASSERT_NE(floor, nullptr);
    NxActor* step = StaticBox(NxVec3(0, c.height * 0.5f, 3), NxVec3(1, c.height * 0.5f, 1));  // face at z = 2
    ASSERT_NE(step, nullptr);
    NxController* w = Make(NxVec3(0, 0.95f, 0.5f));
    ASSERT_NE(w, nullptr);
    Walk(w, NxVec3(0, 0, 0.05f), 60);
    if (c.climbed) {
      EXPECT_GT(w->getPosition().z, 2.4);
      EXPECT_NEAR(w->getPosition().y, 0.9 + c.height, 0.05);
    } else {
      EXPECT_NEAR(w->getPosition().z, 2.0 - 0.3 - 0.01, 0.05);
      EXPECT_NEAR(w->getPosition().y, 0.9, 0.05);
    }
    manager->releaseController(*w);
    scene->releaseActor(*step);
    scene->releaseActor(*floor);
  }
}

// Walking into a wall at an angle keeps the part of the move along the wall.
TEST_F(ControllerTest, SlidesAlongAWallHitAtAnAngle) {
  ASSERT_NE(StaticPlane(), nullptr);
  ASSERT_NE(StaticBox(NxVec3(3, 1.5f, 0), NxVec3(0.5f, 1.5f, 10)), nullptr);  // face at x = 2.5
  NxController* c = Make(NxVec3(0, 0.95f, 0));
  ASSERT_NE(c, nullptr);
  // 30 degrees off the wall's normal: mostly into it, some along it.
  const float step = 0.05f;
  NxU32 flags = Walk(c, NxVec3(step * std::cos(0.5236f), 0, step * std::sin(0.5236f)), 120);
  EXPECT_TRUE(flags & NXCC_COLLISION_SIDES);
  EXPECT_NEAR(c->getPosition().x, 2.2, 0.05);  // never through the wall
  // Along the wall it goes on at about the along-the-wall part of the step.
  EXPECT_GT(c->getPosition().z, 120 * step * 0.5f * 0.8f);
}

// A ramp gentler than the slope limit is walked up, a steeper one is not.
// With the short capsule (radius 0.3, height 1.0) the ground below the
// centre of a steep ramp lies further down than on a walkable one; the ramp
// is still found and refused however steep it is.
TEST_F(ControllerTest, SlopeLimitStopsTheClimbOfASteepRamp) {
  const float limit45 = std::cos(45.0f * 0.017453292f);
  struct Case {
    float height, stepOffset, slopeLimit;
    float degrees;
    bool climbs;
  } cases[] = {{1.2f, 0.4f, 0.7f, 20.0f, true},     {1.2f, 0.4f, 0.7f, 60.0f, false},
               {1.0f, 0.3f, limit45, 30.0f, true},  {1.0f, 0.3f, limit45, 44.0f, true},
               {1.0f, 0.3f, limit45, 46.0f, false}, {1.0f, 0.3f, limit45, 65.0f, false},
               {1.0f, 0.3f, limit45, 75.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " degrees, height " << c.height);
    NxActor* floor = StaticPlane();
    ASSERT_NE(floor, nullptr);
    NxActor* ramp = Ramp(c.degrees);
    ASSERT_NE(ramp, nullptr);
    const float standing = c.height * 0.5f + 0.3f;  // the centre above the ground
    NxController* w = Make(NxVec3(0, standing + 0.05f, 0), c.height, c.stepOffset, c.slopeLimit);
    ASSERT_NE(w, nullptr);
    Walk(w, NxVec3(0, 0, 0.03f), 100);
    if (c.climbs)
      EXPECT_GT(w->getPosition().y, standing + 0.5f);
    else
      EXPECT_LT(w->getPosition().y, standing + c.stepOffset + 0.05f);  // at most the step offset
    manager->releaseController(*w);
    scene->releaseActor(*ramp);
    scene->releaseActor(*floor);
  }
}

// A controller on a kinematic platform rides it: the hit report gives the
// platform, and the platform's move is added to the controller's next move
// (as the game's movers do).
TEST_F(ControllerTest, StandsOnAMovingPlatform) {
  NxBoxShapeDesc box;
  box.dimensions = NxVec3(1.5f, 0.1f, 1.5f);
  NxBodyDesc body;
  body.flags |= NX_BF_KINEMATIC;
  NxActorDesc a;
  a.shapes.pushBack(&box);
  a.body = &body;
  a.density = 1;
  a.globalPose.t = NxVec3(0, 1, 0);
  NxActor* platform = scene->createActor(a);
  ASSERT_NE(platform, nullptr);
  NxController* c = Make(NxVec3(0, 2.1f, 0));
  ASSERT_NE(c, nullptr);
  NxVec3 carried(0, 0, 0);
  const NxVec3 velocity(0.02f, 0.01f, 0);  // per step
  for (int i = 0; i < 120; ++i) {
    NxMat34 pose = platform->getGlobalPose();
    pose.t += velocity;
    platform->moveGlobalPose(pose);
    Step();
    const bool onPlatform = !hits.shapes.empty() && hits.shapes.back() == platform->getShapes()[0];
    hits.shapes.clear();
    NxU32 flags = 0;
    c->move(NxVec3(0, -0.05f, 0) + (onPlatform ? velocity : NxVec3(0, 0, 0)), NX_ALL_GROUPS, 0.0001f, flags);
    if (onPlatform) carried += velocity;
  }
  const NxVec3 top = platform->getGlobalPosition();
  EXPECT_NEAR(c->getPosition().x, top.x, 0.1);
  EXPECT_NEAR(c->getPosition().y, top.y + 0.1 + 0.9, 0.06);
  EXPECT_GT(carried.x, 2.0f);
}

// Two controllers: the one that walks into the other pushes it through the
// controller hit report; the pushed one is moved, never passed through.
TEST_F(ControllerTest, TwoControllersPushEachOther) {
  struct Pusher : NxUserControllerHitReport {
    int pushes = 0;
    NxControllerAction onShapeHit(const NxControllerShapeHit&) override { return NX_ACTION_NONE; }
    NxControllerAction onControllerHit(const NxControllersHit& hit) override {
      if (++pushes > 2) return NX_ACTION_NONE;  // at most two pushes a step
      NxVec3 d(NxF32(hit.other->getPosition().x - hit.controller->getPosition().x), 0,
               NxF32(hit.other->getPosition().z - hit.controller->getPosition().z));
      d.normalize();
      NxU32 flags = 0;
      hit.other->move(d * 0.05f, NX_ALL_GROUPS, 0.001f, flags);
      return NX_ACTION_PUSH;
    }
  } pusher;
  ASSERT_NE(StaticPlane(), nullptr);
  NxCapsuleControllerDesc d;
  d.radius = 0.3f;
  d.height = 1.2f;
  d.stepOffset = 0.4f;
  d.skinWidth = 0.01f;
  d.callback = &pusher;
  d.position = NxExtendedVec3(0, 0.95, 0);
  NxController* a = manager->createController(scene, d);
  d.position = NxExtendedVec3(1.0, 0.95, 0);
  NxController* b = manager->createController(scene, d);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(manager->getNbControllers(), 2u);
  for (int i = 0; i < 60; ++i) {
    pusher.pushes = 0;
    NxU32 flags = 0;
    a->move(NxVec3(0.05f, -0.05f, 0), NX_ALL_GROUPS, 0.0001f, flags);
    b->move(NxVec3(0, -0.05f, 0), NX_ALL_GROUPS, 0.0001f, flags);
    Step();
    EXPECT_LE(pusher.pushes, 3);
    // Never inside each other.
    ASSERT_GE(b->getPosition().x - a->getPosition().x, 0.6 - 0.03);
  }
  // The pushed one was moved well over a metre, the pusher followed it.
  EXPECT_GT(b->getPosition().x, 2.2);
  EXPECT_GT(a->getPosition().x, 1.5);
}

// Distance between the axes of two upright capsules (centre, half height).
double AxisDistance(const NxExtendedVec3& a, double ha, const NxExtendedVec3& b, double hb) {
  const double flat = std::hypot(a.x - b.x, a.z - b.z);
  const double gap = std::max(0.0, std::fabs(a.y - b.y) - (ha + hb));
  return std::hypot(flat, gap);
}

// A controller moved against another one (no step offset, no floor) stops
// where the capsules meet, a skin width short along its move, from the side,
// from above and from below; one that passes beside it or leaves it goes the
// whole way; none ends inside the other.
TEST_F(ControllerTest, ControllersStopWhereTheirCapsulesMeet) {
  struct Case {
    const char* name;
    NxVec3 other;       // the other's centre, the mover starting at (0, 2, 0)
    NxVec3 move;
    bool hits;
    int axis;           // the axis of an exact stop (-1: none checked)
    double stop;        // the mover's centre on that axis after the move
  };
  const double skin = 0.01, r = 0.3, h = 0.3;  // height 0.6
  const Case cases[] = {
      {"head on", {1.0f, 2.0f, 0}, {0.8f, 0, 0}, true, 0, 1.0 - 2 * r - skin},
      {"from above", {0, 0.5f, 0}, {0, -1.2f, 0}, true, 1, 0.5 + 2 * h + 2 * r + skin},
      {"from below", {0, 3.5f, 0}, {0, 1.2f, 0}, true, 1, 3.5 - 2 * h - 2 * r - skin},
      {"off centre", {1.0f, 2.0f, 0.4f}, {0.8f, 0, 0}, true, -1, 0},
      {"higher, off centre", {1.0f, 2.9f, 0.1f}, {0.8f, 0, 0}, true, -1, 0},
      {"diagonal onto the top", {0.5f, 0.9f, 0}, {0.5f, -1.0f, 0}, true, -1, 0},
      {"beside", {1.0f, 2.0f, 0.65f}, {0.8f, 0, 0}, false, 0, 0.8},
      {"above, passing over", {1.0f, 0.7f, 0}, {1.6f, 0, 0}, false, 0, 1.6},
      {"touching, leaving", {0.6005f, 2.0f, 0}, {-0.5f, 0, 0}, false, 0, -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NxController* mover = Make(NxVec3(0, 2, 0), float(2 * h), 0, DefaultSlopeLimit());
    NxController* other = Make(c.other, float(2 * h), 0, DefaultSlopeLimit());
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(other, nullptr);
    Step();
    hits.controllers = 0;
    NxU32 flags = 0;
    mover->move(c.move, NX_ALL_GROUPS, 0.0001f, flags);
    EXPECT_EQ(hits.controllers > 0, c.hits);
    const NxExtendedVec3 at = mover->getPosition();
    if (c.axis >= 0) EXPECT_NEAR((&at.x)[c.axis], c.stop, 0.002);
    EXPECT_GE(AxisDistance(at, h, other->getPosition(), h), 2 * r - 1e-4);
    manager->releaseController(*mover);
    manager->releaseController(*other);
  }
}

// A controller moved against a triangle mesh (the floor, a wall 3 m high at
// x = 2 from z = -5 to 5; no step offset) stops a skin width short of where
// the capsule touches a face, an edge or a corner, and passes what it does
// not reach.
TEST_F(ControllerTest, ControllersStopWhereTheyMeetATriangleMesh) {
  NxTriangleMesh* floorMesh = CookFloor();
  ASSERT_NE(floorMesh, nullptr);
  ASSERT_NE(StaticMesh(floorMesh), nullptr);
  const NxVec3 wallPoints[] = {{2, 0, -5}, {2, 0, 5}, {2, 3, 5}, {2, 3, -5}};
  const NxU32 wallTriangles[] = {0, 1, 2, 0, 2, 3};
  NxTriangleMeshDesc wallDesc;
  wallDesc.numVertices = 4;
  wallDesc.numTriangles = 2;
  wallDesc.pointStrideBytes = sizeof(NxVec3);
  wallDesc.triangleStrideBytes = 3 * sizeof(NxU32);
  wallDesc.points = wallPoints;
  wallDesc.triangles = wallTriangles;
  TestMemoryStream stream;
  ASSERT_TRUE(NxCookTriangleMesh(wallDesc, stream));
  NxTriangleMesh* wall = sdk->createTriangleMesh(stream);
  ASSERT_NE(wall, nullptr);
  ASSERT_NE(StaticMesh(wall), nullptr);
  Step();
  struct Case {
    const char* name;
    NxVec3 start, move;
    bool hits;
    int axis;     // the axis of an exact stop (-1: none checked)
    double stop;  // the centre on that axis after the move
  };
  const double skin = 0.01, r = 0.3, h = 0.3;
  const Case cases[] = {
      {"down onto the floor", {0, 1, 0}, {0, -1, 0}, true, 1, h + r + skin},
      {"into the wall", {0, 1, 0}, {2.5f, 0, 0}, true, 0, 2 - r - skin},
      {"down onto the wall's top edge", {2.1f, 5, 0}, {0, -3, 0}, true, 1, 3 + std::sqrt(r * r - 0.01) + h + skin},
      {"past the wall's end", {1, 1, 5.5f}, {2.5f, 0, 0}, false, 0, 3.5},
      {"along the wall", {1, 1, 0}, {0, 0, 2}, false, 2, 2},
      {"against the wall's end", {1, 1, 5.2f}, {2.5f, 0, 0}, true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NxController* mover = Make(c.start, float(2 * h), 0, DefaultSlopeLimit());
    ASSERT_NE(mover, nullptr);
    Step();
    hits.shapes.clear();
    NxU32 flags = 0;
    mover->move(c.move, NX_ALL_GROUPS, 0.0001f, flags);
    EXPECT_EQ(!hits.shapes.empty(), c.hits);
    const NxExtendedVec3 at = mover->getPosition();
    if (c.axis >= 0) EXPECT_NEAR((&at.x)[c.axis], c.stop, 0.002);
    // Never into the floor, the wall or round its end.
    EXPECT_GE(at.y - h - r, -1e-3);
    if (at.z > -5 && at.z < 5 && at.y - h < 3) EXPECT_LE(at.x, 2 - r + 1e-3);
    if (at.z >= 5) EXPECT_GE(std::hypot(at.x - 2, at.z - 5), r - 1e-3);
    manager->releaseController(*mover);
  }
}

// A controller moved by a plate turned a quarter of a right angle about y
// (2 m long, 3 m high, 0.2 m thick), whose bounds reach far beyond it:
// stops a skin width short of its face and on its top edge, and passes
// beside it within its bounds.
TEST_F(ControllerTest, ControllersStopWhereTheyMeetATurnedBox) {
  NxMat33 turn;
  turn.rotY(0.785398163f);
  const NxVec3 centre(2, 1.5f, 0);
  ASSERT_NE(StaticBox(centre, NxVec3(1, 1.5f, 0.1f), &turn), nullptr);
  Step();
  const NxVec3 along = turn * NxVec3(1, 0, 0), across = turn * NxVec3(0, 0, 1), up(0, 1, 0);
  struct Case {
    const char* name;
    NxVec3 start, move;  // from the plate's centre, in its along, up and across
    bool hits;
    double stopAcross;   // the centre's distance from the plate's middle plane after the move (-1: not checked)
  };
  const double skin = 0.01, r = 0.3, h = 0.3;
  const Case cases[] = {
      {"into its face", {0, -0.5f, -1.5f}, {0, 0, 2}, true, 0.1 + r + skin},
      {"down beside its face", {0.5f, 1, 0.6f}, {0, -1.5f, 0}, false, 0.6},
      {"down beside its end", {1.5f, 1, 0}, {0, -1.5f, 0}, false, 0},
      {"down onto its top", {0, 3, 0}, {0, -1.5f, 0}, true, -1},
      {"down onto its top near its end", {0.8f, 3, 0}, {0, -1.5f, 0}, true, -1},
      {"across past its end", {1.45f, -0.5f, -1.5f}, {0, 0, 3}, false, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NxVec3 start = centre + along * c.start.x + up * c.start.y + across * c.start.z;
    NxController* mover = Make(start, float(2 * h), 0, DefaultSlopeLimit());
    ASSERT_NE(mover, nullptr);
    Step();
    hits.shapes.clear();
    NxU32 flags = 0;
    mover->move(along * c.move.x + up * c.move.y + across * c.move.z, NX_ALL_GROUPS, 0.0001f, flags);
    EXPECT_EQ(!hits.shapes.empty(), c.hits);
    const NxExtendedVec3 at = mover->getPosition();
    const NxVec3 offset = NxVec3(float(at.x), float(at.y), float(at.z)) - centre;
    if (c.stopAcross >= 0) EXPECT_NEAR(std::fabs(offset.dot(across)), c.stopAcross, 0.005);
    if (c.hits && c.stopAcross < 0) EXPECT_GT(offset.y, 1.5 + h);  // held on the top
    manager->releaseController(*mover);
  }
}

TEST_F(ControllerTest, NonFinitePlacementIsRefused) {
  NxController* c = Make(NxVec3(0, 1, 0));
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->setPosition(NxExtendedVec3(std::nan(""), 1, 0)));
  NxU32 flags = 0;
  c->move(NxVec3(std::numeric_limits<float>::infinity(), 0, 0), NX_ALL_GROUPS, 0.0001f, flags);
  EXPECT_EQ(c->getPosition().x, 0.0);
  EXPECT_TRUE(c->getActor()->getGlobalPosition().isFinite());
}

}  // namespace
