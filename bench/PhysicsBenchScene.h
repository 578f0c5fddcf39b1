// Shared set-up of the benchmarks that step game bodies and ragdolls through
// the game's physics code and the same scene through Bullet directly: a
// temporary game folder with the demo content as the current directory, a
// demo map in the main map slot, the game's physics world over its terrain,
// and a plain Bullet world rebuilt from what the physics layer made (the
// terrain's triangles with their surface materials, each dynamic actor's
// shapes, mass, inertia, damping and sleep thresholds, six-axis joints), so
// that both sides simulate the same scene with the same step.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/CompiledDemo.h"
#include "../tools/DemoLevel.h"
#include "DemoLevelFolder.h"
#include "entity/Entity.h"
#include "entity/control/GameMgr.h"
#include "physics/level/LevelPhysics.h"
#include "physics/Physics.h"
#include "core/PhysicsSwitch.h"
#include "base/files/ResourceManager.h"
#include "world/LevelMapFile.h"

namespace physbench {

constexpr float kStep = 1.0f / 60.0f;

// The demo folder with the demo's model files (the guard with its ragdoll
// file, the crate), entered for the folder's life.
class DemoContentFolder : public DemoLevelFolder {
 public:
  DemoContentFolder() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) saved_ = cwd;
    for (const char* dir : {"models", "models/props", "persons"}) mkdir((path + "/" + dir).c_str(), 0755);
    for (const auto& file : demomodels::Files())
      ok_ = demolevel::WriteBytes(path + "/" + file.first, file.second.data(), file.second.size()) && ok_;
    ok_ = !saved_.empty() && chdir(path.c_str()) == 0 && ok_;
  }
  ~DemoContentFolder() {
    if (!saved_.empty()) (void)chdir(saved_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = true;
};

// Reads a map into the main slot, where the terrain build takes it from.
inline void LoadMainMap(const std::vector<uint8_t>& bytes) {
  FreeLevelMapContents(LevelMaps[0]);
  MapSlotKind = 0;
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/bench.map");
  ReadMapFile(LevelMaps[0], *file, kMapLoadLevel);
  ResourceManager::Close(file);
  LevelMaps[0].loaded = 1;
}

// The game's physics world with the physics switch on and the main map's
// terrain built, released with the game object at the end of the scope.
class GameWorld {
 public:
  GameWorld() {
    PhysicsEnabledFlag = 1;
    game()->Init();
    world = game()->physics;
    if (world && world->scene()) world->buildLevelPhysics("test");
  }
  ~GameWorld() {
    game()->Release();
    PhysicsEnabledFlag = 0;
  }
  GameWorld(const GameWorld&) = delete;
  GameWorld& operator=(const GameWorld&) = delete;
  bool ready() const { return world && world->scene() && world->m_levelPhysic; }

  Physics* world = nullptr;
};

// Friction and restitution of a scene material (every material of the game
// combines by multiplication, as Bullet does by default).
struct MaterialInfo {
  float friction = 0.5f;
  float restitution = 0.0f;
};
inline std::vector<MaterialInfo> SceneMaterials(NxScene& scene) {
  std::vector<MaterialInfo> out;
  for (NxU32 i = 0; i < scene.getNbMaterials(); ++i) {
    MaterialInfo m;
    if (NxMaterial* nx = scene.getMaterialFromIndex(NxMaterialIndex(i))) {
      m.friction = nx->getDynamicFriction();
      m.restitution = nx->getRestitution();
    }
    out.push_back(m);
  }
  return out;
}

// A dynamic actor as the physics layer made it.
struct ShapeInfo {
  NxShapeType type = NX_SHAPE_BOX;
  NxVec3 dimensions;  // box half extents
  float radius = 0, height = 0;
  NxMat34 localPose;
  float skinWidth = 0;
  NxMaterialIndex material = 0;
};
struct BodyInfo {
  NxMat34 pose;
  NxMat34 massFrame;  // centre of mass and axes of inertia in the actor's frame
  float mass = 0;
  NxVec3 inertia;
  float linearDamping = 0, angularDamping = 0;
  float sleepLinear = 0, sleepAngular = 0;
  std::vector<ShapeInfo> shapes;
};

inline BodyInfo DescribeActor(NxActor& actor, NxPhysicsSDK& sdk) {
  BodyInfo b;
  b.pose = actor.getGlobalPose();
  b.massFrame = actor.getCMassLocalPose();
  b.mass = actor.getMass();
  b.inertia = actor.getMassSpaceInertiaTensor();
  b.linearDamping = actor.getLinearDamping();
  b.angularDamping = actor.getAngularDamping();
  const float lin = actor.getSleepLinearVelocity(), ang = actor.getSleepAngularVelocity();
  b.sleepLinear = lin >= 0 ? lin : std::sqrt(sdk.getParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED));
  b.sleepAngular = ang >= 0 ? ang : std::sqrt(sdk.getParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED));
  for (NxU32 i = 0; i < actor.getNbShapes(); ++i) {
    NxShape* s = actor.getShapes()[i];
    ShapeInfo info;
    info.type = s->getType();
    info.localPose = s->getLocalPose();
    info.skinWidth = s->getSkinWidth();
    info.material = s->getMaterial();
    if (NxBoxShape* box = s->isBox()) info.dimensions = box->getDimensions();
    if (NxSphereShape* sphere = s->isSphere()) info.radius = sphere->getRadius();
    if (NxCapsuleShape* capsule = s->isCapsule()) {
      info.radius = capsule->getRadius();
      info.height = capsule->getHeight();
    }
    b.shapes.push_back(info);
  }
  return b;
}

