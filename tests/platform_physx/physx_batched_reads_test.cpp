// The batched actor reads (all shapes' world boxes and positions, point
// velocities of many points) give exactly what the one-at-a-time calls give.
#include <atomic>
#include <thread>

#include "PhysxFixture.h"

namespace {

// A convex hull whose points sit off its own origin, so that its box centre
// is not its position.
NxConvexMesh* OffCentreHull(NxPhysicsSDK& sdk) {
  // The corners span 0.2 to 0.9, 0.1 to 0.6 and 0 to 0.3, so the box centre is (0.55, 0.35, 0.15).
  // A read that returned the centre as the position would show up here.
  const float pts[8][3] = {{0.2f, 0.1f, 0.0f}, {0.9f, 0.1f, 0.0f}, {0.2f, 0.6f, 0.0f}, {0.9f, 0.6f, 0.0f},
                           {0.2f, 0.1f, 0.3f}, {0.9f, 0.1f, 0.3f}, {0.2f, 0.6f, 0.3f}, {0.9f, 0.6f, 0.3f}};
  NxConvexMeshDesc desc;
  desc.numVertices = 8;
  desc.pointStrideBytes = 12;
  desc.points = pts;
  // Only points are given, so the flag is needed to have the cooker build the hull's faces.
  desc.flags = NX_CF_COMPUTE_CONVEX;
  TestMemoryStream stream;
  if (!NxCookConvexMesh(desc, stream)) return nullptr;
  return sdk.createConvexMesh(stream);
}

// A turned pose in the actor's frame.
NxMat34 LocalPose(float angle, const NxVec3& at) {
  // Turns by half the angle about y, then by the whole angle about z: 0.4 gives 0.2 and 0.4
  // radians. The shape's axes then leave the world axes, so its bounds depend on the whole
  // rotation.
  NxMat34 m;
  m.M.rotZ(angle);
  NxMat33 y;
  y.rotY(angle * 0.5f);
  m.M = m.M * y;
  m.t = at;
  return m;
}

// Actors with four kinds of shape are read through the batched calls and again through the single
// calls, and the two results are compared exactly.
class BatchedReadsTest : public PhysxTest {
 protected:
  // An actor of a box, a sphere, a capsule and a hull, each turned and
  // placed off the actor's origin; dynamic unless asked otherwise.
  NxActor* MixedActor(bool dynamic, const NxVec3& at) {
    // Each call cooks its own hull, which is left to go with the SDK. A failed cook returns null,
    // so callers must check the actor before use.
    NxConvexMesh* hull = OffCentreHull(*sdk);
    if (!hull) return nullptr;
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(0.3f, 0.1f, 0.2f);
    box.localPose = LocalPose(0.4f, NxVec3(0.5f, 0, 0));
    NxSphereShapeDesc sphere;
    sphere.radius = 0.15f;
    sphere.localPose = LocalPose(0.0f, NxVec3(-0.4f, 0.2f, 0));
    NxCapsuleShapeDesc capsule;
    capsule.radius = 0.1f;
    capsule.height = 0.5f;
    capsule.localPose = LocalPose(1.1f, NxVec3(0, -0.3f, 0.25f));
    NxConvexShapeDesc convex;
    convex.meshData = hull;
    convex.localPose = LocalPose(-0.7f, NxVec3(0, 0.4f, -0.3f));
    NxBodyDesc body;
    NxActorDesc a;
    a.shapes.pushBack(&box);
    a.shapes.pushBack(&sphere);
    a.shapes.pushBack(&capsule);
    a.shapes.pushBack(&convex);
    // Without a body the actor is static, and a density is only set together with one.
    if (dynamic) {
      a.body = &body;
      a.density = 10.0f;
    }
    // The actor is turned as well, so a shape's world pose has to combine two rotations and two
    // offsets.
    a.globalPose = LocalPose(0.3f, at);
    return scene->createActor(a);
  }
};

// Compares without tolerance, so the batched read must reproduce the single read's floats. A NaN
// on either side fails, since it equals nothing.
void ExpectSameBounds(const NxBounds3& a, const NxBounds3& b) {
  EXPECT_EQ(a.min.x, b.min.x);
  EXPECT_EQ(a.min.y, b.min.y);
  EXPECT_EQ(a.min.z, b.min.z);
  EXPECT_EQ(a.max.x, b.max.x);
  EXPECT_EQ(a.max.y, b.max.y);
  EXPECT_EQ(a.max.z, b.max.z);
}

void ExpectSameVec(const NxVec3& a, const NxVec3& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
}

// Every shape's box and position read in one call match its own calls.
void ExpectBoundsOfEachShape(const NxActor& actor) {
  const NxU32 count = actor.getNbShapes();
  std::vector<NxBounds3> boxes(count);
  std::vector<NxVec3> positions(count);
  // The assertion leaves only this helper, not the calling test, and stops the loop from comparing
  // boxes that were never filled.
  ASSERT_EQ(actor.getShapesWorldBounds(boxes.data(), positions.data(), count), count);
  NxShape* const* shapes = actor.getShapes();
  for (NxU32 i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    NxBounds3 own;
    shapes[i]->getWorldBounds(own);
    ExpectSameBounds(boxes[i], own);
    ExpectSameVec(positions[i], shapes[i]->getGlobalPosition());
  }
}

TEST_F(BatchedReadsTest, ShapeBoundsInOneCallMatchEachShapesOwn) {
  ASSERT_NE(StaticPlane(), nullptr);
  NxActor* moving = MixedActor(true, NxVec3(0, 2, 0));
  NxActor* still = MixedActor(false, NxVec3(3, 1, 0));
  ASSERT_NE(moving, nullptr);
  ASSERT_NE(still, nullptr);
  ASSERT_EQ(moving->getNbShapes(), 4u);
  moving->setAngularVelocity(NxVec3(1.0f, 3.0f, -2.0f));
  struct Case {
    const char* when;
    int steps;
  } cases[] = {{"made", 0}, {"falling and turning", 20}, {"landed", 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    // The steps add up over the cases: the reads take place after 0, 20 and 80 steps, the last
    // about 1.3 s into the fall.
    Step(c.steps);
    ExpectBoundsOfEachShape(*moving);
    ExpectBoundsOfEachShape(*still);
  }
  // A teleport is seen by both reads at once.
  moving->setGlobalPose(LocalPose(2.0f, NxVec3(-4, 3, 1)));
  ExpectBoundsOfEachShape(*moving);
}

TEST_F(BatchedReadsTest, ShapeBoundsFillNoMoreThanTheRoomGiven) {
  NxActor* actor = MixedActor(true, NxVec3(0, 2, 0));
  ASSERT_NE(actor, nullptr);
  // A marker far from any position this actor's shapes can have, so an entry written past the
  // given room is noticed.
  const NxVec3 untouched(7, 7, 7);
  NxBounds3 boxes[4];
  NxVec3 positions[4] = {untouched, untouched, untouched, untouched};
  // The return value is the number of shapes, not of entries written: with room for 2 it is still
  // 4. With no room and null arrays the call just gives the count.
  EXPECT_EQ(actor->getShapesWorldBounds(boxes, positions, 2), 4u);
  ExpectSameVec(positions[0], actor->getShapes()[0]->getGlobalPosition());
  ExpectSameVec(positions[1], actor->getShapes()[1]->getGlobalPosition());
  ExpectSameVec(positions[2], untouched);
  ExpectSameVec(positions[3], untouched);
  EXPECT_EQ(actor->getShapesWorldBounds(nullptr, nullptr, 0), 4u);
  // A shape released is gone from the next read.
  actor->releaseShape(*actor->getShapes()[0]);
  // The remaining shapes move up, so three are reported although there is room for four.
  EXPECT_EQ(actor->getShapesWorldBounds(boxes, positions, 4), 3u);
  ExpectBoundsOfEachShape(*actor);
}

TEST_F(BatchedReadsTest, PointVelocitiesInOneCallMatchEachPointsOwn) {
  NxActor* spinning = MixedActor(true, NxVec3(0, 5, 0));
  NxActor* still = MixedActor(false, NxVec3(3, 1, 0));
  ASSERT_NE(spinning, nullptr);
  ASSERT_NE(still, nullptr);
  spinning->setLinearVelocity(NxVec3(0.5f, -1.0f, 2.0f));
  spinning->setAngularVelocity(NxVec3(4.0f, -1.5f, 2.5f));
  Step(3);
  const NxVec3 points[] = {NxVec3(0, 5, 0), NxVec3(1.3f, 4.2f, -0.7f), NxVec3(-2, 7, 3), NxVec3(0.01f, 5, 0.02f)};
  const NxU32 n = NxU32(sizeof points / sizeof points[0]);
  // The static actor is included because the two calls must also agree for an actor that has no
  // body.
  for (NxActor* actor : {spinning, still}) {
    NxVec3 velocities[n];
    actor->getPointVelocities(points, n, velocities);
    for (NxU32 i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      ExpectSameVec(velocities[i], actor->getPointVelocity(points[i]));
    }
  }
  NxVec3 v[n];
  // The comparison above would also pass if both calls returned zero, so a point away from the
  // centre is checked for real motion.
  spinning->getPointVelocities(points, n, v);
  EXPECT_GT(v[2].magnitude(), 1.0f);  // the spinning actor's points do move
}

TEST_F(BatchedReadsTest, ShapeBoundsReadWhileAnotherThreadSteps) {
  ASSERT_NE(StaticPlane(), nullptr);
  std::vector<NxActor*> actors;
  for (int i = 0; i < 6; ++i) {
    NxActor* a = MixedActor(true, NxVec3(float(i) * 2.0f, 2.0f, 0));
    ASSERT_NE(a, nullptr);
    actors.push_back(a);
  }
  std::atomic<bool> done{false}, reading{false};
  // The worker waits for the first read to begin, so that stepping and reading overlap. From here
  // to the join nothing may return early: destroying a thread that is still joinable ends the
  // program.
  std::thread worker([&] {
    while (!reading) std::this_thread::yield();
    for (int i = 0; i < 120; ++i) {
      scene->simulate(1.0f / 60.0f);
      scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    }
    done = true;
  });
  bool allFinite = true;
  // The body runs before the condition is tested, which sets the flag the worker waits for and
  // guarantees at least one pass.
  do {
    reading = true;
    for (NxActor* a : actors) {
      NxBounds3 boxes[4];
      NxVec3 positions[4];
      const NxU32 n = a->getShapesWorldBounds(boxes, positions, 4);
      // The returned count may exceed the room given, so the index is also held to the size of the
      // arrays.
      for (NxU32 i = 0; i < n && i < 4; ++i)
        allFinite = allFinite && boxes[i].min.isFinite() && boxes[i].max.isFinite() && positions[i].isFinite();
    }
  } while (!done);
  worker.join();
  // Poses change between reads, so there is no fixed value to compare with; the test asks only
  // that no value read was infinite or NaN.
  EXPECT_TRUE(allFinite);
}

}  // namespace
