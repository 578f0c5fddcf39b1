// Bodies, floors, filtering and raycasts of the physics layer.
#include "PhysxFixture.h"

namespace {

// Selects which static floor the drop test builds. The test runs once for each value, so a plane
// shape and a cooked triangle mesh have to give the same resting pose within the same tolerances.
enum class Floor { Plane, TriangleMesh };

class RestTest : public PhysxTest, public ::testing::WithParamInterface<Floor> {};

TEST_P(RestTest, DroppedBoxComesToRestOnTheFloor) {
  if (GetParam() == Floor::Plane) {
    ASSERT_NE(StaticPlane(), nullptr);
  } else {
    NxTriangleMesh* mesh = CookFloor();
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(StaticMesh(mesh), nullptr);
  }
  // The box centre falls from y 3.0 to 0.5, which takes about 0.7 s. The 240 steps of 1/60 s are 4
  // s, so more than 3 s remain for it to settle before the speed is checked.
  NxActor* box = DynamicBox(NxVec3(0.3f, 3.0f, 0.2f), 0.5f);
  ASSERT_NE(box, nullptr);
  Step(240);
  NxVec3 p = box->getGlobalPosition();
  EXPECT_NEAR(p.y, 0.5f, 0.04f);
  // Landing at 7 m/s may slide it a little.
  EXPECT_NEAR(p.x, 0.3f, 0.25f);
  EXPECT_NEAR(p.z, 0.2f, 0.25f);
  EXPECT_LT(box->getLinearVelocity().magnitude(), 0.05f);
  // The box keeps its orientation (it landed flat).
  EXPECT_NEAR(box->getGlobalOrientation().getColumn(1).y, 1.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Floors, RestTest, ::testing::Values(Floor::Plane, Floor::TriangleMesh));

TEST_F(PhysxTest, RayDownReportsShapePointNormalDistanceFaceAndMaterial) {
  NxTriangleMesh* mesh = CookFloor();
  ASSERT_NE(mesh, nullptr);
  NxActor* floor = StaticMesh(mesh, 3);
  ASSERT_NE(floor, nullptr);
  // Only the address of tag matters: the checks below compare the userData pointers and never read
  // the 7.
  int tag = 7;
  floor->userData = &tag;
  floor->getShapes()[0]->userData = &tag;

  NxRaycastHit hit;
  NxRay ray(NxVec3(0.25f, 5.0f, 0.75f), NxVec3(0, -1, 0));
  // The floor's shape is in group 3, so the mask 1u << 3 lets the ray see that group alone. The
  // ray starts at y 5 over a floor at y 0, which makes the expected distance 5.
  NxShape* shape = scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, 1u << 3, 100.0f);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape, floor->getShapes()[0]);
  EXPECT_EQ(hit.shape, shape);
  EXPECT_EQ(&shape->getActor(), floor);
  EXPECT_EQ(shape->getActor().userData, &tag);
  EXPECT_EQ(shape->userData, &tag);
  EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
  EXPECT_NEAR(hit.worldImpact.x, 0.25f, 1e-3f);
  EXPECT_NEAR(hit.worldImpact.y, 0.0f, 1e-3f);
  EXPECT_NEAR(hit.worldImpact.z, 0.75f, 1e-3f);
  EXPECT_NEAR(hit.worldNormal.y, 1.0f, 1e-3f);
  // The face hit is a triangle of the square at x 10..11, z 10..11 of the
  // grid (vertex indices from the builder); its material is its index
  // modulo 7.
  ASSERT_LT(hit.faceID, mesh->getCount(0, NX_ARRAY_TRIANGLES));
  // Each triangle takes three consecutive 32-bit indices, so the hit face starts at index 3 *
  // faceID.
  const NxU32* tri = static_cast<const NxU32*>(mesh->getBase(0, NX_ARRAY_TRIANGLES)) + 3 * hit.faceID;
  // The grid has 21 vertices to a row, so the square's first corner is vertex 10 * 21 + 10 = 220.
  // Which of the square's two triangles was hit is left open.
  EXPECT_EQ(tri[0], NxU32(10 * 21 + 10));
  EXPECT_EQ(hit.materialIndex, NxMaterialIndex(hit.faceID % 7));
  EXPECT_EQ(mesh->getTriangleMaterial(hit.faceID), hit.materialIndex);