inline btVector3 Bt(const NxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline btMatrix3x3 Bt(const NxMat33& m) {
  return btMatrix3x3(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2));
}
inline btTransform Bt(const NxMat34& m) { return btTransform(Bt(m.M), Bt(m.t)); }

// The world pose of a body's first shape (its first child when compound).
inline btTransform FirstShapePose(const btCollisionObject& body) {
  const btCollisionShape* shape = body.getCollisionShape();
  if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return body.getWorldTransform();
  return body.getWorldTransform() * static_cast<const btCompoundShape*>(shape)->getChildTransform(0);
}

// A Bullet world set up as the physics layer sets up its own: several
// contact points from the first touch, the terrain's contacts on inner
// mesh edges smoothed and given the friction and restitution of the
// triangle's material. Bodies keep their index in the user index; terrain
// objects have -1 - part.
class BulletScene {
 public:
  BulletScene(const LevelPhysics& terrain, std::vector<MaterialInfo> materials) : materials_(std::move(materials)) {
    // The physics layer installs process-wide callbacks of its own: they
    // are put aside while this world lives.
    savedAdded_ = gContactAddedCallback;
    savedChild_ = gCompoundChildShapePairCallback;
    savedChildChild_ = gCompoundCompoundChildShapePairCallback;
    gContactAddedCallback = &TerrainContact;
    gCompoundChildShapePairCallback = nullptr;
    gCompoundCompoundChildShapePairCallback = nullptr;
    current_ = this;
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    config_->setConvexConvexMultipointIterations(3, 3);
    config_->setPlaneConvexMultipointIterations(3, 3);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                        config_.get());
    world_->setGravity(btVector3(0, -9.81f, 0));
    for (const TriangleMeshData* part : terrain.Parts()) AddTerrainPart(*part);
  }
  ~BulletScene() {
    for (int i = world_->getNumConstraints(); i-- > 0;) world_->removeConstraint(world_->getConstraint(i));
    for (int i = world_->getNumCollisionObjects(); i-- > 0;) {
      btCollisionObject* o = world_->getCollisionObjectArray()[i];
      if (btRigidBody* b = btRigidBody::upcast(o))
        world_->removeRigidBody(b);
      else
        world_->removeCollisionObject(o);
    }
    gContactAddedCallback = savedAdded_;
    gCompoundChildShapePairCallback = savedChild_;
    gCompoundCompoundChildShapePairCallback = savedChildChild_;
    current_ = nullptr;
  }
  BulletScene(const BulletScene&) = delete;
  BulletScene& operator=(const BulletScene&) = delete;

  // A body as the layer describes it, at its centre of mass: its shape
  // alone, or a compound when it has several shapes or its shape is placed
  // off the centre.
  btRigidBody* AddBody(const BodyInfo& info) {
    const btTransform massFrame = Bt(info.massFrame), massInverse = massFrame.inverse();
    btCollisionShape* shape = nullptr;
    if (info.shapes.size() == 1 && massInverse * Bt(info.shapes[0].localPose) == btTransform::getIdentity()) {
      shape = MakeShape(info.shapes[0]);
    } else {
      auto compound = std::make_unique<btCompoundShape>(info.shapes.size() > 4);
      for (const ShapeInfo& s : info.shapes) compound->addChildShape(massInverse * Bt(s.localPose), MakeShape(s));
      shape = compound.get();
      shapes_.push_back(std::move(compound));
    }
    btRigidBody::btRigidBodyConstructionInfo ci(info.mass, nullptr, shape, Bt(info.inertia));
    auto body = std::make_unique<btRigidBody>(ci);
    body->setWorldTransform(Bt(info.pose) * massFrame);
    massInverse_.push_back(massInverse);
    body->setInterpolationWorldTransform(body->getWorldTransform());
    const MaterialInfo m = MaterialOf(info.shapes.empty() ? 0 : info.shapes[0].material);
    body->setFriction(m.friction);
    body->setRestitution(m.restitution);
    body->setDamping(Damping(info.linearDamping), Damping(info.angularDamping));
    body->setSleepingThresholds(info.sleepLinear, info.sleepAngular);
    body->setUserIndex(int(bodies_.size()));
    world_->addRigidBody(body.get());
    start_.push_back(body->getWorldTransform());
    bodies_.push_back(std::move(body));
    return bodies_.back().get();
  }

  // Every body back at the pose it was added with, at rest and awake.
  void BackToStart() {
    for (size_t i = 0; i < bodies_.size(); ++i) {
      btRigidBody& b = *bodies_[i];
      b.setWorldTransform(start_[i]);
      b.setInterpolationWorldTransform(start_[i]);
      b.setLinearVelocity(btVector3(0, 0, 0));
      b.setAngularVelocity(btVector3(0, 0, 0));
      world_->updateSingleAabb(&b);
      b.activate(true);
    }
  }

  // A six-axis joint from the layer's descriptor (local anchors, axes and
  // normals of both bodies; locked, limited or free axes; soft limits as
  // springs). The jointed bodies do not collide with each other.
  void AddD6Joint(btRigidBody& a, btRigidBody& b, const NxD6JointDesc& d) {
    auto c = std::make_unique<btGeneric6DofSpring2Constraint>(
        a, b, MassInverse(a) * btTransform(Basis(d.localAxis[0], d.localNormal[0]), Bt(d.localAnchor[0])),
        MassInverse(b) * btTransform(Basis(d.localAxis[1], d.localNormal[1]), Bt(d.localAnchor[1])), RO_XYZ);
    auto range = [](NxD6JointMotion m, btScalar lo, btScalar hi, btScalar& outLo, btScalar& outHi) {
      if (m == NX_D6JOINT_MOTION_LOCKED) {
        outLo = outHi = 0;
      } else if (m == NX_D6JOINT_MOTION_LIMITED) {
        outLo = lo;
        outHi = hi;
      } else {
        outLo = 1;
        outHi = -1;
      }
    };
    const btScalar lin = d.linearLimit.value;
    btVector3 llo, lhi, alo, ahi;
    range(d.xMotion, -lin, lin, llo[0], lhi[0]);
    range(d.yMotion, -lin, lin, llo[1], lhi[1]);
    range(d.zMotion, -lin, lin, llo[2], lhi[2]);
    c->setLinearLowerLimit(llo);
    c->setLinearUpperLimit(lhi);
    range(d.twistMotion, d.twistLimit.low.value, d.twistLimit.high.value, alo[0], ahi[0]);
    const btScalar s1 = std::min(btScalar(d.swing1Limit.value), btScalar(SIMD_HALF_PI * 0.99f));
    const btScalar s2 = std::min(btScalar(d.swing2Limit.value), btScalar(SIMD_HALF_PI * 0.99f));
    range(d.swing1Motion, -s1, s1, alo[1], ahi[1]);
    range(d.swing2Motion, -s2, s2, alo[2], ahi[2]);
    if (alo[1] > ahi[1]) {  // the middle axis of the XYZ order stays inside +-90 degrees
      alo[1] = -SIMD_HALF_PI * 0.99f;
      ahi[1] = SIMD_HALF_PI * 0.99f;
    }
    c->setAngularLowerLimit(alo);
    c->setAngularUpperLimit(ahi);
    const NxJointLimitSoftDesc* soft[3] = {&d.twistLimit.low, &d.swing1Limit, &d.swing2Limit};
    for (int i = 0; i < 3; ++i)
      if (soft[i]->spring > 0 && alo[i] <= ahi[i]) {
        c->setStiffness(3 + i, soft[i]->spring);
        c->setDamping(3 + i, soft[i]->damping);
      }
    world_->addConstraint(c.get(), true);
    joints_.push_back(std::move(c));
  }

  btDiscreteDynamicsWorld& world() { return *world_; }
  // A body's place as the layer's actor pose: its transform without the
  // centre of mass's offset.
  btTransform ActorPose(const btRigidBody& b) const { return b.getWorldTransform() * MassInverse(b); }
  int jointCount() const { return world_->getNumConstraints(); }
  btRigidBody& body(size_t i) { return *bodies_[i]; }
  // Mean height of the bodies' first shapes (cm): both sides should end alike.
  double MeanHeight() const {
    double sum = 0;
    for (const auto& b : bodies_) {
      sum += FirstShapePose(*b).getOrigin().y() * 100.0;
    }
    return bodies_.empty() ? 0.0 : sum / double(bodies_.size());
  }
  size_t bodyCount() const { return bodies_.size(); }
  void Step() { world_->stepSimulation(kStep, 0, kStep); }

 private:
  struct TerrainPart {
    std::vector<float> vertices;
    std::vector<int> indices;
    std::vector<uint16_t> materials;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::unique_ptr<btTriangleInfoMap> edges;
    std::unique_ptr<btCollisionObject> object;
  };

  static float Damping(float c) { return c > 0 ? 1.0f - std::exp(-c) : 0.0f; }

  const btTransform& MassInverse(const btRigidBody& b) const { return massInverse_[size_t(b.getUserIndex())]; }

  MaterialInfo MaterialOf(size_t index) const {
    return index < materials_.size() ? materials_[index] : MaterialInfo();
  }

  btCollisionShape* MakeShape(const ShapeInfo& s) {
    std::unique_ptr<btCollisionShape> shape;
    switch (s.type) {
      case NX_SHAPE_SPHERE:
        shape = std::make_unique<btSphereShape>(s.radius);
        break;
      case NX_SHAPE_CAPSULE:
        shape = std::make_unique<btCapsuleShape>(s.radius, s.height);
        break;
      default: {
        const NxVec3 d = s.dimensions;
        shape = std::make_unique<btBoxShape>(btVector3(std::max(d.x, 1e-4f), std::max(d.y, 1e-4f), std::max(d.z, 1e-4f)));
        shape->setMargin(std::min(s.skinWidth, std::min(d.x, std::min(d.y, d.z)) * 0.5f + 1e-5f));
        break;
      }
    }
    shapes_.push_back(std::move(shape));
    return shapes_.back().get();
  }

  void AddTerrainPart(const TriangleMeshData& data) {
    auto part = std::make_unique<TerrainPart>();
    TerrainPart& p = *part;
    p.vertices.assign(data.vertices.begin(), data.vertices.begin() + size_t(data.vertexCount) * 3);
    p.indices.assign(data.indices.begin(), data.indices.begin() + size_t(data.triangleCount) * 3);
    p.materials.assign(data.materials.begin(), data.materials.end());
    p.array = std::make_unique<btTriangleIndexVertexArray>(int(data.triangleCount), p.indices.data(), 12,
                                                           int(data.vertexCount), p.vertices.data(), 12);
    p.shape = std::make_unique<btBvhTriangleMeshShape>(p.array.get(), true, true);
    p.edges = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(p.shape.get(), p.edges.get());
    p.object = std::make_unique<btCollisionObject>();
    p.object->setCollisionShape(p.shape.get());
    p.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    p.object->setUserIndex(-1 - int(terrain_.size()));
    world_->addCollisionObject(p.object.get());
    terrain_.push_back(std::move(part));
  }

  // A new contact on the terrain (whose side of the contact is the one
  // triangle touched): smoothed on inner edges; friction and restitution of
  // the triangle's material times the other object's.
  static bool TerrainContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                             const btCollisionObjectWrapper* w1, int part1, int index1) {
    const bool first = w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE;
    const btCollisionObjectWrapper* mesh = first ? w0 : w1;
    const btCollisionObjectWrapper* other = first ? w1 : w0;
    const int triangle = first ? index0 : index1;
    if (mesh->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE || !current_) return true;
    btAdjustInternalEdgeContacts(cp, mesh, other, first ? part0 : part1, triangle);
    const int part = -1 - mesh->getCollisionObject()->getUserIndex();
    if (part < 0 || size_t(part) >= current_->terrain_.size()) return true;
    const std::vector<uint16_t>& materials = current_->terrain_[size_t(part)]->materials;
    const MaterialInfo m =
        current_->MaterialOf(triangle >= 0 && size_t(triangle) < materials.size() ? materials[size_t(triangle)] : 0);
    cp.m_combinedFriction = m.friction * other->getCollisionObject()->getFriction();
    cp.m_combinedRestitution = m.restitution * other->getCollisionObject()->getRestitution();
    return true;
  }

  // A joint frame whose X axis is the joint axis and Y its normal.
  static btMatrix3x3 Basis(NxVec3 axis, NxVec3 normal) {
    axis.normalize();
    normal = normal - axis * axis.dot(normal);
    if (normal.normalize() < 1e-6f) {
      normal = std::fabs(axis.x) < 0.9f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
      normal = normal - axis * axis.dot(normal);
      normal.normalize();
    }
    const NxVec3 third = axis.cross(normal);
    return btMatrix3x3(axis.x, normal.x, third.x, axis.y, normal.y, third.y, axis.z, normal.z, third.z);
  }

  static inline BulletScene* current_ = nullptr;
  std::vector<MaterialInfo> materials_;
  ContactAddedCallback savedAdded_ = nullptr;
  btShapePairCallback savedChild_ = nullptr;
  btShapePairCallback savedChildChild_ = nullptr;
  std::vector<btTransform> massInverse_;  // per body, by its user index
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<std::unique_ptr<TerrainPart>> terrain_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::vector<btTransform> start_;
  std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> joints_;
};

