// Inside the Bullet backend of the physics layer: the objects behind the
// layer's interfaces. Not included outside platform/physx/bullet.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/physx/physx.h"
#include "platform/physx/physx_contact_stream.h"

namespace physx_bullet {

// Hash of an ordered pointer pair (keys of pair tables).
struct PtrPairHash {
  size_t operator()(const std::pair<const void*, const void*>& p) const {
    size_t a = reinterpret_cast<size_t>(p.first), b = reinterpret_cast<size_t>(p.second);
    return a * 0x9E3779B97F4A7C15ull ^ (b + (a << 6) + (a >> 2));
  }
};
using PtrPair = std::pair<const void*, const void*>;
inline PtrPair OrderedPair(const void* a, const void* b) { return a < b ? PtrPair(a, b) : PtrPair(b, a); }

class Sdk;
class Scene;
class Actor;
struct ShapeCore;

inline btVector3 ToBt(const NxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline NxVec3 ToNx(const btVector3& v) { return NxVec3(v.x(), v.y(), v.z()); }
btTransform ToBt(const NxMat34& m);
NxMat34 ToNx(const btTransform& t);
btMatrix3x3 ToBt(const NxMat33& m);
NxMat33 ToNx(const btMatrix3x3& m);

// The output stream of the SDK (null: messages dropped).
void ReportError(NxErrorCode code, const char* message);

// A cooked triangle mesh: vertices, indices, per-triangle materials and
// the Bullet mesh with its tree, shared by every shape that uses it.
class TriangleMesh : public NxTriangleMesh {
 public:
  std::vector<float> vertices;        // 3 per vertex
  std::vector<NxU32> indices;         // 3 per triangle
  std::vector<NxMaterialIndex> materials;  // per triangle, or empty
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  std::unique_ptr<struct btTriangleInfoMap> edgeInfo;  // smooths contacts on inner edges
  int references = 0;

  void build();
  NxU32 getCount(NxU32 submesh, NxInternalArray a) const override;
  NxInternalFormat getFormat(NxU32 submesh, NxInternalArray a) const override;
  const void* getBase(NxU32 submesh, NxInternalArray a) const override;
  NxU32 getStride(NxU32 submesh, NxInternalArray a) const override;
  NxMaterialIndex getTriangleMaterial(NxU32 triangleIndex) const override;
  NxU32 getReferenceCount() override { return NxU32(references); }
  bool saveToDesc(NxTriangleMeshDesc& desc) const override;
  ~TriangleMesh() override = default;
};

class ConvexMesh : public NxConvexMesh {
 public:
  std::vector<float> points;  // hull points, 3 floats each
  int references = 0;

  NxU32 getCount(NxU32 submesh, NxInternalArray a) const override;
  NxInternalFormat getFormat(NxU32 submesh, NxInternalArray a) const override;
  const void* getBase(NxU32 submesh, NxInternalArray a) const override;
  NxU32 getStride(NxU32 submesh, NxInternalArray a) const override;
  NxU32 getReferenceCount() override { return NxU32(references); }
  bool saveToDesc(NxConvexMeshDesc& desc) const override;
  ~ConvexMesh() override = default;
};

class CCDSkeleton : public NxCCDSkeleton {
 public:
  std::vector<float> points;
  std::vector<NxU32> indices;
  float radius = 0;  // largest distance of a point from the origin
  int references = 0;

  NxU32 getDataSize() override;
  NxU32 save(void* dest, NxU32 bufferSize) override;
  NxU32 getReferenceCount() override { return NxU32(references); }
  bool saveToDesc(NxSimpleTriangleMesh& desc) override;
  ~CCDSkeleton() override = default;
};

class Material : public NxMaterial {
 public:
  Material(Scene& scene, NxMaterialIndex index) : scene_(scene), index_(index) {}
  NxMaterialIndex getMaterialIndex() override { return index_; }
  void loadFromDesc(const NxMaterialDesc& desc) override;
  void saveToDesc(NxMaterialDesc& desc) const override;
  NxScene& getScene() const override;
  void setDynamicFriction(NxReal coef) override;
  NxReal getDynamicFriction() const override;
  void setStaticFriction(NxReal coef) override;
  NxReal getStaticFriction() const override;
  void setRestitution(NxReal rest) override;
  NxReal getRestitution() const override;
  void setFlags(NxU32 flags) override;
  NxU32 getFlags() const override;
  void setFrictionCombineMode(NxCombineMode mode) override;
  NxCombineMode getFrictionCombineMode() const override;
  void setRestitutionCombineMode(NxCombineMode mode) override;
  NxCombineMode getRestitutionCombineMode() const override;
  ~Material() override = default;

  NxMaterialDesc desc;

 private:
  Scene& scene_;
  NxMaterialIndex index_;
};

// What a Bullet collision object stands for: a whole actor (its body, all
// shapes that are not triggers) or one shape (shapes of static actors and
// trigger shapes have objects of their own).
struct ObjectRef {
  Actor* actor = nullptr;
  ShapeCore* shape = nullptr;  // null: the actor's body object
};

// The state every shape keeps, whatever its type.
struct ShapeCore {
  Actor* actor = nullptr;
  NxShape* nx = nullptr;
  void (*destroyNx)(NxShape*) = nullptr;  // deletes nx with its concrete type
  NxShapeType type = NX_SHAPE_BOX;
  NxMat34 localPose;
  NxCollisionGroup group = 0;
  NxGroupsMask groupsMask;
  NxU32 flags = 0;
  NxMaterialIndex material = 0;
  NxReal skinWidth = 0.025f;
  NxReal density = 1.0f;
  NxReal mass = -1.0f;
  NxCCDSkeleton* ccd = nullptr;
  std::string name;
  // Geometry.
  NxVec3 dimensions;    // box half extents
  NxReal radius = 0;    // sphere, capsule
  NxReal height = 0;    // capsule
  NxPlane plane;        // plane
  TriangleMesh* triMesh = nullptr;
  ConvexMesh* convexMesh = nullptr;
  NxU32 meshFlags = 0;
  // The Bullet shape (null for triangle meshes: the mesh's shared shape).
  std::unique_ptr<btCollisionShape> own;
  // The object of a shape with its own (static actors, triggers).
  std::unique_ptr<btCollisionObject> object;
  ObjectRef ref;

  btCollisionShape* btShape() const;
  bool isTrigger() const { return (flags & NX_TRIGGER_ENABLE) != 0; }
  void rebuildGeometry();
  NxReal volume() const;
};

class Actor : public NxActor {
 public:
  Actor(Scene& scene) : scene_(scene) {}
  ~Actor() override;

  // NxActor
  NxScene& getScene() const override;
  void setName(const char* name) override;
  const char* getName() const override;
  void setGlobalPose(const NxMat34& pose) override;
  void setGlobalPosition(const NxVec3& pos) override;
  void setGlobalOrientation(const NxMat33& orient) override;
  void setGlobalOrientationQuat(const NxQuat& orient) override;
  NxMat34 getGlobalPose() const override;
  NxVec3 getGlobalPosition() const override;
  NxMat33 getGlobalOrientation() const override;
  NxQuat getGlobalOrientationQuat() const override;
  void moveGlobalPose(const NxMat34& pose) override;
  void moveGlobalPosition(const NxVec3& pos) override;
  void moveGlobalOrientation(const NxMat33& orient) override;
  void moveGlobalOrientationQuat(const NxQuat& orient) override;
  NxShape* createShape(const NxShapeDesc& desc) override;
  void releaseShape(NxShape& shape) override;
  NxU32 getNbShapes() const override;
  NxShape* const* getShapes() const override;
  NxU32 getShapesWorldBounds(NxBounds3* bounds, NxVec3* positions, NxU32 capacity) const override;
  void setGroup(NxActorGroup group) override;
  NxActorGroup getGroup() const override;
  void setDominanceGroup(NxDominanceGroup group) override;
  NxDominanceGroup getDominanceGroup() const override;
  void raiseActorFlag(NxActorFlag flag) override;
  void clearActorFlag(NxActorFlag flag) override;
  bool readActorFlag(NxActorFlag flag) const override;
  void resetUserActorPairFiltering() override;
  bool isDynamic() const override;
  void setCMassOffsetLocalPose(const NxMat34& pose) override;
  void setCMassGlobalPosition(const NxVec3& pos) override;
  NxMat34 getCMassLocalPose() const override;
  NxVec3 getCMassLocalPosition() const override;
  NxMat34 getCMassGlobalPose() const override;
  NxVec3 getCMassGlobalPosition() const override;
  void setMass(NxReal mass) override;
  NxReal getMass() const override;
  void setMassSpaceInertiaTensor(const NxVec3& inertia) override;
  NxVec3 getMassSpaceInertiaTensor() const override;
  bool updateMassFromShapes(NxReal density, NxReal totalMass) override;
  void setLinearDamping(NxReal damping) override;
  NxReal getLinearDamping() const override;
  void setAngularDamping(NxReal damping) override;
  NxReal getAngularDamping() const override;
  void setLinearVelocity(const NxVec3& v) override;
  void setAngularVelocity(const NxVec3& w) override;
  NxVec3 getLinearVelocity() const override;
  NxVec3 getAngularVelocity() const override;
  void setMaxAngularVelocity(NxReal maxAngVel) override;
  NxReal getMaxAngularVelocity() const override;
  void setCCDMotionThreshold(NxReal threshold) override;
  NxReal getCCDMotionThreshold() const override;
  void setLinearMomentum(const NxVec3& m) override;
  void setAngularMomentum(const NxVec3& m) override;
  NxVec3 getLinearMomentum() const override;
  NxVec3 getAngularMomentum() const override;
  void addForceAtPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode, bool wakeup) override;
  void addForceAtLocalPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode, bool wakeup) override;
  void addLocalForceAtPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode, bool wakeup) override;
  void addLocalForceAtLocalPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode, bool wakeup) override;
  void addForce(const NxVec3& force, NxForceMode mode, bool wakeup) override;
  void addLocalForce(const NxVec3& force, NxForceMode mode, bool wakeup) override;
  void addTorque(const NxVec3& torque, NxForceMode mode, bool wakeup) override;
  void addLocalTorque(const NxVec3& torque, NxForceMode mode, bool wakeup) override;
  NxReal computeKineticEnergy() const override;
  NxVec3 getPointVelocity(const NxVec3& point) const override;
  void getPointVelocities(const NxVec3* points, NxU32 count, NxVec3* velocities) const override;
  NxVec3 getLocalPointVelocity(const NxVec3& point) const override;
  bool isGroupSleeping() const override;
  bool isSleeping() const override;
  NxReal getSleepLinearVelocity() const override;
  void setSleepLinearVelocity(NxReal threshold) override;
  NxReal getSleepAngularVelocity() const override;
  void setSleepAngularVelocity(NxReal threshold) override;
  NxReal getSleepEnergyThreshold() const override;
  void setSleepEnergyThreshold(NxReal threshold) override;
  void wakeUp(NxReal wakeCounterValue) override;
  void putToSleep() override;
  void raiseBodyFlag(NxBodyFlag flag) override;
  void clearBodyFlag(NxBodyFlag flag) override;
  bool readBodyFlag(NxBodyFlag flag) const override;
  void setSolverIterationCount(NxU32 count) override;
  NxU32 getSolverIterationCount() const override;
  NxReal getContactReportThreshold() const override;
  void setContactReportThreshold(NxReal threshold) override;
  NxU32 getContactReportFlags() const override;
  void setContactReportFlags(NxU32 flags) override;
  bool saveBodyToDesc(NxBodyDesc& desc) override;

  // Backend.
  bool create(const NxActorDesc& desc);
  ShapeCore* addShape(const NxShapeDesc& desc);
  // Rebuilds the body's collision shape from the non-trigger shapes and
  // (re)inserts every Bullet object into the world.
  void rebuild();
  // As rebuild, placing the body at `pose` (used when the mass frame moves).
  void rebuildAt(const NxMat34& pose, bool placeBody);
  void removeFromWorld();
  void addToWorld();
  // Moves the objects of own-object shapes to the actor pose.
  void placeShapeObjects();
  void applyBodyFlags();
  void applyMassFromShapes(NxReal density, NxReal totalMass);
  // Sets mass and inertia from the solid shapes; answers the frame of the
  // centre of mass and the principal axes (actor coordinates).
  btTransform massFromShapes(NxReal density, NxReal totalMass);
  // Stores the mass frame without touching the body.
  void placeMassFrame(const btTransform& frame);
  // Moves the centre of mass to `frame` (in actor coordinates; its axes are
  // the principal axes of inertia) without moving the actor.
  void setMassFrame(const btTransform& frame);
  // The Bullet body's transform for an actor pose, and the reverse.
  btTransform bodyTransformOf(const NxMat34& pose) const {
    return massOffset ? ToBt(pose) * massFrame : ToBt(pose);
  }
  NxMat34 actorPoseOf(const btTransform& bodyTransform) const {
    return ToNx(massOffset ? bodyTransform * massFrameInverse : bodyTransform);
  }
  void publishPose();  // copies the current pose into the snapshot
  ShapeCore* shapeOfBodyChild(int childIndex) const;
  bool isStatic() const { return !hasBody; }
  bool isKinematic() const { return hasBody && (bodyFlags & NX_BF_KINEMATIC); }
  NxMat34 currentPose() const;  // live pose (scene lock held)
  void setPoseNow(const NxMat34& pose);
  NxReal toBulletDamping(NxReal c) const;

  Scene& scene_;
  std::string name;
  bool hasBody = false;
  bool released = false;
  NxU32 actorFlags = 0;
  NxU32 bodyFlags = 0;
  NxActorGroup group = 0;
  NxDominanceGroup dominance = 0;
  NxU32 contactReportFlags = 0;
  NxReal contactReportThreshold = NX_MAX_F32;
  NxReal mass = 0;
  NxVec3 inertia;
  // Centre of mass and principal axes in actor coordinates. The Bullet body
  // sits at the centre of mass and its compound children are placed relative
  // to it; massOffset is false while the frame is the actor's own.
  btTransform massFrame = btTransform::getIdentity();
  btTransform massFrameInverse = btTransform::getIdentity();
  bool massOffset = false;
  NxReal linearDamping = 0, angularDamping = 0.05f;
  NxReal maxAngularVelocity = -1;
  NxReal ccdMotionThreshold = 0;
  NxReal sleepLinVel = -1, sleepAngVel = -1, sleepEnergy = -1;
  NxU32 solverIterations = 4;
  NxMat34 staticPose;  // pose of a static actor
  bool hasKinematicTarget = false;
  NxMat34 kinematicTarget;
  btVector3 smoothForce{0, 0, 0}, smoothTorque{0, 0, 0};

  std::vector<std::unique_ptr<ShapeCore>> shapes;
  std::vector<NxShape*> shapeList;       // what getShapes hands out
  std::vector<ShapeCore*> bodyShapes;    // compound children in order
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btEmptyShape> emptyShape;
  std::unique_ptr<btRigidBody> body;
  ObjectRef ref;
  bool inWorld = false;
  bool ownObjectsOnBody = false;  // trigger shapes that follow the body

  // Guarded by the scene's snapshot lock.
  NxMat34 snapPose;
};

