// Trigger, contact and contact-modify reports of the physics layer.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "PhysxFixture.h"

namespace {

struct TriggerLog : NxUserTriggerReport {
  int enter = 0, stay = 0, leave = 0;
  NxShape* lastTrigger = nullptr;
  NxShape* lastOther = nullptr;
  void onTrigger(NxShape& t, NxShape& o, NxTriggerFlag status) override {
    if (status & NX_TRIGGER_ON_ENTER) ++enter;
    if (status & NX_TRIGGER_ON_STAY) ++stay;
    if (status & NX_TRIGGER_ON_LEAVE) ++leave;
    lastTrigger = &t;
    lastOther = &o;
  }
};

struct ContactLog : NxUserContactReport {
  int start = 0, touch = 0, end = 0;
  NxVec3 lastForce;
  int points = 0;
  bool sawDeleted = false;
  NxActor* deletedActor = nullptr;
  void onContactNotify(NxContactPair& pair, NxU32 events) override {
    if (events & NX_NOTIFY_ON_START_TOUCH) ++start;
    if (events & NX_NOTIFY_ON_TOUCH) ++touch;
    if (events & NX_NOTIFY_ON_END_TOUCH) ++end;
    if (pair.isDeletedActor[0] || pair.isDeletedActor[1]) sawDeleted = true;
    if (events & NX_NOTIFY_ON_TOUCH) lastForce = pair.sumNormalForce;
    NxContactStreamIterator it(pair.stream);
    points = 0;
    while (it.goNextPair())
      while (it.goNextPatch())
        while (it.goNextPoint()) ++points;
  }
};

// A static trigger box of the given half extents and trigger flags.
NxActor* TriggerBox(NxScene* scene, const NxVec3& pos, const NxVec3& half, NxU32 flags = NX_TRIGGER_ENABLE) {
  NxBoxShapeDesc volume;
  volume.dimensions = half;
  volume.shapeFlags |= flags;
  NxActorDesc t;
  t.shapes.pushBack(&volume);
  t.globalPose.t = pos;
  return scene->createActor(t);
}

// A sphere falls through a trigger box standing above the floor and comes
// to rest on the floor below it.
TEST_F(PhysxTest, TriggerReportsEnterAndLeaveOnceEach) {
  TriggerLog log;
  scene->setUserTriggerReport(&log);
  ASSERT_NE(StaticPlane(), nullptr);
  NxBoxShapeDesc volume;
  volume.dimensions = NxVec3(2, 1, 2);
  volume.shapeFlags |= NX_TRIGGER_ENABLE;
  NxActorDesc t;
  t.shapes.pushBack(&volume);
  t.globalPose.t = NxVec3(0, 4, 0);
  t.group = 9;
  NxActor* trigger = scene->createActor(t);
  ASSERT_NE(trigger, nullptr);

  NxSphereShapeDesc ball;
  ball.radius = 0.25f;
  NxBodyDesc body;
  NxActorDesc b;
  b.shapes.pushBack(&ball);
  b.body = &body;
  b.density = 1;
  b.globalPose.t = NxVec3(0.5f, 7, 0);
  NxActor* sphere = scene->createActor(b);
  ASSERT_NE(sphere, nullptr);

  Step(240);
  EXPECT_EQ(log.enter, 1);
  EXPECT_EQ(log.leave, 1);
  EXPECT_GT(log.stay, 0);
  EXPECT_EQ(log.lastTrigger, trigger->getShapes()[0]);
  EXPECT_EQ(log.lastOther, sphere->getShapes()[0]);
  EXPECT_NEAR(sphere->getGlobalPosition().y, 0.25f, 0.03f);
  // Trigger shapes are not solid and not hit by rays.
  NxRaycastHit hit;
  NxShape* s = scene->raycastClosestShape(NxRay(NxVec3(-1.5f, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->isPlane() != nullptr);
}

// Only the flags a trigger shape carries are reported: a volume with leave
// and stay only (no enter) never reports an enter.
TEST_F(PhysxTest, TriggerReportsOnlyItsFlags) {
  TriggerLog log;
  scene->setUserTriggerReport(&log);
  ASSERT_NE(TriggerBox(scene, NxVec3(0, 4, 0), NxVec3(2, 1, 2), NX_TRIGGER_ON_LEAVE | NX_TRIGGER_ON_STAY), nullptr);
  ASSERT_NE(DynamicBox(NxVec3(0, 7, 0), 0.2f), nullptr);
  Step(120);
  EXPECT_EQ(log.enter, 0);
  EXPECT_EQ(log.leave, 1);
  EXPECT_GT(log.stay, 0);
}

TEST_F(PhysxTest, ContactReportStartTouchEndWithForces) {
  ContactLog log;
  ASSERT_NE(ReportedFloor(log), nullptr);
  NxActor* box = DynamicBox(NxVec3(0, 1.0f, 0), 0.5f, 0, 2);  // 10 kg
  ASSERT_NE(box, nullptr);
  Step(120);
  EXPECT_EQ(log.start, 1);
  EXPECT_GT(log.touch, 0);
  EXPECT_EQ(log.end, 0);
  // At rest the floor carries the weight.
  EXPECT_NEAR(log.lastForce.magnitude(), 10.0f * 9.81f, 10.0f);
  EXPECT_GT(log.lastForce.y, 0);
  EXPECT_GE(log.points, 1);

  box->setGlobalPosition(NxVec3(0, 5, 0));
  Step(2);
  EXPECT_EQ(log.end, 1);
  EXPECT_EQ(log.start, 1);
}

TEST_F(PhysxTest, PairsWithoutNotificationReportNothing) {
  ContactLog log;
  scene->setUserContactReport(&log);
  ASSERT_NE(StaticPlane(), nullptr);
  ASSERT_NE(DynamicBox(NxVec3(0, 1.0f, 0), 0.5f, 0, 2), nullptr);
  Step(60);
  EXPECT_EQ(log.start + log.touch + log.end, 0);
}

TEST_F(PhysxTest, ReleasedActorEndsItsContactsAsDeleted) {
  ContactLog log;
  scene->setUserContactReport(&log);
  scene->setActorGroupPairFlags(2, 0, NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH);
  ASSERT_NE(StaticPlane(), nullptr);
  NxActor* box = DynamicBox(NxVec3(0, 0.5f, 0), 0.5f, 0, 2);
  ASSERT_NE(box, nullptr);
  Step(10);
  ASSERT_EQ(log.start, 1);
  scene->releaseActor(*box);
  Step(1);
  EXPECT_EQ(log.end, 1);
  EXPECT_TRUE(log.sawDeleted);
}

// The shapes a contact stream names belong to the pair's actors in their
// order: a body of two boxes resting on a plane touches it with both boxes,
// and on a body of one box lying across both of them each box has its own
// shape pair.
struct ShapePairLog : NxUserContactReport {
  std::vector<std::pair<NxShape*, NxShape*>> pairs;  // of the latest touch report
  bool ownersRight = true;
  void onContactNotify(NxContactPair& pair, NxU32 events) override {
    if (!(events & NX_NOTIFY_ON_TOUCH)) return;
    NxContactStreamIterator it(pair.stream);
    while (it.goNextPair()) {
      NxShape* a = it.getShape(0);
      NxShape* b = it.getShape(1);
      if (!a || !b || &a->getActor() != pair.actors[0] || &b->getActor() != pair.actors[1]) ownersRight = false;
      pairs.emplace_back(a, b);
    }
  }
};

TEST_F(PhysxTest, ContactStreamNamesEachTouchingShape) {
  ShapePairLog log;
  scene->setUserContactReport(&log);
  scene->setActorGroupPairFlags(2, 0, NX_NOTIFY_ON_TOUCH);
  scene->setActorGroupPairFlags(2, 3, NX_NOTIFY_ON_TOUCH);
  NxActor* floor = StaticPlane();
  ASSERT_NE(floor, nullptr);
  NxBoxShapeDesc left, right;
  left.dimensions = right.dimensions = NxVec3(0.25f, 0.25f, 0.25f);
  left.localPose.t = NxVec3(-1, 0, 0);
  right.localPose.t = NxVec3(1, 0, 0);
  NxBodyDesc body;
  NxActorDesc twin;
  twin.shapes.pushBack(&left);
  twin.shapes.pushBack(&right);
  twin.body = &body;
  twin.density = 10.0f;
  twin.globalPose.t = NxVec3(0, 0.3f, 0);
  twin.group = 2;
  NxActor* boxes = scene->createActor(twin);
  ASSERT_NE(boxes, nullptr);
  Step(30);
  const std::set<NxShape*> expected = {boxes->getShapes()[0], boxes->getShapes()[1], floor->getShapes()[0]};
  std::set<NxShape*> seen;
  for (const auto& p : log.pairs) {
    seen.insert(p.first);
    seen.insert(p.second);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(log.ownersRight);

  // A plank across both boxes: one shape pair per box it rests on.
  log.pairs.clear();
  scene->setActorGroupPairFlags(2, 0, 0);
  NxActor* plank = DynamicBox(NxVec3(0, 1.0f, 0), 0.2f, 0, 3);
  ASSERT_NE(plank, nullptr);
  plank->getShapes()[0]->isBox()->setDimensions(NxVec3(1.5f, 0.1f, 0.3f));
  Step(30);
  std::set<NxShape*> under;
  for (const auto& p : log.pairs) {
    const bool plankFirst = &p.first->getActor() == plank;
    EXPECT_EQ(plankFirst ? p.first : p.second, plank->getShapes()[0]);
    under.insert(plankFirst ? p.second : p.first);
  }
  EXPECT_EQ(under, std::set<NxShape*>({boxes->getShapes()[0], boxes->getShapes()[1]}));
  EXPECT_TRUE(log.ownersRight);
}

// The contact-modify callback sees the penetration error and bounds the
// impulse: with a maximum of 0 the floor cannot hold the box.
struct ClampAll : NxUserContactModify {
  int calls = 0;
  NxReal maxImpulse = 0;
  NxReal lastError = 0;
  bool onContactConstraint(NxU32& changeFlags, const NxShape*, const NxShape*, const NxU32, const NxU32,
                           NxContactCallbackData& data) override {
    ++calls;
    lastError = data.error.magnitude();
    data.minImpulse = 0;
    data.maxImpulse = maxImpulse;
    changeFlags = NX_CCC_MININPULSE | NX_CCC_MAXIMPULSE;
    return true;
  }
};

TEST_F(PhysxTest, ContactModifyBoundsTheImpulse) {
  ClampAll clamp;
  scene->setUserContactModify(&clamp);
  ASSERT_NE(StaticPlane(), nullptr);
  NxActor* held = DynamicBox(NxVec3(0, 1.0f, 0), 0.5f);
  NxActor* sinking = DynamicBox(NxVec3(5, 1.0f, 0), 0.5f);
  ASSERT_TRUE(held && sinking);
  sinking->raiseActorFlag(NX_AF_CONTACT_MODIFICATION);
  Step(120);
  EXPECT_GT(clamp.calls, 0);
  EXPECT_NEAR(held->getGlobalPosition().y, 0.5f, 0.05f);
  EXPECT_LT(sinking->getGlobalPosition().y, -1.0f);
}

// Contact modification is asked for by the actor's flag, by the pair flags
// of its actor group with the floor's, or by the pair flags of the two
// actors; a box that nobody asked for is left alone.
TEST_F(PhysxTest, ContactModifyReachesEveryWayOfAskingForIt) {
  enum class Ask { None, ActorFlag, GroupPair, ActorPair };
  const struct {
    const char* name;
    Ask ask;
    bool sinks;
  } cases[] = {
      {"not asked", Ask::None, false},
      {"actor flag", Ask::ActorFlag, true},
      {"group pair flags", Ask::GroupPair, true},
      {"actor pair flags", Ask::ActorPair, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ClampAll clamp;
    scene->setUserContactModify(&clamp);
    NxActor* floor = StaticPlane();
    NxActor* box = DynamicBox(NxVec3(0, 1.0f, 0), 0.5f, 0, 3);
    ASSERT_TRUE(floor && box);
    switch (c.ask) {
      case Ask::ActorFlag:
        box->raiseActorFlag(NX_AF_CONTACT_MODIFICATION);
        break;
      case Ask::GroupPair:
        scene->setActorGroupPairFlags(3, 0, NX_NOTIFY_CONTACT_MODIFICATION);
        break;
      case Ask::ActorPair:
        scene->setActorPairFlags(*box, *floor, NX_NOTIFY_CONTACT_MODIFICATION);
        break;
      case Ask::None:
        break;
    }
    Step(120);
    EXPECT_EQ(clamp.calls > 0, c.sinks);
    if (c.sinks)
      EXPECT_LT(box->getGlobalPosition().y, -1.0f);
    else
      EXPECT_NEAR(box->getGlobalPosition().y, 0.5f, 0.05f);
  }
}

TEST_F(PhysxTest, ContactModifyWithRoomyBoundsKeepsTheBodyUp) {
  ClampAll clamp;
  clamp.maxImpulse = 1e6f;
  scene->setUserContactModify(&clamp);
  ASSERT_NE(StaticPlane(), nullptr);
  NxActor* box = DynamicBox(NxVec3(0, 1.0f, 0), 0.5f);
  ASSERT_NE(box, nullptr);
  box->raiseActorFlag(NX_AF_CONTACT_MODIFICATION);
  Step(120);
  EXPECT_GT(clamp.calls, 0);
  EXPECT_NEAR(box->getGlobalPosition().y, 0.5f, 0.05f);
}

}  // namespace

namespace {

// Reports of scene steps longer than one solver step: a touch that starts
// and ends within the step is still reported, with its start and end.
struct EventLog : NxUserContactReport, NxUserTriggerReport {
  std::vector<NxU32> events;  // contact events, in report order
  std::vector<NxTriggerFlag> trigger;
  NxReal strongest = 0;  // largest upward normal force reported
  void onContactNotify(NxContactPair& pair, NxU32 e) override {
    events.push_back(e);
    if (e & NX_NOTIFY_ON_TOUCH) strongest = std::max(strongest, pair.sumNormalForce.y);
  }
  void onTrigger(NxShape&, NxShape&, NxTriggerFlag status) override { trigger.push_back(status); }
  int count(NxU32 flag) const {
    int n = 0;
    for (NxU32 e : events)
      if (e & flag) ++n;
    return n;
  }
};

class LongStepReportTest : public PhysxTest, public ::testing::WithParamInterface<float> {
 protected:
  void StepFor(float seconds) {
    const float dt = GetParam();
    scene->setTiming(dt, 8, NX_TIMESTEP_FIXED);
    for (float t = 0; t < seconds - 1e-4f; t += dt) {
      scene->simulate(dt);
      scene->flushStream();
      scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    }
  }

  NxActor* Ball(const NxVec3& pos, const NxVec3& velocity, NxActorGroup group) {
    NxSphereShapeDesc shape;
    shape.radius = 0.25f;
    if (bouncy) shape.materialIndex = bouncy->getMaterialIndex();
    NxBodyDesc body;
    body.linearVelocity = velocity;
    NxActorDesc a;
    a.shapes.pushBack(&shape);
    a.body = &body;
    a.density = 100.0f;
    a.globalPose.t = pos;
    a.group = group;
    return scene->createActor(a);
  }

  NxMaterial* bouncy = nullptr;
};

TEST_P(LongStepReportTest, BallBouncingOffTheFloorReportsStartImpactAndEnd) {
  EventLog log;
  NxMaterialDesc m;
  m.restitution = 1.0f;
  m.restitutionCombineMode = NX_CM_MAX;
  bouncy = scene->createMaterial(m);
  ASSERT_NE(bouncy, nullptr);
  ASSERT_NE(ReportedFloor(log), nullptr);
  // Hits the floor within the first 0.05 s and is well clear of it again
  // by 0.2 s.
  NxActor* ball = Ball(NxVec3(0, 0.35f, 0), NxVec3(0, -4, 0), 2);
  ASSERT_NE(ball, nullptr);
  StepFor(0.2f);
  EXPECT_GT(ball->getGlobalPosition().y, 0.4f);
  EXPECT_GT(ball->getLinearVelocity().y, 0.0f);
  ASSERT_EQ(log.count(NX_NOTIFY_ON_START_TOUCH), 1);
  EXPECT_EQ(log.count(NX_NOTIFY_ON_END_TOUCH), 1);
  EXPECT_GE(log.count(NX_NOTIFY_ON_TOUCH), 1);
  EXPECT_TRUE(log.events.front() & NX_NOTIFY_ON_START_TOUCH);
  EXPECT_EQ(log.events.back(), NxU32(NX_NOTIFY_ON_END_TOUCH));
  // The impact: far more than the ball's weight (about 64 N).
  EXPECT_GT(log.strongest, 640.0f);
}

TEST_P(LongStepReportTest, RestingBoxStartsOnceAndNeverEnds) {
  EventLog log;
  ASSERT_NE(ReportedFloor(log), nullptr);
  ASSERT_NE(DynamicBox(NxVec3(0, 0.6f, 0), 0.5f, 0, 2), nullptr);
  StepFor(2.0f);
  EXPECT_EQ(log.count(NX_NOTIFY_ON_START_TOUCH), 1);
  EXPECT_EQ(log.count(NX_NOTIFY_ON_END_TOUCH), 0);
  EXPECT_GE(log.count(NX_NOTIFY_ON_TOUCH), 1);
}

// A resting box hops and lands again within one scene step at the longer
// steps: its contact with the floor ends, then starts anew.
TEST_P(LongStepReportTest, HopWithinTheStepEndsThenStartsAgain) {
  EventLog log;
  ASSERT_NE(ReportedFloor(log), nullptr);
  NxActor* box = DynamicBox(NxVec3(0, 0.5f, 0), 0.5f, 0, 2);
  ASSERT_NE(box, nullptr);
  StepFor(1.0f);
  ASSERT_EQ(log.count(NX_NOTIFY_ON_START_TOUCH), 1);
  log.events.clear();
  box->setLinearVelocity(NxVec3(0, 0.8f, 0));  // in the air for about 0.16 s
  StepFor(0.2f);
  ASSERT_EQ(log.count(NX_NOTIFY_ON_END_TOUCH), 1);
  ASSERT_EQ(log.count(NX_NOTIFY_ON_START_TOUCH), 1);
  size_t end = 0, start = 0;
  for (size_t i = 0; i < log.events.size(); ++i) {
    if (log.events[i] & NX_NOTIFY_ON_END_TOUCH) end = i;
    if (log.events[i] & NX_NOTIFY_ON_START_TOUCH) start = i;
  }
  EXPECT_LT(end, start);
  EXPECT_NEAR(box->getGlobalPosition().y, 0.5f, 0.05f);
}

TEST_P(LongStepReportTest, BodyPassingThroughATriggerEntersAndLeaves) {
  EventLog log;
  scene->setUserTriggerReport(&log);
  ASSERT_NE(TriggerBox(scene, NxVec3(0, 5, 0), NxVec3(0.2f, 2, 2)), nullptr);
  // Crosses the volume between about 0.05 s and 0.15 s.
  NxActor* ball = Ball(NxVec3(-1, 5, 0), NxVec3(10, 0, 0), 0);
  ASSERT_NE(ball, nullptr);
  StepFor(0.2f);
  EXPECT_GT(ball->getGlobalPosition().x, 0.5f);
  ASSERT_GE(log.trigger.size(), 2u);
  EXPECT_EQ(log.trigger.front(), NX_TRIGGER_ON_ENTER);
  EXPECT_EQ(log.trigger.back(), NX_TRIGGER_ON_LEAVE);
  int enter = 0, leave = 0;
  for (NxTriggerFlag f : log.trigger) {
    enter += f == NX_TRIGGER_ON_ENTER;
    leave += f == NX_TRIGGER_ON_LEAVE;
  }
  EXPECT_EQ(enter, 1);
  EXPECT_EQ(leave, 1);
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, LongStepReportTest, ::testing::Values(1.0f / 60.0f, 0.1f, 0.2f));

}  // namespace

namespace {

// A ball sunk 5 cm into a triangle of a flat mesh floor, beside an edge the
// triangle shares with the next one. The next triangle's edge lies within
// the ball's reach; unless contacts on inner edges take the face normal,
// it pushes the ball sideways as well as up.
TEST_F(PhysxTest, FlatMeshFloorPushesABallBesideAnInnerEdgeStraightUp) {
  const std::pair<const char*, NxVec3> cases[] = {
      {"beside a side of a square", NxVec3(0.1f, 0.45f, 0.5f)},
      {"beside a diagonal", NxVec3(0.45f, 0.45f, 0.45f)},
      {"beside a corner", NxVec3(0.08f, 0.45f, 0.08f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    TearDown();
    SetUp();
    ContactLog log;
    scene->setUserContactReport(&log);
    scene->setActorGroupPairFlags(2, 1, NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH);
    NxTriangleMesh* mesh = CookFloor();
    ASSERT_NE(mesh, nullptr);
    NxActor* floor = StaticMesh(mesh);
    ASSERT_NE(floor, nullptr);
    floor->setGroup(1);
    NxSphereShapeDesc sphere;
    sphere.radius = 0.5f;
    NxBodyDesc body;
    NxActorDesc desc;
    desc.shapes.pushBack(&sphere);
    desc.body = &body;
    desc.density = 10.0f;
    desc.globalPose.t = c.second;
    desc.group = 2;
    ASSERT_NE(scene->createActor(desc), nullptr);
    Step();
    ASSERT_EQ(log.touch, 1);
    const NxVec3 f = log.lastForce;
    EXPECT_GT(f.y, 0.0f);
    EXPECT_LT(std::sqrt(f.x * f.x + f.z * f.z), 1e-3f * f.y) << f.x << " " << f.y << " " << f.z;
  }
}

}  // namespace
