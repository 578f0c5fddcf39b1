// Joints between linked level objects: the marks, which slots become
// joints, and a plank hanging from a fixed post by a revolute joint that
// swings within its limits.
#include <cmath>
#include <vector>

#include "BodiesFixture.h"
#include "physics/level/LevelObjectJoints.h"

namespace {

// Fixture for links between level objects. Link fills slots of a row's setup record, and nothing
// reaches the scene until createNakModelJoints turns those slots into joints, which Joints then
// reads back. Tests that need joints must therefore make their bodies first, then link, then
// create.
class JointsTest : public BodiesTest {
 protected:
  void SetUp() override {
    BodiesTest::SetUp();
    NakModels.jointSetups.assign(kRows, JointSetup());
    // Zeroed bytes make an unwritten slot read back with used 0, so each test sees only the links
    // it writes itself.
    for (JointSetup& s : NakModels.jointSetups) std::memset(s.bytes, 0, sizeof s.bytes);
  }
  void Link(int row, int slot, const NakModelLink& link) { WriteNakModelLink(NakModels.jointSetups[row], slot, link); }
  std::vector<NxJoint*> Joints() {
    std::vector<NxJoint*> out;
    // The scene keeps the iterator's position, so without the reset a second call would carry on
    // where the last one ended. The joints returned still belong to the scene.
    scene().resetJointIterator();
    while (NxJoint* j = scene().getNextJoint()) out.push_back(j);
    return out;
  }
};

NakModelLink Used(int target, uint8_t type) {
  NakModelLink l;
  l.used = 1;
  l.target = target;
  l.jointType = type;
  return l;
}

TEST_F(JointsTest, LinkSlotsRoundTripThroughTheSetupRecord) {
  NakModelLink l = Used(3, 2);
  l.anchor[1] = 12.5f;
  l.axisRotation[0] = 1.5f;
  l.motor[0] = 2.0f;
  l.motor[1] = 40.0f;
  l.motor[2] = 1.0f;
  l.lowLimit = -45.0f;
  l.highLimit = 60.0f;
  l.toWorld = 1;
  l.swingLimit = 20.0f;
  l.breakable = 1;
  l.breakForce = 1000.0f;
  l.breakTorque = 2000.0f;
  // A high slot shows that the record stores links far beyond the slots that become joints; slot 0
  // must stay unused afterwards.
  Link(0, 127, l);
  const NakModelLink r = ReadNakModelLink(NakModels.jointSetups[0], 127);
  EXPECT_EQ(r.target, 3);
  EXPECT_EQ(r.jointType, 2);
  EXPECT_FLOAT_EQ(r.anchor[1], 12.5f);
  EXPECT_FLOAT_EQ(r.axisRotation[0], 1.5f);
  EXPECT_FLOAT_EQ(r.motor[1], 40.0f);
  EXPECT_FLOAT_EQ(r.lowLimit, -45.0f);
  EXPECT_FLOAT_EQ(r.highLimit, 60.0f);
  EXPECT_EQ(r.toWorld, 1);
  EXPECT_FLOAT_EQ(r.swingLimit, 20.0f);
  EXPECT_EQ(r.breakable, 1);
  EXPECT_FLOAT_EQ(r.breakTorque, 2000.0f);
  EXPECT_EQ(ReadNakModelLink(NakModels.jointSetups[0], 0).used, 0);
}

TEST_F(JointsTest, MarksLinkedObjectsAndTheirTargets) {
  Link(0, 5, Used(2, 0));
  // The target is the object's own row, so a mark of 0 on row 1 proves that neither the owner nor
  // the target of a world link is marked.
  NakModelLink toWorld = Used(1, 0);
  toWorld.toWorld = 1;
  Link(1, 0, toWorld);    // to the world: no mark
  // Slot 100 also shows that marking looks past slot 15, unlike joint creation.
  Link(3, 100, Used(99, 1));  // target beyond the table: only the object
  MarkLinkedNakModels();
  ASSERT_EQ(NakModelJointMarks.size(), size_t(kRows));
  EXPECT_EQ(NakModelJointMarks[0], 255);
  EXPECT_EQ(NakModelJointMarks[1], 0);
  EXPECT_EQ(NakModelJointMarks[2], 255);
  EXPECT_EQ(NakModelJointMarks[3], 255);
}

TEST_F(JointsTest, OnlySlotsUpToFifteenOfKnownTypesWithBodiesBecomeJoints) {
  // Every row gets a body first, so a slot that yields no joint was refused for its number, type
  // or target and not for a missing body.
  for (int row = 0; row < kRows; ++row) ASSERT_NE(LevelBody(row), nullptr);
  Link(0, 0, Used(1, 0));                // fixed
  Link(0, 15, Used(2, 1));               // spherical, the last slot used
  Link(0, 16, Used(3, 2));               // beyond slot 15: ignored
  Link(1, 1, Used(2, 7));                // unknown type: skipped
  // kRows is one past the last row, the smallest target that is out of range.
  Link(1, 2, Used(kRows, 0));            // target outside the table: skipped
  NakModelLink toWorld = Used(0, 2);     // revolute to the world
  toWorld.toWorld = 1;
  toWorld.lowLimit = -180.0f;
  toWorld.highLimit = 180.0f;
  toWorld.breakable = 1;
  toWorld.breakForce = 500.0f;
  toWorld.breakTorque = 700.0f;
  Link(3, 3, toWorld);
  ASSERT_TRUE(world->createNakModelJoints());
  const std::vector<NxJoint*> joints = Joints();
  // Six links are written and three survive, expected in order of row and then slot: row 0 slot 0,
  // row 0 slot 15, row 3 slot 3.
  ASSERT_EQ(joints.size(), 3u);
  EXPECT_EQ(joints[0]->getType(), NX_JOINT_FIXED);
  EXPECT_EQ(joints[1]->getType(), NX_JOINT_SPHERICAL);
  EXPECT_EQ(joints[2]->getType(), NX_JOINT_REVOLUTE);
  NxActor* a[2];
  joints[2]->getActors(&a[0], &a[1]);
  EXPECT_EQ(a[0], GameBodies[3].actor);
  EXPECT_EQ(a[1], nullptr) << "linked to the world";
  NxRevoluteJointDesc desc;
  joints[2]->isRevoluteJoint()->saveToDesc(desc);
  EXPECT_EQ(desc.flags & NX_RJF_LIMIT_ENABLED, 0u) << "-180..180 is no limit";
  EXPECT_NE(desc.flags & NX_RJF_SPRING_ENABLED, 0u);
  EXPECT_EQ(desc.flags & NX_RJF_MOTOR_ENABLED, 0u) << "no velocity target, no motor";
  float force = 0, torque = 0;
  joints[2]->getBreakable(force, torque);
  // Break values are divided by 100 on the way into the joint: 500 becomes 5 and 700 becomes 7.
  EXPECT_FLOAT_EQ(force, 5.0f);
  EXPECT_FLOAT_EQ(torque, 7.0f);
  EXPECT_EQ(GameBodies[0].jointed, 1);
  EXPECT_EQ(GameBodies[2].jointed, 0) << "only the slot's owner is marked jointed";
}

TEST_F(JointsTest, PlankOnARevoluteJointSwingsWithinItsLimits) {
  // Row 0 is a fixed post, row 1 a plank beside it; the hinge at the post's
  // centre turns about the z axis (up turned by a pitch of 90 degrees).
  NakModels.rows[1].position[0] = 80.0f;
  NakModels.rows[1].position[1] = 100.0f;
  ASSERT_NE(LevelBody(0, true), nullptr);
  ASSERT_NE(LevelBody(1), nullptr);
  NakModelLink hinge = Used(0, 2);
  hinge.axisRotation[0] = 1.5707964f;
  hinge.lowLimit = -30.0f;
  hinge.highLimit = 30.0f;
  Link(1, 0, hinge);
  ASSERT_TRUE(world->createNakModelJoints());
  const std::vector<NxJoint*> joints = Joints();
  ASSERT_EQ(joints.size(), 1u);
  NxRevoluteJoint* joint = joints[0]->isRevoluteJoint();
  ASSERT_NE(joint, nullptr);
  NxActor* plank = GameBodies[1].actor;
  const NxVec3 start = plank->getGlobalPosition();
  const NxVec3 hingePoint(0.0f, 1.0f, 0.0f);
  // The plank starts 80 units beside the post at the same height, so the radius is 0.8 m.
  const float radius = (start - hingePoint).magnitude();
  float lowest = 0.0f, highest = 0.0f;
  for (int i = 0; i < 240; ++i) {
    Run(1);
    // The joint gives radians; dividing by pi/180 gives degrees, the unit of the link's limits.
    const float angle = joint->getAngle() / 0.017453292f;
    lowest = std::fmin(lowest, angle);
    highest = std::fmax(highest, angle);
    // The plank stays at its distance from the hinge.
    const NxVec3 p = plank->getGlobalPosition();
    ASSERT_NEAR((p - hingePoint).magnitude(), radius, 0.08f) << "step " << i;
  }
  // At the 30 degree limit the centre is 0.8 x sin 30 = 0.4 m lower, so 0.2 m leaves room for a
  // rebound.
  EXPECT_LT(plank->getGlobalPosition().y, start.y - 0.2f) << "the plank swung down";
  // Either direction of swing counts, as the sign of the angle depends on the axis. The bounds
  // below allow 3 degrees of overshoot at the limit.
  EXPECT_GT(std::fmax(-lowest, highest), 25.0f) << "it reached its limit";
  EXPECT_GE(lowest, -33.0f);
  EXPECT_LE(highest, 33.0f);
}

}  // namespace