  // Groups the floor is not in, a ray too short, a ray pointing away and
  // static shapes excluded: nothing.
  EXPECT_EQ(scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, ~(1u << 3), 100.0f), nullptr);
  // A length of 4.9 ends the ray 0.1 above the floor.
  EXPECT_EQ(scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, NX_ALL_GROUPS, 4.9f), nullptr);
  EXPECT_EQ(scene->raycastClosestShape(NxRay(ray.orig, NxVec3(0, 1, 0)), NX_ALL_SHAPES, hit), nullptr);
  EXPECT_EQ(scene->raycastClosestShape(ray, NX_DYNAMIC_SHAPES, hit), nullptr);
  EXPECT_TRUE(scene->raycastAnyShape(ray, NX_STATIC_SHAPES, 1u << 3, 6.0f));
  // A ray of length 0 reaches nothing, even with every group and shape type allowed.
  EXPECT_FALSE(scene->raycastAnyShape(ray, NX_ALL_SHAPES, NX_ALL_GROUPS, 0.0f));

  // A shape with raycasting switched off is not hit.
  floor->getShapes()[0]->setFlag(NX_SF_DISABLE_RAYCASTING, true);
  EXPECT_EQ(scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit), nullptr);
}

TEST_F(PhysxTest, ClosestRayPicksTheNearerShapeAndAllHitsReportsEach) {
  ASSERT_NE(StaticPlane(), nullptr);
  // No step runs in this test, so the box is still at y 2 when the rays are cast. Its top is at
  // 2.5, hence the distance 10 - 2.5 = 7.5.
  NxActor* box = DynamicBox(NxVec3(0, 2, 0), 0.5f, 2);
  ASSERT_NE(box, nullptr);
  NxRaycastHit hit;
  NxRay ray(NxVec3(0, 10, 0), NxVec3(0, -1, 0));
  NxShape* shape = scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(&shape->getActor(), box);
  EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);

  struct Collect : NxUserRaycastReport {
    std::vector<NxReal> distances;
    bool onHit(const NxRaycastHit& h) override {
      // Returning true asks for further hits. Returning false would end the query at the first one
      // and the count of 2 could not be reached.
      distances.push_back(h.distance);
      return true;
    }
  } all;
  EXPECT_EQ(scene->raycastAllShapes(ray, all, NX_ALL_SHAPES), 2u);
  ASSERT_EQ(all.distances.size(), 2u);
}

// Two boxes dropped one above the other in groups that do not collide:
// the upper one falls through the lower one, both end on the floor.
TEST_F(PhysxTest, GroupMatrixKeepsTwoGroupsFromTouching) {
  ASSERT_NE(StaticPlane(0), nullptr);
  scene->setGroupCollisionFlag(4, 5, false);
  // The flag was set for (4, 5) and is read as (5, 4): the order of the two groups must not
  // matter.
  EXPECT_FALSE(scene->getGroupCollisionFlag(5, 4));
  NxActor* lower = DynamicBox(NxVec3(0, 0.5f, 0), 0.5f, 4);
  NxActor* upper = DynamicBox(NxVec3(0, 2.0f, 0), 0.5f, 5);
  ASSERT_TRUE(lower && upper);
  Step(180);
  EXPECT_NEAR(lower->getGlobalPosition().y, 0.5f, 0.05f);
  // Both centres end at about 0.5, so the boxes occupy the same space, which is possible only if
  // the pair makes no contacts.
  EXPECT_NEAR(upper->getGlobalPosition().y, 0.5f, 0.05f);
}