// Contact points of one actor pair gathered in a step.
struct PairContacts {
  Actor* a = nullptr;
  Actor* b = nullptr;
  NxU32 flags = 0;
  // Refilled step after step: while `spare` is set its first shape pair
  // (with its first patch, emptied) is left from an earlier fill and is
  // taken by the first shape pair of this one.
  NxContactStreamData stream;
  bool spare = false;
  NxVec3 normalForce, frictionForce;
  bool touched = false;  // some point within touch distance (a resting pair may have no stream)
  int steps = 0;     // solver steps of the scene step the pair touched in
  int lastStep = 0;  // the last of them, counted from 1
};

// The pairs of one step by actor pair, in the order they were added. The
// entries and their stream buffers are kept when the table is emptied and
// handed out again, so that a step's reports allocate nothing once the
// table has grown to the scene's pairs.
class PairTable {
 public:
  // The entry of `key`; a new one has its actors null and no points.
  PairContacts& at(const PtrPair& key);
  PairContacts* find(const PtrPair& key);
  void clear();
  size_t size() const { return used_; }
  PairContacts& entry(size_t i) { return *entries_[i]; }
  const PtrPair& key(size_t i) const { return keys_[i]; }

 private:
  void rehash(size_t slots);
  std::vector<std::unique_ptr<PairContacts>> entries_;  // the first used_ are in use
  std::vector<PtrPair> keys_;
  size_t used_ = 0;
  std::vector<int32_t> slots_;  // open addressing: entry index or -1; size a power of two
};

