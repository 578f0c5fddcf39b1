// A physics SDK and scene for the layer's tests, with builders for floors,
// boxes and cooked meshes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/physx/physx.h"
#include "platform/physx/physx_testing.h"

using TestMemoryStream = physx_testing::MemoryStream;

// Collects what the SDK reports.
class TestOutput : public NxUserOutputStream {
 public:
  // Messages in the order they were reported, without their error codes. Assert violations and
  // prints are not recorded, so an empty list says nothing about them.
  std::vector<std::string> errors;
  void reportError(NxErrorCode, const char* message, const char*, int) override { errors.push_back(message); }
  NxAssertResponse reportAssertViolation(const char*, const char*, int) override { return NX_AR_CONTINUE; }
  void print(const char*) override {}
};

// SetUp makes the SDK, then cooking, then the scene, and TearDown closes cooking and releases the
// SDK, which takes the scene and its actors with it. The SDK holds a pointer to the output member,
// which outlives it because TearDown runs before members are destroyed. A derived fixture that
// overrides either method must call this one too, and release what depends on the SDK first.
class PhysxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, &output);
    ASSERT_NE(sdk, nullptr);
    ASSERT_TRUE(NxInitCooking(nullptr, &output));
    NxSceneDesc desc;
    desc.gravity = NxVec3(0, -9.81f, 0);
    scene = sdk->createScene(desc);
    ASSERT_NE(scene, nullptr);
    // The fixed substep equals the time Step passes to simulate, so each call advances the scene
    // by one substep of 1/60 s.
    scene->setTiming(1.0f / 60.0f, 8, NX_TIMESTEP_FIXED);
  }
  void TearDown() override {
    NxCloseCooking();
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the SDK may still be null
    // here.
    if (sdk) sdk->release();
  }

  // One fixed step fetched.
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) {
      scene->simulate(1.0f / 60.0f);
      scene->flushStream();
      // The fetch blocks until the step is finished, so poses read after Step returns belong to
      // the new state.
      scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    }
  }

  // The descriptor's defaults give an upward-facing plane at y = 0, and an actor without a body is
  // static. The shape list holds pointers, so the shape descriptor must live until createActor
  // returns, as in the other builders.
  NxActor* StaticPlane(NxCollisionGroup group = 0) {
    NxPlaneShapeDesc plane;
    plane.group = group;
    NxActorDesc a;
    a.shapes.pushBack(&plane);
    return scene->createActor(a);
  }

  // A floor plane in actor group 1 whose starts, touches and ends with
  // actors of group 2 go to `report`.
  NxActor* ReportedFloor(NxUserContactReport& report) {
    scene->setUserContactReport(&report);
    scene->setActorGroupPairFlags(2, 1, NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH | NX_NOTIFY_ON_END_TOUCH);
    NxActor* floor = StaticPlane();
    if (floor) floor->setGroup(1);
    return floor;
  }

  // A 20 x 20 m floor at y = 0 of two triangles per square metre, each
  // triangle's material its index modulo 7.
  NxTriangleMesh* CookFloor() {
    // This gives 21 x 21 = 441 points and 20 x 20 x 2 = 800 triangles, centred on the origin.
    const int n = 20;
    std::vector<NxVec3> points;
    std::vector<NxU32> tris;
    for (int z = 0; z <= n; ++z)
      for (int x = 0; x <= n; ++x) points.push_back(NxVec3(float(x - n / 2), 0, float(z - n / 2)));
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        NxU32 i = NxU32(z * (n + 1) + x);
        // A row has 21 points, so the first square is made of triangles 0, 21, 1 and 1, 21, 22.
        // This winding turns both normals towards +y; reversing it would make the floor face down.
        NxU32 quad[6] = {i, i + n + 1, i + 1, i + 1, i + n + 1, i + n + 2};
        tris.insert(tris.end(), quad, quad + 6);
      }
    std::vector<NxU16> mats(tris.size() / 3);
    for (size_t t = 0; t < mats.size(); ++t) mats[t] = NxU16(t % 7);
    NxTriangleMeshDesc desc;
    desc.numVertices = NxU32(points.size());
    desc.numTriangles = NxU32(tris.size() / 3);
    desc.pointStrideBytes = sizeof(NxVec3);
    desc.triangleStrideBytes = 3 * sizeof(NxU32);
    desc.points = points.data();
    desc.triangles = tris.data();
    desc.materialIndexStride = 2;
    desc.materialIndices = mats.data();
    TestMemoryStream stream;
    if (!NxCookTriangleMesh(desc, stream)) return nullptr;
    return sdk->createTriangleMesh(stream);
  }

  NxActor* StaticMesh(NxTriangleMesh* mesh, NxCollisionGroup group = 0) {
    NxTriangleMeshShapeDesc shape;
    shape.meshData = mesh;
    shape.group = group;
    NxActorDesc a;
    a.shapes.pushBack(&shape);
    return scene->createActor(a);
  }

  // The mass comes from the density: the default half size of 0.5 gives a cube of one cubic metre,
  // so 10 kg.
  NxActor* DynamicBox(const NxVec3& pos, NxReal half = 0.5f, NxCollisionGroup group = 0, NxActorGroup actorGroup = 0) {
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(half, half, half);
    box.group = group;
    NxBodyDesc body;
    NxActorDesc a;
    a.shapes.pushBack(&box);
    a.body = &body;
    a.density = 10.0f;
    a.globalPose.t = pos;
    a.group = actorGroup;
    return scene->createActor(a);
  }

  // A dynamic actor of one convex shape of the given hull.
  NxActor* DynamicHull(NxConvexMesh* mesh, const NxVec3& pos, NxReal density) {
    NxConvexShapeDesc shape;
    shape.meshData = mesh;
    NxBodyDesc body;
    NxActorDesc a;
    a.shapes.pushBack(&shape);
    a.body = &body;
    a.density = density;
    a.globalPose.t = pos;
    return scene->createActor(a);
  }

  TestOutput output;
  NxPhysicsSDK* sdk = nullptr;
  NxScene* scene = nullptr;
};
