// The cost of the physics layer over Bullet itself: the same scene (1,000
// boxes falling onto a triangle-mesh floor, 10,000 downward raycasts a
// step) stepped through the layer and through Bullet directly in the same
// program. Reports both times and their ratio (goal: at most 1.15).
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/physx/physx.h"
#include "platform/physx/physx_testing.h"

namespace {

constexpr int kFloorCells = 40;  // metres a side, two triangles per square metre
constexpr int kBoxes = 1000;
constexpr int kRaysPerStep = 10000;
// 300 steps of 1/60 s simulate five seconds.
constexpr int kSteps = 300;
constexpr float kStep = 1.0f / 60.0f;
// Half the edge of a box, so the boxes are one-metre cubes.
constexpr float kHalf = 0.5f;
constexpr float kDensity = 10.0f;

// Three floats per point and three indices per triangle, tightly packed; both physics set-ups rely
// on this with their 12-byte strides.
struct FloorMesh {
  std::vector<float> points;
  std::vector<int> indices;
};

// A flat square centred on the origin, from -20 to 20 on x and z, with 41 x 41 = 1681 points and
// 3200 triangles.
FloorMesh MakeFloor() {
  FloorMesh m;
  const int n = kFloorCells;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) m.points.insert(m.points.end(), {float(x - n / 2), 0.0f, float(z - n / 2)});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // A row of points is n + 1 = 41 long, so the cell at z = 1, x = 2 starts at point 43 and
      // gives triangles 43, 84, 44 and 44, 84, 85. Both wind so that their normals point up.
      int i = z * (n + 1) + x;
      m.indices.insert(m.indices.end(), {i, i + n + 1, i + 1, i + 1, i + n + 1, i + n + 2});
    }
  return m;
}

// Ten layers of 10 x 10 boxes, each layer shifted 0.1 along x so that the boxes do not fall
// exactly onto one another. Box 234 is layer 2, row 3, column 4 and starts at (-0.8, 5.2, -3). The
// highest centre is 16.4, which keeps every box below the rays' start at 20.
NxVec3 BoxStart(int i) {
  int layer = i / 100, row = (i / 10) % 10, col = i % 10;
  return NxVec3(-9.0f + col * 2.0f + 0.1f * layer, 2.0f + layer * 1.6f, -9.0f + row * 2.0f);
}

// Spreads the rays over a 100 x 100 grid from -15 to 15. Dividing by 99 puts the last ray of a row
// exactly on 15, and the whole grid lies inside the floor's edges.
void RayOrigin(int r, float& x, float& z) {
  x = -15.0f + 30.0f * float(r % 100) / 99.0f;
  z = -15.0f + 30.0f * float(r / 100) / 99.0f;
}

