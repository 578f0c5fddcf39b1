// The person probes of the evasive moves on a small level: a floor that ends
// in a drop to a lower floor behind the person, a wall ahead, and persons on
// the way. The way is probed by a capsule ("newtrace" on) or a segment at
// head height; the ground by the persons' floor probe ahead. The death
// impulse on the ragdoll's bodies.
#include <gtest/gtest.h>

#include <cmath>

#include "../world_collision/CollisionTestMaps.h"
#include "physics/ragdolls/Ragdoll.h"
#include "core/ConsoleVars.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"

namespace {

using namespace collisiontest;

class PersonProbesTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    savedNewtrace = cv::newtrace;
    // Floor from x = -50 on; a lower floor 700 below on the other side; a
    // wall at x = 150 facing the person.
    mapwriter::Node n;
    AddFloor(n, -50, -1000, 1000, 1000, 0);
    AddFloor(n, -1000, -1000, -50, 1000, -700);
    AddWallFacingMinusX(n, 150, -1000, 1000, 0, 300);
    ASSERT_TRUE(LoadSlot(0, MakeMap({n})));
    BuildPhysics();
    Person(0, {0, 0, 0}, 40);
  }
  void TearDown() override {
    cv::newtrace = savedNewtrace;
    CollisionTest::TearDown();
  }
  // A person in play at the point with a box of the given half width and
  // 170 high (and a model: persons without one are on no segment).
  PersonRecord* Person(int slot, V3 at, float half) {
    RegisterSceneModel("models/test/person.msh", ::ModelRecord());
    PersonRecord* p = AllocatePersonSlot(slot);
    p->modelIndex = LoadModel("models/test/person.msh", 0, 0, 0);
    p->inUse = p->sceneByte128 = p->sceneByte164 = 1;
    p->group = 1;
    for (int k = 0; k < 3; ++k) p->position[k] = at[k];
    const float box[6] = {-half, 0, -half, half, 170, half};
    std::copy(box, box + 6, p->Box);
    if (PersonCount <= slot) PersonCount = slot + 1;
    return p;
  }
  uint8_t savedNewtrace = 1;
};

constexpr float kPlusX[3] = {1, 0, 0}, kMinusX[3] = {-1, 0, 0}, kPlusZ[3] = {0, 0, 1};

TEST_F(PersonProbesTest, TheWayAndTheGroundAhead) {
  const struct {
    const char* name;
    const float* d;
    float dist;
    bool deep;
    bool evades;
  } cases[] = {
      {"free and on the floor", kPlusZ, 100, false, true},
      {"short of the wall", kPlusX, 100, false, true},
      {"into the wall", kPlusX, 200, false, false},
      {"over the drop", kMinusX, 100, false, false},
      {"over the drop, deep probe", kMinusX, 100, true, true},
  };
  for (uint8_t newtrace : {1, 0}) {
    cv::newtrace = newtrace;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (newtrace ? ", capsule" : ", segment"));
      PersonTable[0]->DeepGroundProbe = c.deep ? 1 : 0;
      EXPECT_EQ(CanEvadeTowards(c.d, c.dist, 0), c.evades);
    }
  }
  PersonTable[0]->DeepGroundProbe = 0;
  EXPECT_TRUE(GroundBelowProbe(kPlusX, 0, 0));
  EXPECT_FALSE(GroundBelowProbe(kMinusX, 0, 0));
  EXPECT_TRUE(CapsuleBlockedForPerson(kPlusX, 200, 0, 0, false));
  EXPECT_TRUE(CapsuleBlockedForPerson(kPlusX, 200, 0, 0, true));
  EXPECT_FALSE(CapsuleBlockedForPerson(kPlusZ, 200, 0, 0, false));
}