// Counterpart of the test above, with the same positions and shape groups but the flag left at its
// default. The upper box must now stop at 1.5: the lower box's height of 1.0 plus its own half
// height of 0.5.
TEST_F(PhysxTest, CollidingGroupsStack) {
  ASSERT_NE(StaticPlane(0), nullptr);
  NxActor* lower = DynamicBox(NxVec3(0, 0.5f, 0), 0.5f, 4);
  NxActor* upper = DynamicBox(NxVec3(0, 2.0f, 0), 0.5f, 5);
  ASSERT_TRUE(lower && upper);
  Step(180);
  EXPECT_NEAR(upper->getGlobalPosition().y, 1.5f, 0.06f);
}

TEST_F(PhysxTest, IgnoredActorGroupPairPassesThrough) {
  ASSERT_NE(StaticPlane(0), nullptr);
  // This filter works on actor groups, the last argument of DynamicBox. Both shapes stay in shape
  // group 0, so the shape group matrix cannot be what lets the upper box through.
  scene->setActorGroupPairFlags(6, 7, NX_IGNORE_PAIR);
  NxActor* lower = DynamicBox(NxVec3(0, 0.5f, 0), 0.5f, 0, 6);
  NxActor* upper = DynamicBox(NxVec3(0, 2.0f, 0), 0.5f, 0, 7);
  ASSERT_TRUE(lower && upper);
  Step(180);
  EXPECT_NEAR(upper->getGlobalPosition().y, 0.5f, 0.05f);
}

TEST_F(PhysxTest, GroupsMaskFiltersQueries) {
  ASSERT_NE(StaticPlane(), nullptr);
  NxActor* box = DynamicBox(NxVec3(0, 2, 0));
  ASSERT_NE(box, nullptr);
  NxGroupsMask boxMask;
  boxMask.bits0 = 2;
  box->getShapes()[0]->setGroupsMask(boxMask);
  // Keep a shape when (shapeMask & queryMask) is non-zero.
  scene->setFilterOps(NX_FILTEROP_OR, NX_FILTEROP_OR, NX_FILTEROP_AND);
  // With true, a shape is kept when the combined mask is non-zero. For the box, 2 & 2 = 2 keeps
  // it, while the later query gives 2 & 4 = 0 and drops it.
  scene->setFilterBool(true);
  NxGroupsMask query;
  query.bits0 = 2;
  NxRaycastHit hit;
  NxRay ray(NxVec3(0, 10, 0), NxVec3(0, -1, 0));
  NxShape* s = scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, NX_ALL_GROUPS, 100, 0xFFFFFFFF, &query);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(&s->getActor(), box);
  query.bits0 = 4;
  // A null result also needs the plane under the box to be filtered out, since this ray would
  // otherwise go on and hit it.
  EXPECT_EQ(scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, NX_ALL_GROUPS, 100, 0xFFFFFFFF, &query), nullptr);
}

TEST_F(PhysxTest, OverlapSphereFindsShapesInsideOnly) {
  ASSERT_NE(StaticPlane(1), nullptr);
  NxActor* near = DynamicBox(NxVec3(0, 3, 0), 0.5f, 2);
  NxActor* far = DynamicBox(NxVec3(10, 3, 0), 0.5f, 2);
  ASSERT_TRUE(near && far);
  NxShape* found[4] = {};
  // The box's near face is at z 0.5, 0.7 from the sphere's centre, so it lies within the radius of
  // 1. The box's own centre is 1.2 away, so a test of centres alone would miss it. The sphere's
  // lowest point is at y 2, clear of the plane.
  NxU32 n = scene->overlapSphereShapes(NxSphere(NxVec3(0, 3, 1.2f), 1.0f), NX_ALL_SHAPES, 4, found, nullptr);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(&found[0]->getActor(), near);
  // Only group 1 (the plane) under the sphere at the origin.
  n = scene->overlapSphereShapes(NxSphere(NxVec3(0, 0, 0), 0.5f), NX_ALL_SHAPES, 4, found, nullptr, 1u << 1);
  ASSERT_EQ(n, 1u);
  EXPECT_TRUE(found[0]->isPlane() != nullptr);
  // This sphere spans x 4.5 to 5.5, in the gap between the boxes, which end at 0.5 and begin at
  // 9.5. It also stays 2.5 above the plane.
  EXPECT_FALSE(scene->checkOverlapSphere(NxSphere(NxVec3(5, 3, 0), 0.5f)));
}