// Seconds of the steps only: set-up, re-drops and bookkeeping between steps
// are left out on both sides. The clock is the thread's processor time, so
// that time the shared machine gives to other programs is not counted.
class StepClock {
 public:
  void Start() { t0_ = Now(); }
  void Stop() { seconds += Now() - t0_; }
  double seconds = 0;

 private:
  static double Now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  }
  double t0_ = 0;
};

// The game side's bodies with the poses they start from: put back there,
// at rest and awake, for the next drop; their mean height at the end.
struct StartedActors {
  std::vector<NxActor*> actors;
  std::vector<NxMat34> poses;

  void Add(NxActor* actor) {
    actors.push_back(actor);
    poses.push_back(actor->getGlobalPose());
  }
  void BackToStart() const {
    for (size_t i = 0; i < actors.size(); ++i) {
      actors[i]->setGlobalPose(poses[i]);
      actors[i]->setLinearVelocity(NxVec3(0, 0, 0));
      actors[i]->setAngularVelocity(NxVec3(0, 0, 0));
      actors[i]->wakeUp();
    }
  }
  // Mean height of the first shapes (cm), the Bullet side's figure.
  double MeanHeight() const {
    double sum = 0, n = 0;
    for (const NxActor* a : actors) {
      if (a->getNbShapes() == 0) continue;
      sum += a->getShapes()[0]->getGlobalPosition().y * 100.0;
      n += 1;
    }
    return n > 0 ? sum / n : 0.0;
  }
};