// Seconds spent stepping and casting through the layer; hits counted.
double RunLayer(long& hits) {
  // Building the scene and releasing it stay outside the two clock readings. Hits are added to the
  // caller's total, which is not reset here.
  NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
  NxInitCooking();
  NxSceneDesc sd;
  sd.gravity = NxVec3(0, -9.81f, 0);
  NxScene* scene = sdk->createScene(sd);
  FloorMesh floor = MakeFloor();
  NxTriangleMeshDesc md;
  md.numVertices = NxU32(floor.points.size() / 3);
  md.numTriangles = NxU32(floor.indices.size() / 3);
  md.pointStrideBytes = 12;
  md.triangleStrideBytes = 12;
  md.points = floor.points.data();
  md.triangles = floor.indices.data();
  physx_testing::MemoryStream stream;
  // Cooking writes the mesh into the stream that createTriangleMesh then reads, so it has to come
  // first.
  NxCookTriangleMesh(md, stream);
  NxTriangleMeshShapeDesc mesh;
  mesh.meshData = sdk->createTriangleMesh(stream);
  NxActorDesc floorActor;
  floorActor.shapes.pushBack(&mesh);
  scene->createActor(floorActor);
  for (int i = 0; i < kBoxes; ++i) {
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(kHalf, kHalf, kHalf);
    NxBodyDesc body;
    NxActorDesc a;
    // The actor descriptor holds pointers to the shape and body descriptors, so both must live
    // until createActor returns.
    a.shapes.pushBack(&box);
    a.body = &body;
    a.density = kDensity;
    a.globalPose.t = BoxStart(i);
    scene->createActor(a);
  }
  auto t0 = std::chrono::steady_clock::now();
  for (int s = 0; s < kSteps; ++s) {
    scene->simulate(kStep);
    // Blocks until the step has finished, so the rays below see the boxes' new places.
    scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    for (int r = 0; r < kRaysPerStep; ++r) {
      float x, z;
      RayOrigin(r, x, z);
      NxRaycastHit hit;
      // From y = 20 over a length of 30 the ray ends at y = -10, the same segment that the Bullet
      // run casts.
      if (scene->raycastClosestShape(NxRay(NxVec3(x, 20, z), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit, NX_ALL_GROUPS,
                                     30.0f))
        ++hits;
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  NxCloseCooking();
  sdk->release();
  return std::chrono::duration<double>(t1 - t0).count();
}

bool AdjustEdges(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                 const btCollisionObjectWrapper* w1, int, int index1) {
  if (w0->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
    btAdjustInternalEdgeContacts(cp, w0, w1, 0, index0);
  else if (w1->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
    btAdjustInternalEdgeContacts(cp, w1, w0, 0, index1);
  return true;
}

// The same scene on Bullet alone, set up as the layer sets it up.
double RunBullet(long& hits) {
  // The callback is global to the process, so the earlier one is kept and put back at the end.
  ContactAddedCallback saved = gContactAddedCallback;
  gContactAddedCallback = &AdjustEdges;
  auto config = std::make_unique<btDefaultCollisionConfiguration>();
  config->setConvexConvexMultipointIterations(3, 3);
  config->setPlaneConvexMultipointIterations(3, 3);
  auto dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
  auto broadphase = std::make_unique<btDbvtBroadphase>();
  auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  // The world keeps plain pointers to the four objects above. Being declared after them, it is
  // destroyed before them.
  auto world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
  world->setGravity(btVector3(0, -9.81f, 0));
  FloorMesh floor = MakeFloor();
  // The array refers to the floor's vectors without copying them, so `floor` must outlive the mesh
  // shape.
  btTriangleIndexVertexArray array(int(floor.indices.size() / 3), floor.indices.data(), 12,
                                   int(floor.points.size() / 3), floor.points.data(), 12);
  btBvhTriangleMeshShape meshShape(&array, true, true);
  btTriangleInfoMap edgeInfo;
  // The shape keeps a pointer to edgeInfo, which therefore has to stay alive as long as the shape
  // is used.
  btGenerateInternalEdgeInfo(&meshShape, &edgeInfo);
  btCollisionObject floorObject;
  floorObject.setCollisionShape(&meshShape);
  // Bullet calls the contact-added callback only for pairs in which an object carries the custom
  // material flag. Here only the floor has it, so contacts between boxes do not call it.
  floorObject.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  // Bullet multiplies the frictions of the two bodies, so sqrt(0.5) on each gives 0.5 for a pair.
  floorObject.setFriction(std::sqrt(0.5f));
  world->addCollisionObject(&floorObject);
  btBoxShape boxShape(btVector3(kHalf, kHalf, kHalf));
  boxShape.setMargin(0.025f);
  // The volume is 8 x 0.5 x 0.5 x 0.5 = 1 cubic metre, which makes the mass 10. The layer gets the
  // density instead.
  const float mass = kDensity * 8 * kHalf * kHalf * kHalf;
  btVector3 inertia;
  boxShape.calculateLocalInertia(mass, inertia);
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  for (int i = 0; i < kBoxes; ++i) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &boxShape, inertia);
    auto body = std::make_unique<btRigidBody>(info);
    NxVec3 p = BoxStart(i);
    // There is no motion state to supply a pose, so it is set directly, before the body is added
    // to the world.
    body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
    body->setFriction(std::sqrt(0.5f));
    // Bullet scales velocity by (1 - damping) to the power of the time step, so this value amounts
    // to exp(-0.05 t), an angular damping rate of 0.05 per second.
    body->setDamping(0, 1.0f - std::exp(-0.05f));
    body->setSleepingThresholds(0.15f, 0.14f);
    world->addRigidBody(body.get());
    bodies.push_back(std::move(body));
  }
  auto t0 = std::chrono::steady_clock::now();
  for (int s = 0; s < kSteps; ++s) {
    // With zero substeps allowed, Bullet takes exactly one step of the given length and does not
    // split or carry over time.
    world->stepSimulation(kStep, 0, kStep);
    for (int r = 0; r < kRaysPerStep; ++r) {
      float x, z;
      RayOrigin(r, x, z);
      btVector3 from(x, 20, z), to(x, -10, z);
      // The callback object holds the closest hit so far, so each ray needs a new one.
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      world->rayTest(from, to, cb);
      if (cb.hasHit()) ++hits;
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  // The bodies and the floor are destroyed before the world, so they must leave it first.
  for (auto& b : bodies) world->removeRigidBody(b.get());
  world->removeCollisionObject(&floorObject);
  gContactAddedCallback = saved;
  return std::chrono::duration<double>(t1 - t0).count();
}

// Runs both versions in every iteration. The ratio is taken from the totals, and the hit counts
// show whether the two scenes agree; each can be at most 300 x 10000 = 3,000,000 per iteration.
void BM_PhysicsLayerOverBullet(benchmark::State& state) {
  double layer = 0, bullet = 0;
  long layerHits = 0, bulletHits = 0;
  for (auto _ : state) {
    bullet += RunBullet(bulletHits);
    layer += RunLayer(layerHits);
  }
  const double n = double(state.iterations());
  state.counters["layer_ms"] = layer / n * 1000.0;
  state.counters["bullet_ms"] = bullet / n * 1000.0;
  state.counters["ratio"] = layer / bullet;
  state.counters["layer_hits"] = double(layerHits) / n;
  state.counters["bullet_hits"] = double(bulletHits) / n;
  std::printf("physics layer / Bullet time ratio: %.3f (layer %.1f ms, Bullet %.1f ms for %d steps; goal <= 1.15)\n",
              layer / bullet, layer / n * 1000.0, bullet / n * 1000.0, kSteps);
}
// One iteration is already 300 steps of each version. The library's own time also includes
// building the scenes, which the counters leave out.
BENCHMARK(BM_PhysicsLayerOverBullet)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