// A shape inside a trigger shape in a step.
struct TriggerTouch {
  ShapeCore* trigger = nullptr;
  ShapeCore* other = nullptr;
  int steps = 0;
  int lastStep = 0;
};

// What touched after the solver steps of one scene step: after one of
// them, or merged over all of them.
struct StepTouches {
  PairTable contacts;
  std::unordered_map<PtrPair, TriggerTouch, PtrPairHash> overlaps;
};

struct QueuedContact {
  Actor* actors[2];
  bool deleted[2] = {false, false};
  NxU32 events;
  // The points when hasStream is set (otherwise the report has none and
  // the buffers are only kept for a later report).
  NxContactStreamData stream;
  bool hasStream = false;
  NxVec3 normalForce, frictionForce;
};

// Contact reports waiting for fetchResults. Delivered slots keep their
// stream buffers for later reports; a deque, so that a slot stays in place
// while reports are added during delivery.
class ContactQueue {
 public:
  // A slot with no actors, events, forces or points.
  QueuedContact& add();
  size_t size() const { return used_; }
  QueuedContact& operator[](size_t i) { return slots_[i]; }
  void clear() { used_ = 0; }
  std::deque<QueuedContact>::iterator begin() { return slots_.begin(); }
  std::deque<QueuedContact>::iterator end() { return slots_.begin() + std::ptrdiff_t(used_); }