// A kinematic 2 x 0.2 x 2 m platform at the origin.
NxActor* KinematicPlatform(NxScene* scene) {
  NxBoxShapeDesc box;
  box.dimensions = NxVec3(1, 0.1f, 1);
  NxBodyDesc body;
  body.flags |= NX_BF_KINEMATIC;
  NxActorDesc a;
  a.shapes.pushBack(&box);
  a.body = &body;
  a.density = 1;
  return scene->createActor(a);
}

TEST_F(PhysxTest, KinematicActorFollowsMovesAndPushesBodies) {
  NxActor* platform = KinematicPlatform(scene);
  ASSERT_NE(platform, nullptr);
  EXPECT_TRUE(platform->readBodyFlag(NX_BF_KINEMATIC));
  // The rider starts in contact: platform top 0.1 plus its half height 0.5 gives 0.6.
  NxActor* rider = DynamicBox(NxVec3(0, 0.6f, 0), 0.5f);
  ASSERT_NE(rider, nullptr);
  for (int i = 1; i <= 60; ++i) {
    NxMat34 pose;
    // The target is computed from i and set anew before each step. It rises 0.02 a step to 0.02 *
    // 60 = 1.2, where a rider still on top would be at about 1.8.
    pose.t.y = 0.02f * i;
    platform->moveGlobalPose(pose);
    Step();
  }
  EXPECT_NEAR(platform->getGlobalPosition().y, 1.2f, 1e-4f);
  // Carried up (the rider would have fallen without the platform).
  EXPECT_GT(rider->getGlobalPosition().y, 1.5f);
}

TEST_F(PhysxTest, InvalidDescriptorsAreRefused) {
  NxBoxShapeDesc box;
  box.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
  NxBodyDesc body;
  NxActorDesc a;
  a.shapes.pushBack(&box);
  a.body = &body;
  a.density = 0;
  box.density = 0;
  EXPECT_EQ(scene->createActor(a), nullptr);  // no mass from anywhere
  // The box gets a valid density again, so that the mass and density given together are the only
  // reason left for a refusal.
  box.density = 1;
  body.mass = 2;
  a.density = 3;
  EXPECT_EQ(scene->createActor(a), nullptr);  // mass and density both
  NxPlaneShapeDesc plane;
  NxActorDesc dynPlane;
  // A fresh body is used because the first one now has a mass of 2, which would clash with the
  // density and hide the reason under test.
  NxBodyDesc b2;
  dynPlane.shapes.pushBack(&plane);
  dynPlane.body = &b2;
  dynPlane.density = 1;
  EXPECT_EQ(scene->createActor(dynPlane), nullptr);  // planes are static
  NxActorDesc empty;
  EXPECT_EQ(scene->createActor(empty), nullptr);
  // Shape groups run from 0 to 31, one bit each in a 32-bit group mask, so 32 is the first invalid
  // value.
  box.group = 32;
  NxActorDesc badGroup;
  badGroup.shapes.pushBack(&box);
  EXPECT_EQ(scene->createActor(badGroup), nullptr);
  // A refused descriptor must leave no actor behind in the scene.
  EXPECT_EQ(scene->getNbActors(), 0u);
  EXPECT_FALSE(output.errors.empty());
}