// What one run of one side measured: the seconds of its steps and figures
// to show beside them (averaged over the runs).
struct RunFigures {
  double seconds = 0;
  std::map<std::string, double> figures;
};
using RunSide = RunFigures (*)();

inline void ShowFigures(benchmark::State& state, const char* side, const RunFigures& total, int steps) {
  const double runs = double(state.iterations());
  state.counters[std::string(side) + "_step_ms"] = total.seconds / runs / steps * 1000.0;
  for (const auto& f : total.figures) state.counters[std::string(side) + "_" + f.first] = f.second / runs;
}

inline void Accumulate(RunFigures& total, const RunFigures& run) {
  total.seconds += run.seconds;
  for (const auto& f : run.figures) total.figures[f.first] += f.second;
}

// One side alone, its steps' time as the iteration time.
inline void RunOneSide(benchmark::State& state, bool ready, const char* side, RunSide run, int steps) {
  if (!ready) {
    state.SkipWithError("no demo content");
    return;
  }
  RunFigures total;
  for (auto _ : state) {
    const RunFigures f = run();
    state.SetIterationTime(f.seconds);
    Accumulate(total, f);
  }
  ShowFigures(state, side, total, steps);
}

// Both sides in turn, Bullet first; the ratio of their step times over all
// runs, and the median of the ratios of each pair of runs (the machine is
// shared: a pair's two runs meet much the same load, and the median leaves
// out the pairs that met a burst).
inline void RunBothSides(benchmark::State& state, bool ready, const char* what, RunSide game, RunSide bullet,
                         int steps) {
  if (!ready) {
    state.SkipWithError("no demo content");
    return;
  }
  RunFigures g, b;
  std::vector<double> pairs;
  for (auto _ : state) {
    const RunFigures rb = bullet();
    const RunFigures rg = game();
    if (rb.seconds > 0) pairs.push_back(rg.seconds / rb.seconds);
    Accumulate(b, rb);
    Accumulate(g, rg);
  }
  std::sort(pairs.begin(), pairs.end());
  const double median = pairs.empty() ? 0.0
                                      : (pairs[(pairs.size() - 1) / 2] + pairs[pairs.size() / 2]) * 0.5;
  ShowFigures(state, "game", g, steps);
  ShowFigures(state, "bullet", b, steps);
  state.counters["ratio"] = g.seconds / b.seconds;
  state.counters["ratio_median"] = median;
  const double runs = double(state.iterations());
  std::printf(
      "%s: game code %.3f ms a step, Bullet directly %.3f ms a step, ratio %.3f; median of the paired runs' "
      "ratios %.3f (goal <= 1.15)\n",
      what, g.seconds / runs / steps * 1000.0, b.seconds / runs / steps * 1000.0, g.seconds / b.seconds, median);
}