 private:
  std::deque<QueuedContact> slots_;
  size_t used_ = 0;
};

struct QueuedTrigger {
  ShapeCore* trigger;
  ShapeCore* other;
  NxTriggerFlag status;
};

class Joint;

class Scene : public NxScene {
 public:
  Scene(Sdk& sdk);
  ~Scene() override;
  bool create(const NxSceneDesc& desc);

  // NxScene
  NxPhysicsSDK& getPhysicsSDK() override;
  const char* getName() const override;
  void setName(const char* name) override;
  void setGravity(const NxVec3& g) override;
  void getGravity(NxVec3& g) override;
  NxActor* createActor(const NxActorDesc& desc) override;
  void releaseActor(NxActor& actor) override;
  NxU32 getNbActors() const override;
  NxActor** getActors() override;
  NxU32 getNbStaticShapes() const override;
  NxU32 getNbDynamicShapes() const override;
  NxJoint* createJoint(const NxJointDesc& desc) override;
  void releaseJoint(NxJoint& joint) override;
  NxU32 getNbJoints() const override;
  void resetJointIterator() override;
  NxJoint* getNextJoint() override;
  NxMaterial* createMaterial(const NxMaterialDesc& desc) override;
  void releaseMaterial(NxMaterial& material) override;
  NxU32 getNbMaterials() const override;
  NxMaterialIndex getHighestMaterialIndex() const override;
  NxMaterial* getMaterialFromIndex(NxMaterialIndex index) override;
  void setGroupCollisionFlag(NxCollisionGroup g1, NxCollisionGroup g2, bool enable) override;
  bool getGroupCollisionFlag(NxCollisionGroup g1, NxCollisionGroup g2) const override;
  void setActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2, NxU32 flags) override;
  NxU32 getActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2) const override;
  void setActorPairFlags(NxActor& a1, NxActor& a2, NxU32 flags) override;
  NxU32 getActorPairFlags(NxActor& a1, NxActor& a2) const override;
  void setFilterOps(NxFilterOp op0, NxFilterOp op1, NxFilterOp op2) override;
  void setFilterBool(bool flag) override;
  void setFilterConstant0(const NxGroupsMask& mask) override;
  void setFilterConstant1(const NxGroupsMask& mask) override;
  void setUserNotify(NxUserNotify* callback) override;
  NxUserNotify* getUserNotify() const override;
  void setUserContactModify(NxUserContactModify* callback) override;
  NxUserContactModify* getUserContactModify() const override;
  void setUserTriggerReport(NxUserTriggerReport* callback) override;
  NxUserTriggerReport* getUserTriggerReport() const override;
  void setUserContactReport(NxUserContactReport* callback) override;
  NxUserContactReport* getUserContactReport() const override;
  void setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method) override;
  void getTiming(NxReal& maxTimestep, NxU32& maxIter, NxTimeStepMethod& method, NxU32* numSubSteps) const override;
  void simulate(NxReal elapsedTime) override;
  bool checkResults(NxSimulationStatus status, bool block) override;
  bool fetchResults(NxSimulationStatus status, bool block, NxU32* errorState) override;
  void flushStream() override;
  bool isWritable() override;
  NxShape* raycastClosestShape(const NxRay& worldRay, NxShapesType shapesType, NxRaycastHit& hit, NxU32 groups,
                               NxReal maxDist, NxU32 hintFlags, const NxGroupsMask* groupsMask,
                               NxShape** cache) const override;
  bool raycastAnyShape(const NxRay& worldRay, NxShapesType shapesType, NxU32 groups, NxReal maxDist,
                       const NxGroupsMask* groupsMask, NxShape** cache) const override;
  NxU32 raycastAllShapes(const NxRay& worldRay, NxUserRaycastReport& report, NxShapesType shapesType, NxU32 groups,
                         NxReal maxDist, NxU32 hintFlags, const NxGroupsMask* groupsMask) const override;
  NxU32 overlapSphereShapes(const NxSphere& s, NxShapesType t, NxU32 n, NxShape** out,
                            NxUserEntityReport<NxShape*>* cb, NxU32 groups, const NxGroupsMask* gm,
                            bool accurate) override;
  NxU32 overlapAABBShapes(const NxBounds3& b, NxShapesType t, NxU32 n, NxShape** out,
                          NxUserEntityReport<NxShape*>* cb, NxU32 groups, const NxGroupsMask* gm,
                          bool accurate) override;
  NxU32 overlapOBBShapes(const NxBox& b, NxShapesType t, NxU32 n, NxShape** out, NxUserEntityReport<NxShape*>* cb,
                         NxU32 groups, const NxGroupsMask* gm, bool accurate) override;
  NxU32 overlapCapsuleShapes(const NxCapsule& c, NxShapesType t, NxU32 n, NxShape** out,
                             NxUserEntityReport<NxShape*>* cb, NxU32 groups, const NxGroupsMask* gm,
                             bool accurate) override;
  bool checkOverlapSphere(const NxSphere& s, NxShapesType t, NxU32 groups, const NxGroupsMask* gm) override;
  bool checkOverlapOBB(const NxBox& b, NxShapesType t, NxU32 groups, const NxGroupsMask* gm) override;
  bool checkOverlapCapsule(const NxCapsule& c, NxShapesType t, NxU32 groups, const NxGroupsMask* gm) override;
  void getStats(NxSceneStats& stats) const override;
  const NxDebugRenderable* getDebugRenderable() override;
  NxFluid* createFluid(const NxFluidDesc& desc) override;
  void releaseFluid(NxFluid& fluid) override;

  // Backend.
  NxU32 pairFlags(const Actor* a, const Actor* b) const;
  bool shapesCollide(const ShapeCore* s0, const ShapeCore* s1) const;
  bool objectsCollide(const ObjectRef* r0, const ObjectRef* r1) const;
  bool groupsMaskPasses(const NxGroupsMask& m0, const NxGroupsMask& m1) const;
  bool queryAccepts(const ShapeCore* s, NxShapesType type, NxU32 groups, const NxGroupsMask* mask,
                    bool raycast) const;
  const Material& materialOf(NxMaterialIndex index) const;
  void stepOnce(NxReal dt);
  // Solver steps one scene step of dt seconds is split into.
  static int SolverStepsFor(NxReal dt);
  // Touches after solver step `index` (from 1 of `steps`) of length dt.
  void gatherTouches(NxReal dt, int index, int steps, StepTouches& out);
  // Folds one solver step's touches into those of the scene step so far.
  static void MergeTouches(StepTouches& step, int index, StepTouches& merged);
  // Queues the reports of a scene step of `steps` solver steps.
  void queueReports(StepTouches& merged, int steps);
  void publishPoses();
  void forgetActor(Actor* a);
  void forgetShape(ShapeCore* s);
  void releaseJointsOf(Actor* a);
  // Rebuilds the constraints of the joints at `a` (its mass frame moved).
  void rebuildJointsOf(Actor* a);
  ShapeCore* shapeAt(const btCollisionObject* obj, int childIndex) const;
  NxU32 overlap(btCollisionShape& shape, const btTransform& pose, NxShapesType t, NxU32 n, NxShape** out,
                NxUserEntityReport<NxShape*>* cb, NxU32 groups, const NxGroupsMask* gm, bool stopAtFirst);

  Sdk& sdk_;
  mutable std::recursive_mutex lock;
  mutable std::mutex snapshotLock;
  std::string name;
  NxVec3 gravity;
  NxReal maxTimestep = 1.0f / 60.0f;
  NxU32 maxIter = 8;
  NxTimeStepMethod method = NX_TIMESTEP_FIXED;
  NxReal accumulated = 0;
  NxU32 lastSubSteps = 0;
  bool pending = false;  // simulate called, results not fetched
  NxUserNotify* userNotify = nullptr;
  NxUserContactReport* contactReport = nullptr;
  NxUserTriggerReport* triggerReport = nullptr;
  NxUserContactModify* contactModify = nullptr;

  bool groupCollide[32][32];
  std::unordered_map<NxU32, NxU32> groupPairFlags;  // key g1 << 16 | g2 (g1 <= g2)
  std::unordered_map<PtrPair, NxU32, PtrPairHash> actorPairFlags;
  // Some group or actor pair ever asked for contact modification: until
  // then the solver need not look pairs up for it.
  bool pairModifyAsked = false;
  NxFilterOp filterOps[3] = {NX_FILTEROP_AND, NX_FILTEROP_AND, NX_FILTEROP_AND};
  bool filterBool = false;
  NxGroupsMask filterConstant[2];

  std::vector<std::unique_ptr<Material>> materials;  // by index; null = free slot
  std::vector<Actor*> actors;
  std::vector<Actor*> deferredDelete;  // released during report delivery
  bool delivering = false;
  std::vector<Joint*> joints;
  size_t jointIterator = 0;

  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btOverlapFilterCallback> filter;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;

  // Touching pairs of the previous step (by actor pair / trigger pair).
  std::unordered_map<PtrPair, std::pair<Actor*, Actor*>, PtrPairHash> touching;
  std::unordered_map<PtrPair, std::pair<ShapeCore*, ShapeCore*>, PtrPairHash> inTrigger;
  // Work tables of every scene step, emptied before use and kept, so that
  // their bucket arrays are made once instead of every step: the touches
  // merged over a step's solver steps and those of one solver step, and the
  // pairs touching after this step (swapped with the two above).
  StepTouches mergedTouches, solverStepTouches;
  std::unordered_map<PtrPair, std::pair<Actor*, Actor*>, PtrPairHash> touchingNext;
  std::unordered_map<PtrPair, std::pair<ShapeCore*, ShapeCore*>, PtrPairHash> inTriggerNext;
  ContactQueue contactQueue;
  std::deque<QueuedTrigger> triggerQueue;
  NxU32 lastContacts = 0, lastPairs = 0;
  mutable NxSceneStats maxima;

  NxDebugRenderable debug;
};