TEST_F(PhysxTest, ReleasingAnActorReleasesItsJoints) {
  NxActor* a = DynamicBox(NxVec3(0, 5, 0));
  NxActor* b = DynamicBox(NxVec3(0, 3, 0));
  ASSERT_TRUE(a && b);
  NxD6JointDesc d;
  d.actor[0] = a;
  d.actor[1] = b;
  d.setGlobalAnchor(NxVec3(0, 4, 0));
  d.setGlobalAxis(NxVec3(0, -1, 0));
  d.xMotion = d.yMotion = d.zMotion = NX_D6JOINT_MOTION_LOCKED;
  NxJoint* j = scene->createJoint(d);
  ASSERT_NE(j, nullptr);
  NxActor* x = nullptr;
  NxActor* y = nullptr;
  j->getActors(&x, &y);
  EXPECT_EQ(x, a);
  EXPECT_EQ(y, b);
  // The scene keeps the iterator's position, so it is reset before the walk. One joint followed by
  // null shows that the scene holds just this one.
  scene->resetJointIterator();
  EXPECT_EQ(scene->getNextJoint(), j);
  EXPECT_EQ(scene->getNextJoint(), nullptr);
  // From here on both a and j are dangling and must not be used. Only b is left, and the steps
  // below run with it alone.
  scene->releaseActor(*a);
  EXPECT_EQ(scene->getNbJoints(), 0u);
  Step(10);
}

// A box hangs from a fixed point by a locked D6 joint: it stays 2 m below.
TEST_F(PhysxTest, LockedJointHoldsABodyUnderItsAnchor) {
  NxActor* box = DynamicBox(NxVec3(0, 3, 0), 0.25f);
  ASSERT_NE(box, nullptr);
  NxD6JointDesc d;
  // A null actor ties that side of the joint to the world, so the anchor at y 5 stays fixed.
  d.actor[0] = nullptr;
  d.actor[1] = box;
  d.setGlobalAnchor(NxVec3(0, 5, 0));
  d.setGlobalAxis(NxVec3(0, -1, 0));
  d.xMotion = d.yMotion = d.zMotion = NX_D6JOINT_MOTION_LOCKED;
  d.swing1Motion = d.swing2Motion = NX_D6JOINT_MOTION_LIMITED;
  d.swing1Limit.value = d.swing2Limit.value = 0.5f;
  d.twistMotion = NX_D6JOINT_MOTION_LOCKED;
  ASSERT_NE(scene->createJoint(d), nullptr);
  // The sideways push of 2 m/s makes the box swing. Treated as a simple pendulum it rises about 2
  // * 2 / (2 * 9.81) = 0.2 m, a swing of some 0.46 rad, which is just inside the limit of 0.5 and
  // keeps y below 3.5.
  box->addForce(NxVec3(2, 0, 0), NX_VELOCITY_CHANGE);
  Step(120);
  NxVec3 p = box->getGlobalPosition();
  EXPECT_NEAR((p - NxVec3(0, 5, 0)).magnitude(), 2.0f, 0.05f);
  EXPECT_LT(p.y, 3.5f);
}

TEST_F(PhysxTest, ForceModesChangeVelocityAsDocumented) {
  scene->setGravity(NxVec3(0, 0, 0));
  NxActor* box = DynamicBox(NxVec3(0, 0, 0), 0.5f);  // 1 m^3 at density 10
  ASSERT_NE(box, nullptr);
  EXPECT_NEAR(box->getMass(), 10.0f, 1e-4f);
  // Impulses and velocity changes show in the velocity at once, without a step. The impulse is
  // divided by the mass, 10 / 10 = 1 m/s, whereas the velocity change below adds its 1 m/s
  // whatever the mass. NX_FORCE acts only during the next step.
  box->addForce(NxVec3(10, 0, 0), NX_IMPULSE);
  EXPECT_NEAR(box->getLinearVelocity().x, 1.0f, 1e-4f);
  box->addForce(NxVec3(1, 0, 0), NX_VELOCITY_CHANGE);
  EXPECT_NEAR(box->getLinearVelocity().x, 2.0f, 1e-4f);
  box->addForce(NxVec3(600, 0, 0), NX_FORCE);  // 60 m/s^2 for one 1/60 s step
  Step();
  EXPECT_NEAR(box->getLinearVelocity().x, 3.0f, 1e-3f);
  EXPECT_NEAR(box->getLinearMomentum().x, 30.0f, 1e-2f);
}

}  // namespace