TEST_F(PersonProbesTest, PersonsOnTheWay) {
  PersonRecord* p = PersonTable[0];
  // Between the person and the wall, its feet near enough to the start of
  // the capsule's segment (within the segment's length + 30) to block it.
  Person(1, {60, 0, 0}, 20);
  const float head[3] = {0, 100, 0}, ahead[3] = {110, 100, 0}, wall[3] = {200, 100, 0};
  int32_t flags = 0;
  EXPECT_TRUE(SegmentBlockedForPerson(head, ahead, -1, 0, &flags));
  EXPECT_EQ(flags & 1, 1) << "a person blocked the segment";
  flags = 0;
  EXPECT_FALSE(SegmentBlockedForPerson(head, ahead, 1, 0, &flags)) << "the excluded person does not block";
  EXPECT_TRUE(SegmentBlockedForPerson(head, wall, 1, 0, &flags));
  EXPECT_EQ(flags & 1, 0) << "the level blocked it";
  EXPECT_EQ(SegmentHitsPersonBox(head, ahead, false, -1, -1), 0) << "the person itself is on its own segment";
  EXPECT_EQ(SegmentHitsPersonBox(head, ahead, false, 0, -1), 1);

  const struct {
    const char* name;
    uint8_t newtrace;
    int32_t target;
    uint8_t aiOff;
    bool evades;
  } cases[] = {
      {"capsule: a person on the way", 1, -1, 0, false},
      {"capsule: the target on the way", 1, 1, 0, true},
      {"capsule: AI off ignores persons", 1, -1, 1, true},
      {"segment: a person on the way", 0, -1, 0, false},
      {"segment: the target on the way", 0, 1, 0, true},
      {"segment: AI off does not matter", 0, -1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::newtrace = c.newtrace;
    p->TargetPerson = c.target;
    p->AiOff = c.aiOff;
    EXPECT_EQ(CanEvadeTowards(kPlusX, 100, 0), c.evades);
  }
  // A person left out of play blocks nothing.
  cv::newtrace = 0;
  p->TargetPerson = -1;
  PersonTable[1]->inUse = 0;
  EXPECT_TRUE(CanEvadeTowards(kPlusX, 100, 0));
}

}  // namespace

namespace {

// The death impulse goes to the simulated ragdoll body nearest the point.
TEST_F(PersonProbesTest, TheDeathImpulseTakesTheNearestRagdollBody) {
  const auto box = [this](float y, bool kinematic) {
    NxBoxShapeDesc shape;
    shape.dimensions = NxVec3(0.1f, 0.1f, 0.1f);
    NxBodyDesc body;
    if (kinematic) body.flags |= NX_BF_KINEMATIC;
    body.flags |= NX_BF_DISABLE_GRAVITY;
    NxActorDesc a;
    a.shapes.pushBack(&shape);
    a.body = &body;
    a.density = 1.0f;
    a.globalPose.t = NxVec3(3.0f, y, 0.0f);
    return physics->world->scene()->createActor(a);
  };
  RagdollRecord& row = RagdollRows[0];
  const float up[3] = {0, 1, 0}, atLegs[3] = {300, 40, 0}, atChest[3] = {300, 140, 0};
  ApplyPersonImpulse(0, up, 5.0f, atChest);  // no ragdoll: nothing, no crash
  NxActor* legs = box(0.4f, false);
  NxActor* chest = box(1.4f, false);
  NxActor* held = box(1.5f, true);
  for (NxActor* a : {legs, chest, held}) {
    RagdollBody b;
    b.actor = a;
    row.bodies.push_back(b);
  }
  row.bodyCount = 3;
  ApplyPersonImpulse(0, up, 5.0f, atChest);
  EXPECT_GT(chest->getLinearVelocity().y, 0.0f);
  EXPECT_EQ(legs->getLinearVelocity().magnitude(), 0.0f);
  ApplyPersonImpulse(0, up, 5.0f, atLegs);
  EXPECT_GT(legs->getLinearVelocity().y, 0.0f);
  const float nan[3] = {std::nanf(""), 0, 0};
  chest->setLinearVelocity(NxVec3(0, 0, 0));
  ApplyPersonImpulse(0, nan, 5.0f, atChest);
  ApplyPersonImpulse(0, up, INFINITY, atChest);
  EXPECT_EQ(chest->getLinearVelocity().magnitude(), 0.0f) << "values that are not finite are refused";
  row.bodies.clear();
  row.bodyCount = 0;
  for (NxActor* a : {legs, chest, held}) physics->world->scene()->releaseActor(*a);
}

}  // namespace