class Sdk : public NxPhysicsSDK {
 public:
  void release() override;
  bool setParameter(NxParameter param, NxReal value) override;
  NxReal getParameter(NxParameter param) const override;
  NxScene* createScene(const NxSceneDesc& desc) override;
  void releaseScene(NxScene& scene) override;
  NxU32 getNbScenes() const override;
  NxScene* getScene(NxU32 i) override;
  NxTriangleMesh* createTriangleMesh(const NxStream& stream) override;
  void releaseTriangleMesh(NxTriangleMesh& mesh) override;
  NxU32 getNbTriangleMeshes() const override;
  NxConvexMesh* createConvexMesh(const NxStream& stream) override;
  void releaseConvexMesh(NxConvexMesh& mesh) override;
  NxU32 getNbConvexMeshes() const override;
  NxCCDSkeleton* createCCDSkeleton(const NxSimpleTriangleMesh& mesh) override;
  void releaseCCDSkeleton(NxCCDSkeleton& skeleton) override;
  NxU32 getNbCCDSkeletons() const override;
  NxUserOutputStream* getFoundationOutputStream() override { return output; }
  NxU32 getInternalVersion(NxU32& apiRev, NxU32& descRev, NxU32& branchId) const override;
  ~Sdk() override;

  mutable std::mutex lock;
  NxUserOutputStream* output = nullptr;
  NxUserAllocator* allocator = nullptr;
  NxReal params[NX_PARAMS_NUM_VALUES];
  int references = 1;
  std::vector<std::unique_ptr<Scene>> scenes;
  std::vector<std::unique_ptr<TriangleMesh>> triangleMeshes;
  std::vector<std::unique_ptr<ConvexMesh>> convexMeshes;
  std::vector<std::unique_ptr<CCDSkeleton>> skeletons;
};

// The one SDK (null when none); parameters read by scenes.
Sdk* CurrentSdk();
NxReal SdkParameter(NxParameter p);

}  // namespace physx_bullet