// The demo content, and the demo map with rooms of `roomTiles` metres in
// the main slot, once for the program.
inline bool DemoReady(int roomTiles) {
  static DemoContentFolder folder;
  static const bool loaded = [roomTiles] {
    LoadMainMap(compileddemo::CompileScene(demoscene::DemoAse(roomTiles)));
    return true;
  }();
  return folder.ok() && loaded;
}

// Registers "<name>GameCode" and "<name>BulletDirect" (each side alone,
// for timing the two programs side by side) and "<name>GameCodeOverBullet"
// (both in turn, with the ratio).
inline bool RegisterSides(const std::string& name, const char* what, int roomTiles, RunSide game, RunSide bullet,
                          int steps) {
  benchmark::RegisterBenchmark((name + "GameCode").c_str(), [=](benchmark::State& state) {
    RunOneSide(state, DemoReady(roomTiles), "game", game, steps);
  })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((name + "BulletDirect").c_str(), [=](benchmark::State& state) {
    RunOneSide(state, DemoReady(roomTiles), "bullet", bullet, steps);
  })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((name + "GameCodeOverBullet").c_str(), [=](benchmark::State& state) {
    RunBothSides(state, DemoReady(roomTiles), what, game, bullet, steps);
  })->Iterations(8)->Unit(benchmark::kMillisecond);
  return true;
}

}  // namespace physbench