// Scene steps as a slow frame makes them: the step length is also the
// scene's fixed step, so each simulate call is one step of that length.
class LongStepTest : public PhysxTest, public ::testing::WithParamInterface<float> {
 protected:
  void LongSteps(float seconds) {
    const float dt = GetParam();
    // The time is rounded up to whole steps: 0.5 s at a step of 0.2 runs three steps, 0.6 s in
    // all. Callers use this to let bodies settle, not to hit an exact time.
    for (float t = 0; t < seconds; t += dt) {
      scene->setTiming(dt, 8, NX_TIMESTEP_FIXED);
      scene->simulate(dt);
      scene->flushStream();
      scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    }
  }
};

TEST_P(LongStepTest, StackedSmallBoxesRestOnATriangleMesh) {
  NxTriangleMesh* mesh = CookFloor();
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(StaticMesh(mesh), nullptr);
  NxActor* lower = DynamicBox(NxVec3(0.3f, 0.2f, 0.2f), 0.2f);
  // The upper box starts just touching the lower one, whose top is at 0.4. In a step of 0.2 s
  // gravity alone adds about 2 m/s, enough to move a box 0.4 m, its whole height, if the contacts
  // did not hold it.
  NxActor* upper = DynamicBox(NxVec3(0.3f, 0.6f, 0.2f), 0.2f);
  // This box lands at about 5 m/s, so a step of 0.2 s would carry it 1 m, five times its own
  // height. It must still be stopped by the thin mesh.
  NxActor* dropped = DynamicBox(NxVec3(-2.0f, 1.5f, 1.0f), 0.1f);
  ASSERT_TRUE(lower && upper && dropped);
  LongSteps(6.0f);
  EXPECT_NEAR(lower->getGlobalPosition().y, 0.2f, 0.05f);
  EXPECT_NEAR(upper->getGlobalPosition().y, 0.6f, 0.08f);
  EXPECT_NEAR(dropped->getGlobalPosition().y, 0.1f, 0.05f);
}

TEST_P(LongStepTest, KinematicLiftCarriesItsRiderAtItsOwnSpeed) {
  NxActor* lift = KinematicPlatform(scene);
  ASSERT_NE(lift, nullptr);
  NxActor* rider = DynamicBox(NxVec3(0, 0.6f, 0), 0.5f);
  ASSERT_NE(rider, nullptr);
  LongSteps(0.5f);  // the rider settles
  const float dt = GetParam();
  const float speed = 0.5f;  // metres per second upwards
  NxMat34 pose;
  // The small margin keeps rounding from dropping the last step, so the lift rises for the full 2
  // s: 10 steps at 0.2, each of 0.1 m.
  for (int i = 1; i * dt <= 2.0f + 1e-4f; ++i) {
    pose.t.y = speed * dt * i;
    lift->moveGlobalPose(pose);
    scene->setTiming(dt, 8, NX_TIMESTEP_FIXED);
    scene->simulate(dt);
    scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    // Riding on top, never thrown off.
    EXPECT_NEAR(rider->getGlobalPosition().y, pose.t.y + 0.6f, 0.06f) << "step " << i;
    // The lift moves at 0.5 m/s, so a rider reaching 1 m/s has been flung upwards by the contact
    // rather than carried.
    EXPECT_LT(rider->getLinearVelocity().y, 2.0f * speed) << "step " << i;
  }
}

// Runs each test at 60, 10 and 5 steps per second, with the same tolerances for all three.
INSTANTIATE_TEST_SUITE_P(FrameSteps, LongStepTest, ::testing::Values(1.0f / 60.0f, 0.1f, 0.2f));
