// The physics layer: one SDK object, scenes with rigid actors and their
// shapes, materials, collision groups with a group-pair matrix, actor-group
// pair notifications, joints, mesh cooking (physx_cooking.h), scene queries
// (raycasts, overlaps), contact, contact-modify and trigger reports, a
// debug renderable, character controllers (physx_controller.h) and the
// scene exchange (physx_exchange.h).
//
// Built on Bullet 3 (platform/physx/bullet); no Bullet type appears here.
// Lengths are metres, masses kilograms, times seconds.
//
// Stepping: simulate(elapsed) runs the fixed steps due (setTiming: with
// NX_TIMESTEP_FIXED, elapsed time is accumulated and stepped in
// maxTimestep slices, at most maxIter per call; with NX_TIMESTEP_VARIABLE
// one step of the elapsed time), fetchResults then delivers the contact
// and trigger reports of those steps (callbacks run inside fetchResults on
// the calling thread) and publishes the new poses.
//
// Threads: Bullet is not thread-safe, so every call on a scene and on the
// actors, shapes, joints and materials of that scene takes the scene's
// lock (recursive: report callbacks may call back into the scene). A call
// from a second thread therefore waits while a step runs, except the pose
// reads: NxActor::getGlobalPose/Position/Orientation(Quat) and
// NxShape::getGlobalPose/Position/Orientation read a snapshot that
// fetchResults (and every pose write) publishes, under a separate short
// lock, so the drawing thread reads consistent poses of the last fetched
// step without ever waiting for a step. SDK calls (parameters, meshes,
// CCD skeletons) take the SDK's own lock. Releasing an object while
// another thread still uses it is the caller's error, as always.
#pragma once

#include "platform/physx/physx_desc.h"

class NxScene;
class NxPhysicsSDK;
class NxJoint;
class NxMaterial;
class NxStream;
class NxFluid;
class NxBoxShape;
class NxSphereShape;
class NxCapsuleShape;
class NxPlaneShape;
class NxConvexShape;
class NxTriangleMeshShape;
class NxFixedJoint;
class NxSphericalJoint;
class NxRevoluteJoint;
class NxD6Joint;

// ---------------------------------------------------------------- callbacks

class NxUserOutputStream {
 public:
  virtual void reportError(NxErrorCode code, const char* message, const char* file, int line) = 0;
  virtual NxAssertResponse reportAssertViolation(const char* message, const char* file, int line) = 0;
  virtual void print(const char* message) = 0;

 protected:
  virtual ~NxUserOutputStream() = default;
};

// Memory of the SDK and the controller manager. The layer allocates with
// operator new; an allocator passed in is kept and handed back by getters.
class NxUserAllocator {
 public:
  virtual void* mallocDEBUG(size_t size, const char* fileName, int line) = 0;
  virtual void* mallocDEBUG(size_t size, const char* fileName, int line, const char* className, NxU32 type) {
    return mallocDEBUG(size, fileName, line);
  }
  virtual void* malloc(size_t size) = 0;
  virtual void* malloc(size_t size, NxU32 type) { return malloc(size); }
  virtual void* realloc(void* memory, size_t size) = 0;
  virtual void free(void* memory) = 0;
  virtual void checkDEBUG() {}
  virtual ~NxUserAllocator() = default;
};

// Callbacks the scene makes about object lifetimes (kept, not called).
class NxUserNotify {
 public:
  virtual bool onJointBreak(NxReal breakingImpulse, NxJoint& brokenJoint) = 0;
  virtual void onWake(NxActor** actors, NxU32 count) = 0;
  virtual void onSleep(NxActor** actors, NxU32 count) = 0;

 protected:
  virtual ~NxUserNotify() = default;
};

// The contact stream of one actor pair: shape pairs, each with patches
// (one normal each), each with points. Read it with NxContactStreamIterator.
struct NxContactStreamData;
typedef const NxContactStreamData* NxConstContactStream;

struct NxContactPair {
  NxActor* actors[2] = {nullptr, nullptr};
  NxConstContactStream stream = nullptr;
  // Sums over the pair's points of the normal and friction forces of the
  // step (impulse / step time), world frame.
  NxVec3 sumNormalForce;
  NxVec3 sumFrictionForce;
  // True for an actor released during the step (an end-touch report may
  // name it; do not touch it).
  bool isDeletedActor[2] = {false, false};
};

class NxContactStreamIterator {
 public:
  explicit NxContactStreamIterator(NxConstContactStream stream);

  // Shape pairs.
  bool goNextPair();
  NxU32 getNumPairs();
  NxShape* getShape(NxU32 shapeIndex);
  bool isDeletedShape(NxU32 shapeIndex);
  NxU32 getShapeFlags();
  // Patches of the current shape pair.
  bool goNextPatch();
  NxU32 getNumPatches();
  NxU32 getNumPatchesRemaining();
  // Normal pointing from shape 1 towards shape 0.
  const NxVec3& getPatchNormal();
  // Points of the current patch.
  bool goNextPoint();
  NxU32 getNumPoints();
  NxU32 getNumPointsRemaining();
  const NxVec3& getPoint();
  NxReal getSeparation();
  NxU32 getFeatureIndex0();
  NxU32 getFeatureIndex1();
  NxReal getPointNormalForce();

 private:
  NxConstContactStream stream_;
  int pair_ = -1, patch_ = -1, point_ = -1;
};

class NxUserContactReport {
 public:
  // events: the NxContactPairFlag bits of this report (start touch, end
  // touch, touch), limited to those the pair asked for.
  virtual void onContactNotify(NxContactPair& pair, NxU32 events) = 0;

 protected:
  virtual ~NxUserContactReport() = default;
};

// One contact handed to NxUserContactModify before the solver runs.
struct NxContactCallbackData {
  // Bounds on the normal impulse the solver may apply in one step.
  NxReal minImpulse = 0;
  NxReal maxImpulse = NX_MAX_F32;
  // Penetration error: separation times the contact normal (metres).
  NxVec3 error;
  NxVec3 target;
  NxVec3 localpos0;
  NxQuat localorientation0;
  NxVec3 localpos1;
  NxQuat localorientation1;
  NxReal staticFriction0 = 0, staticFriction1 = 0;
  NxReal dynamicFriction0 = 0, dynamicFriction1 = 0;
  NxReal restitution = 0;
};

// Called during simulate for every contact of an actor with
// NX_AF_CONTACT_MODIFICATION or of an actor-group pair with
// NX_NOTIFY_CONTACT_MODIFICATION. The layer applies minImpulse, maxImpulse
// (flags NX_CCC_MININPULSE / NX_CCC_MAXIMPULSE), the frictions and the
// restitution; returning false drops the contact from this step.
class NxUserContactModify {
 public:
  virtual bool onContactConstraint(NxU32& changeFlags, const NxShape* shape0, const NxShape* shape1,
                                   const NxU32 featureIndex0, const NxU32 featureIndex1,
                                   NxContactCallbackData& data) = 0;

 protected:
  virtual ~NxUserContactModify() = default;
};

// status: NX_TRIGGER_ON_ENTER, NX_TRIGGER_ON_STAY or NX_TRIGGER_ON_LEAVE,
// reported when the trigger shape has that flag. Trigger-trigger pairs are
// reported only while NX_TRIGGER_TRIGGER_CALLBACK is 1.
class NxUserTriggerReport {
 public:
  virtual void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) = 0;

 protected:
  virtual ~NxUserTriggerReport() = default;
};

struct NxRaycastHit {
  NxShape* shape = nullptr;
  NxVec3 worldImpact;
  NxVec3 worldNormal;
  // Triangle index for triangle meshes, else 0.
  NxU32 faceID = 0;
  NxU32 internalFaceID = 0;
  NxReal distance = 0;
  NxReal u = 0, v = 0;
  NxMaterialIndex materialIndex = 0;
  NxU32 flags = 0;
};

class NxUserRaycastReport {
 public:
  // Return false to stop the query.
  virtual bool onHit(const NxRaycastHit& hit) = 0;

 protected:
  virtual ~NxUserRaycastReport() = default;
};

template <class T>
class NxUserEntityReport {
 public:
  // Return false to stop the query.
  virtual bool onEvent(NxU32 nbEntities, T* entities) = 0;

 protected:
  virtual ~NxUserEntityReport() = default;
};

// Accepted by the queries and ignored (no cache kept).
class NxRaycastCache;

// --------------------------------------------------------------- debugging

struct NxDebugPoint {
  NxVec3 p;
  NxU32 color = 0;
};
struct NxDebugLine {
  NxVec3 p0, p1;
  NxU32 color = 0;
};
struct NxDebugTriangle {
  NxVec3 p0, p1, p2;
  NxU32 color = 0;
};

// What the scene drew for the visualisation parameters (colours 0xRRGGBB).
class NxDebugRenderable {
 public:
  NxU32 getNbPoints() const { return NxU32(points.size()); }
  const NxDebugPoint* getPoints() const { return points.data(); }
  NxU32 getNbLines() const { return NxU32(lines.size()); }
  const NxDebugLine* getLines() const { return lines.data(); }
  NxU32 getNbTriangles() const { return NxU32(triangles.size()); }
  const NxDebugTriangle* getTriangles() const { return triangles.data(); }

  std::vector<NxDebugPoint> points;
  std::vector<NxDebugLine> lines;
  std::vector<NxDebugTriangle> triangles;
};

// Counts of the scene and their maxima since creation.
struct NxSceneStats {
  NxU32 numContacts = 0, maxContacts = 0;
  NxU32 numPairs = 0, maxPairs = 0;
  NxU32 numDynamicActorsInAwakeGroups = 0, maxDynamicActorsInAwakeGroups = 0;
  NxU32 numAxisConstraints = 0, maxAxisConstraints = 0;
  NxU32 numSolverBodies = 0, maxSolverBodies = 0;
  NxU32 numActors = 0, maxActors = 0;
  NxU32 numDynamicActors = 0, maxDynamicActors = 0;
  NxU32 numStaticShapes = 0, maxStaticShapes = 0;
  NxU32 numDynamicShapes = 0, maxDynamicShapes = 0;
  NxU32 numJoints = 0, maxJoints = 0;
};

// ------------------------------------------------------------------ meshes

class NxTriangleMesh {
 public:
  // Counts and data of the cooked mesh: NX_ARRAY_TRIANGLES (3 NxU32 per
  // triangle), NX_ARRAY_VERTICES (3 floats per vertex); submesh 0 only.
  virtual NxU32 getCount(NxU32 submeshIndex, NxInternalArray intArray) const = 0;
  virtual NxInternalFormat getFormat(NxU32 submeshIndex, NxInternalArray intArray) const = 0;
  virtual const void* getBase(NxU32 submeshIndex, NxInternalArray intArray) const = 0;
  virtual NxU32 getStride(NxU32 submeshIndex, NxInternalArray intArray) const = 0;
  // The per-triangle material index, 0xFFFF for none or out of range.
  virtual NxMaterialIndex getTriangleMaterial(NxU32 triangleIndex) const = 0;
  virtual NxU32 getReferenceCount() = 0;
  virtual bool saveToDesc(NxTriangleMeshDesc& desc) const = 0;

 protected:
  virtual ~NxTriangleMesh() = default;
};

class NxConvexMesh {
 public:
  // NX_ARRAY_VERTICES: the hull points (3 floats each).
  virtual NxU32 getCount(NxU32 submeshIndex, NxInternalArray intArray) const = 0;
  virtual NxInternalFormat getFormat(NxU32 submeshIndex, NxInternalArray intArray) const = 0;
  virtual const void* getBase(NxU32 submeshIndex, NxInternalArray intArray) const = 0;
  virtual NxU32 getStride(NxU32 submeshIndex, NxInternalArray intArray) const = 0;
  virtual NxU32 getReferenceCount() = 0;
  virtual bool saveToDesc(NxConvexMeshDesc& desc) const = 0;

 protected:
  virtual ~NxConvexMesh() = default;
};

// A simple closed mesh a shape carries for continuous collision. The layer
// uses its bounding radius for Bullet's swept-sphere test.
class NxCCDSkeleton {
 public:
  virtual NxU32 getDataSize() = 0;
  // Writes the skeleton (points then triangles) into dest; returns bytes.
  virtual NxU32 save(void* dest, NxU32 bufferSize) = 0;
  virtual NxU32 getReferenceCount() = 0;
  virtual bool saveToDesc(NxSimpleTriangleMesh& desc) = 0;

 protected:
  virtual ~NxCCDSkeleton() = default;
};

// --------------------------------------------------------------- materials

class NxMaterial {
 public:
  virtual NxMaterialIndex getMaterialIndex() = 0;
  virtual void loadFromDesc(const NxMaterialDesc& desc) = 0;
  virtual void saveToDesc(NxMaterialDesc& desc) const = 0;
  virtual NxScene& getScene() const = 0;
  virtual void setDynamicFriction(NxReal coef) = 0;
  virtual NxReal getDynamicFriction() const = 0;
  virtual void setStaticFriction(NxReal coef) = 0;
  virtual NxReal getStaticFriction() const = 0;
  virtual void setRestitution(NxReal rest) = 0;
  virtual NxReal getRestitution() const = 0;
  virtual void setFlags(NxU32 flags) = 0;
  virtual NxU32 getFlags() const = 0;
  virtual void setFrictionCombineMode(NxCombineMode mode) = 0;
  virtual NxCombineMode getFrictionCombineMode() const = 0;
  virtual void setRestitutionCombineMode(NxCombineMode mode) = 0;
  virtual NxCombineMode getRestitutionCombineMode() const = 0;

  void* userData = nullptr;

 protected:
  virtual ~NxMaterial() = default;
};

// ------------------------------------------------------------------ shapes

class NxShape {
 public:
  virtual NxActor& getActor() const = 0;
  virtual NxShapeType getType() const = 0;
  virtual void setGroup(NxCollisionGroup group) = 0;
  virtual NxCollisionGroup getGroup() const = 0;
  virtual void setGroupsMask(const NxGroupsMask& mask) = 0;
  virtual const NxGroupsMask getGroupsMask() const = 0;
  virtual void setFlag(NxShapeFlag flag, bool value) = 0;
  virtual bool getFlag(NxShapeFlag flag) const = 0;
  // Pose in the actor's frame.
  virtual void setLocalPose(const NxMat34& pose) = 0;
  virtual void setLocalPosition(const NxVec3& pos) = 0;
  virtual void setLocalOrientation(const NxMat33& orient) = 0;
  virtual NxMat34 getLocalPose() const = 0;
  virtual NxVec3 getLocalPosition() const = 0;
  virtual NxMat33 getLocalOrientation() const = 0;
  // World pose: set moves the shape within its actor (the local pose
  // becomes actorPose^-1 * pose); get reads the published snapshot.
  virtual void setGlobalPose(const NxMat34& pose) = 0;
  virtual void setGlobalPosition(const NxVec3& pos) = 0;
  virtual void setGlobalOrientation(const NxMat33& orient) = 0;
  virtual NxMat34 getGlobalPose() const = 0;
  virtual NxVec3 getGlobalPosition() const = 0;
  virtual NxMat33 getGlobalOrientation() const = 0;
  virtual void setMaterial(NxMaterialIndex index) = 0;
  virtual NxMaterialIndex getMaterial() const = 0;
  virtual void setSkinWidth(NxReal width) = 0;
  virtual NxReal getSkinWidth() const = 0;
  virtual void getWorldBounds(NxBounds3& dest) const = 0;
  virtual void setCCDSkeleton(NxCCDSkeleton* skeleton) = 0;
  virtual NxCCDSkeleton* getCCDSkeleton() const = 0;
  virtual void setName(const char* name) = 0;
  virtual const char* getName() const = 0;
  // A ray test against this shape alone (world frame).
  virtual bool raycast(const NxRay& worldRay, NxReal maxDist, NxU32 hintFlags, NxRaycastHit& hit,
                       bool firstHit) const = 0;

  // Type queries: this shape as the asked type, or null.
  virtual NxBoxShape* isBox() { return nullptr; }
  virtual NxSphereShape* isSphere() { return nullptr; }
  virtual NxCapsuleShape* isCapsule() { return nullptr; }
  virtual NxPlaneShape* isPlane() { return nullptr; }
  virtual NxConvexShape* isConvexMesh() { return nullptr; }
  virtual NxTriangleMeshShape* isTriangleMesh() { return nullptr; }

  void* userData = nullptr;
  void* appData = nullptr;

 protected:
  virtual ~NxShape() = default;
};

class NxBoxShape : public NxShape {
 public:
  virtual void setDimensions(const NxVec3& halfExtents) = 0;
  virtual NxVec3 getDimensions() const = 0;
  virtual void getWorldOBB(NxBox& obb) const = 0;
  virtual void saveToDesc(NxBoxShapeDesc& desc) const = 0;
  NxBoxShape* isBox() override { return this; }
};

class NxSphereShape : public NxShape {
 public:
  virtual void setRadius(NxReal radius) = 0;
  virtual NxReal getRadius() const = 0;
  virtual void saveToDesc(NxSphereShapeDesc& desc) const = 0;
  NxSphereShape* isSphere() override { return this; }
};

class NxCapsuleShape : public NxShape {
 public:
  virtual void setDimensions(NxReal radius, NxReal height) = 0;
  virtual void setRadius(NxReal radius) = 0;
  virtual NxReal getRadius() const = 0;
  virtual void setHeight(NxReal height) = 0;
  virtual NxReal getHeight() const = 0;
  virtual void getWorldCapsule(NxCapsule& capsule) const = 0;
  virtual void saveToDesc(NxCapsuleShapeDesc& desc) const = 0;
  NxCapsuleShape* isCapsule() override { return this; }
};

class NxPlaneShape : public NxShape {
 public:
  virtual void setPlane(const NxVec3& normal, NxReal d) = 0;
  virtual NxPlane getPlane() const = 0;
  virtual void saveToDesc(NxPlaneShapeDesc& desc) const = 0;
  NxPlaneShape* isPlane() override { return this; }
};

class NxConvexShape : public NxShape {
 public:
  virtual NxConvexMesh& getConvexMesh() = 0;
  virtual void saveToDesc(NxConvexShapeDesc& desc) const = 0;
  NxConvexShape* isConvexMesh() override { return this; }
};

class NxTriangleMeshShape : public NxShape {
 public:
  virtual NxTriangleMesh& getTriangleMesh() = 0;
  virtual void saveToDesc(NxTriangleMeshShapeDesc& desc) const = 0;
  NxTriangleMeshShape* isTriangleMesh() override { return this; }
};

// ------------------------------------------------------------------ actors

class NxActor {
 public:
  virtual NxScene& getScene() const = 0;
  virtual void setName(const char* name) = 0;
  virtual const char* getName() const = 0;

  // Pose. set* teleports (bodies and statics); move* drives a kinematic
  // actor to the pose over the next step (others: like set*).
  virtual void setGlobalPose(const NxMat34& pose) = 0;
  virtual void setGlobalPosition(const NxVec3& pos) = 0;
  virtual void setGlobalOrientation(const NxMat33& orient) = 0;
  virtual void setGlobalOrientationQuat(const NxQuat& orient) = 0;
  virtual NxMat34 getGlobalPose() const = 0;
  virtual NxVec3 getGlobalPosition() const = 0;
  virtual NxMat33 getGlobalOrientation() const = 0;
  virtual NxQuat getGlobalOrientationQuat() const = 0;
  virtual void moveGlobalPose(const NxMat34& pose) = 0;
  virtual void moveGlobalPosition(const NxVec3& pos) = 0;
  virtual void moveGlobalOrientation(const NxMat33& orient) = 0;
  virtual void moveGlobalOrientationQuat(const NxQuat& orient) = 0;

  // Shapes.
  virtual NxShape* createShape(const NxShapeDesc& desc) = 0;
  virtual void releaseShape(NxShape& shape) = 0;
  virtual NxU32 getNbShapes() const = 0;
  virtual NxShape* const* getShapes() const = 0;
  // Every shape's world box and world position in one call, in getShapes
  // order: bounds[i] is what shape i's getWorldBounds gives, positions[i]
  // what its getGlobalPosition gives. Fills at most `capacity` entries and
  // answers the shape count.
  virtual NxU32 getShapesWorldBounds(NxBounds3* bounds, NxVec3* positions, NxU32 capacity) const = 0;

  virtual void setGroup(NxActorGroup group) = 0;
  virtual NxActorGroup getGroup() const = 0;
  virtual void setDominanceGroup(NxDominanceGroup group) = 0;
  virtual NxDominanceGroup getDominanceGroup() const = 0;
  virtual void raiseActorFlag(NxActorFlag flag) = 0;
  virtual void clearActorFlag(NxActorFlag flag) = 0;
  virtual bool readActorFlag(NxActorFlag flag) const = 0;
  virtual void resetUserActorPairFiltering() = 0;
  virtual bool isDynamic() const = 0;

  // Body (dynamic actors; statics answer 0 / false and ignore writes). The
  // centre of mass is the actor's origin: the CMass offset setters do
  // nothing and the CMass getters give the actor pose.
  virtual void setCMassOffsetLocalPose(const NxMat34& pose) = 0;
  virtual void setCMassGlobalPosition(const NxVec3& pos) = 0;
  virtual NxMat34 getCMassLocalPose() const = 0;
  virtual NxVec3 getCMassLocalPosition() const = 0;
  virtual NxMat34 getCMassGlobalPose() const = 0;
  virtual NxVec3 getCMassGlobalPosition() const = 0;
  virtual void setMass(NxReal mass) = 0;
  virtual NxReal getMass() const = 0;
  virtual void setMassSpaceInertiaTensor(const NxVec3& inertia) = 0;
  virtual NxVec3 getMassSpaceInertiaTensor() const = 0;
  // Mass from the shapes: by density when > 0, else scaled to totalMass.
  virtual bool updateMassFromShapes(NxReal density, NxReal totalMass) = 0;
  virtual void setLinearDamping(NxReal damping) = 0;
  virtual NxReal getLinearDamping() const = 0;
  virtual void setAngularDamping(NxReal damping) = 0;
  virtual NxReal getAngularDamping() const = 0;
  virtual void setLinearVelocity(const NxVec3& v) = 0;
  virtual void setAngularVelocity(const NxVec3& w) = 0;
  virtual NxVec3 getLinearVelocity() const = 0;
  virtual NxVec3 getAngularVelocity() const = 0;
  virtual void setMaxAngularVelocity(NxReal maxAngVel) = 0;
  virtual NxReal getMaxAngularVelocity() const = 0;
  virtual void setCCDMotionThreshold(NxReal threshold) = 0;
  virtual NxReal getCCDMotionThreshold() const = 0;
  // Momentum = mass * velocity; angular: inertia * angular velocity.
  virtual void setLinearMomentum(const NxVec3& m) = 0;
  virtual void setAngularMomentum(const NxVec3& m) = 0;
  virtual NxVec3 getLinearMomentum() const = 0;
  virtual NxVec3 getAngularMomentum() const = 0;

  // Forces (see NxForceMode); "Local" means the actor's frame.
  virtual void addForceAtPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode = NX_FORCE,
                             bool wakeup = true) = 0;
  virtual void addForceAtLocalPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode = NX_FORCE,
                                  bool wakeup = true) = 0;
  virtual void addLocalForceAtPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode = NX_FORCE,
                                  bool wakeup = true) = 0;
  virtual void addLocalForceAtLocalPos(const NxVec3& force, const NxVec3& pos, NxForceMode mode = NX_FORCE,
                                       bool wakeup = true) = 0;
  virtual void addForce(const NxVec3& force, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;
  virtual void addLocalForce(const NxVec3& force, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;
  virtual void addTorque(const NxVec3& torque, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;
  virtual void addLocalTorque(const NxVec3& torque, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;
  virtual NxReal computeKineticEnergy() const = 0;
  virtual NxVec3 getPointVelocity(const NxVec3& point) const = 0;
  // getPointVelocity of `count` world points in one call.
  virtual void getPointVelocities(const NxVec3* points, NxU32 count, NxVec3* velocities) const = 0;
  virtual NxVec3 getLocalPointVelocity(const NxVec3& point) const = 0;

  // Sleep.
  virtual bool isGroupSleeping() const = 0;
  virtual bool isSleeping() const = 0;
  virtual NxReal getSleepLinearVelocity() const = 0;
  virtual void setSleepLinearVelocity(NxReal threshold) = 0;
  virtual NxReal getSleepAngularVelocity() const = 0;
  virtual void setSleepAngularVelocity(NxReal threshold) = 0;
  virtual NxReal getSleepEnergyThreshold() const = 0;
  virtual void setSleepEnergyThreshold(NxReal threshold) = 0;
  // Keeps the actor awake for at least wakeCounterValue seconds.
  virtual void wakeUp(NxReal wakeCounterValue = 0.4f) = 0;
  virtual void putToSleep() = 0;

  virtual void raiseBodyFlag(NxBodyFlag flag) = 0;
  virtual void clearBodyFlag(NxBodyFlag flag) = 0;
  virtual bool readBodyFlag(NxBodyFlag flag) const = 0;
  virtual void setSolverIterationCount(NxU32 count) = 0;
  virtual NxU32 getSolverIterationCount() const = 0;
  virtual NxReal getContactReportThreshold() const = 0;
  virtual void setContactReportThreshold(NxReal threshold) = 0;
  virtual NxU32 getContactReportFlags() const = 0;
  virtual void setContactReportFlags(NxU32 flags) = 0;

  // Read back what would create this body (false for a static actor).
  virtual bool saveBodyToDesc(NxBodyDesc& desc) = 0;

  void* userData = nullptr;
  void* appData = nullptr;

 protected:
  virtual ~NxActor() = default;
};

// ------------------------------------------------------------------ joints

// Joints map onto Bullet constraints: fixed; spherical as a cone-twist
// (symmetric twist limit, the larger of low and high; one swing cone) or a
// point-to-point without limits; revolute as a hinge with limit and motor
// (no spring); D6 as a six-axis constraint (linear limit per axis as a box,
// swing limits up to 90 degrees, limit springs on the angular axes). No
// projection. Breaking compares the impulse of one step with the force
// times the step.
class NxJoint {
 public:
  virtual void getActors(NxActor** actor1, NxActor** actor2) = 0;
  virtual NxJointType getType() const = 0;
  virtual NxJointState getState() = 0;
  virtual NxScene& getScene() const = 0;
  virtual void setGlobalAnchor(const NxVec3& vec) = 0;
  virtual void setGlobalAxis(const NxVec3& vec) = 0;
  virtual NxVec3 getGlobalAnchor() const = 0;
  virtual NxVec3 getGlobalAxis() const = 0;
  // Breaks the joint when the force (or torque) it applies exceeds these.
  virtual void setBreakable(NxReal maxForce, NxReal maxTorque) = 0;
  virtual void getBreakable(NxReal& maxForce, NxReal& maxTorque) = 0;
  virtual void setName(const char* name) = 0;
  virtual const char* getName() const = 0;

  virtual NxFixedJoint* isFixedJoint() { return nullptr; }
  virtual NxSphericalJoint* isSphericalJoint() { return nullptr; }
  virtual NxRevoluteJoint* isRevoluteJoint() { return nullptr; }
  virtual NxD6Joint* isD6Joint() { return nullptr; }

  void* userData = nullptr;
  void* appData = nullptr;

 protected:
  virtual ~NxJoint() = default;
};

class NxFixedJoint : public NxJoint {
 public:
  virtual void saveToDesc(NxFixedJointDesc& desc) = 0;
  NxFixedJoint* isFixedJoint() override { return this; }
};

class NxSphericalJoint : public NxJoint {
 public:
  virtual void saveToDesc(NxSphericalJointDesc& desc) = 0;
  virtual void loadFromDesc(const NxSphericalJointDesc& desc) = 0;
  NxSphericalJoint* isSphericalJoint() override { return this; }
};

class NxRevoluteJoint : public NxJoint {
 public:
  virtual void saveToDesc(NxRevoluteJointDesc& desc) = 0;
  virtual void loadFromDesc(const NxRevoluteJointDesc& desc) = 0;
  virtual void setMotor(const NxMotorDesc& motor) = 0;
  virtual bool getMotor(NxMotorDesc& motor) = 0;
  virtual NxReal getAngle() = 0;
  virtual NxReal getVelocity() = 0;
  NxRevoluteJoint* isRevoluteJoint() override { return this; }
};

class NxD6Joint : public NxJoint {
 public:
  virtual void saveToDesc(NxD6JointDesc& desc) = 0;
  virtual void loadFromDesc(const NxD6JointDesc& desc) = 0;
  NxD6Joint* isD6Joint() override { return this; }
};

class NxFluid {
 protected:
  virtual ~NxFluid() = default;
};

// ------------------------------------------------------------------- scene

class NxScene {
 public:
  virtual NxPhysicsSDK& getPhysicsSDK() = 0;
  virtual const char* getName() const = 0;
  virtual void setName(const char* name) = 0;
  virtual void setGravity(const NxVec3& g) = 0;
  virtual void getGravity(NxVec3& g) = 0;

  // Actors: null for an invalid descriptor (logged to the output stream).
  virtual NxActor* createActor(const NxActorDesc& desc) = 0;
  // Releases the actor, its shapes and the joints that use it.
  virtual void releaseActor(NxActor& actor) = 0;
  virtual NxU32 getNbActors() const = 0;
  virtual NxActor** getActors() = 0;
  virtual NxU32 getNbStaticShapes() const = 0;
  virtual NxU32 getNbDynamicShapes() const = 0;

  virtual NxJoint* createJoint(const NxJointDesc& desc) = 0;
  virtual void releaseJoint(NxJoint& joint) = 0;
  virtual NxU32 getNbJoints() const = 0;
  // Walks the joints in creation order; getNextJoint gives null at the end.
  virtual void resetJointIterator() = 0;
  virtual NxJoint* getNextJoint() = 0;

  // Materials: index 0 is the default material, present from creation and
  // never released (friction 0.5 static and dynamic, restitution 0, average
  // combine until changed). A contact takes the two shapes' materials (per
  // triangle for meshes with material indices) and combines their dynamic
  // friction and restitution by the higher of the two combine modes; Bullet
  // has one friction coefficient, so static friction is kept but unused. getMaterialFromIndex of an unused index gives the
  // default material.
  virtual NxMaterial* createMaterial(const NxMaterialDesc& desc) = 0;
  virtual void releaseMaterial(NxMaterial& material) = 0;
  virtual NxU32 getNbMaterials() const = 0;
  virtual NxMaterialIndex getHighestMaterialIndex() const = 0;
  virtual NxMaterial* getMaterialFromIndex(NxMaterialIndex index) = 0;

  // Shape collision groups 0..31: whether shapes of the two groups collide
  // (all pairs collide at creation). Symmetric.
  virtual void setGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2, bool enable) = 0;
  virtual bool getGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2) const = 0;
  // Actor groups: NxContactPairFlag bits reported for actors of the two
  // groups (symmetric); NX_IGNORE_PAIR keeps them from touching.
  virtual void setActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2, NxU32 flags) = 0;
  virtual NxU32 getActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2) const = 0;
  // The same for one actor pair (overrides the group pair when set).
  virtual void setActorPairFlags(NxActor& actor1, NxActor& actor2, NxU32 flags) = 0;
  virtual NxU32 getActorPairFlags(NxActor& actor1, NxActor& actor2) const = 0;
  // Groups-mask filtering for shapes and queries that carry a mask.
  virtual void setFilterOps(NxFilterOp op0, NxFilterOp op1, NxFilterOp op2) = 0;
  virtual void setFilterBool(bool flag) = 0;
  virtual void setFilterConstant0(const NxGroupsMask& mask) = 0;
  virtual void setFilterConstant1(const NxGroupsMask& mask) = 0;

  virtual void setUserNotify(NxUserNotify* callback) = 0;
  virtual NxUserNotify* getUserNotify() const = 0;
  virtual void setUserContactModify(NxUserContactModify* callback) = 0;
  virtual NxUserContactModify* getUserContactModify() const = 0;
  virtual void setUserTriggerReport(NxUserTriggerReport* callback) = 0;
  virtual NxUserTriggerReport* getUserTriggerReport() const = 0;
  virtual void setUserContactReport(NxUserContactReport* callback) = 0;
  virtual NxUserContactReport* getUserContactReport() const = 0;

  // Stepping (see the file comment).
  virtual void setTiming(NxReal maxTimestep = 1.0f / 60.0f, NxU32 maxIter = 8,
                         NxTimeStepMethod method = NX_TIMESTEP_FIXED) = 0;
  virtual void getTiming(NxReal& maxTimestep, NxU32& maxIter, NxTimeStepMethod& method,
                         NxU32* numSubSteps = nullptr) const = 0;
  virtual void simulate(NxReal elapsedTime) = 0;
  virtual bool checkResults(NxSimulationStatus status, bool block = false) = 0;
  // False when no simulate is pending.
  virtual bool fetchResults(NxSimulationStatus status, bool block = false, NxU32* errorState = nullptr) = 0;
  virtual void flushStream() = 0;
  virtual bool isWritable() = 0;

  // Raycasts. shapesType picks static, dynamic or all shapes; groups is a
  // mask of shape collision groups (bit n = group n); shapes with
  // NX_SF_DISABLE_RAYCASTING or NX_SF_DISABLE_SCENE_QUERIES and trigger
  // shapes are skipped. The ray direction must be unit length.
  virtual NxShape* raycastClosestShape(const NxRay& worldRay, NxShapesType shapesType, NxRaycastHit& hit,
                                       NxU32 groups = NX_ALL_GROUPS, NxReal maxDist = NX_MAX_F32,
                                       NxU32 hintFlags = 0xFFFFFFFF, const NxGroupsMask* groupsMask = nullptr,
                                       NxShape** cache = nullptr) const = 0;
  virtual bool raycastAnyShape(const NxRay& worldRay, NxShapesType shapesType, NxU32 groups = NX_ALL_GROUPS,
                               NxReal maxDist = NX_MAX_F32, const NxGroupsMask* groupsMask = nullptr,
                               NxShape** cache = nullptr) const = 0;
  // Reports every hit (in no particular order) until onHit returns false;
  // returns the number of hits reported.
  virtual NxU32 raycastAllShapes(const NxRay& worldRay, NxUserRaycastReport& report, NxShapesType shapesType,
                                 NxU32 groups = NX_ALL_GROUPS, NxReal maxDist = NX_MAX_F32,
                                 NxU32 hintFlags = 0xFFFFFFFF, const NxGroupsMask* groupsMask = nullptr) const = 0;

  // Overlaps: shapes whose volume meets the query volume (trigger shapes
  // included; activeGroups as "groups" above). Up to nbShapes go into
  // shapes and all go to the callback; returns the number found.
  virtual NxU32 overlapSphereShapes(const NxSphere& worldSphere, NxShapesType shapeType, NxU32 nbShapes,
                                    NxShape** shapes, NxUserEntityReport<NxShape*>* callback,
                                    NxU32 activeGroups = NX_ALL_GROUPS, const NxGroupsMask* groupsMask = nullptr,
                                    bool accurateCollision = false) = 0;
  virtual NxU32 overlapAABBShapes(const NxBounds3& worldBounds, NxShapesType shapeType, NxU32 nbShapes,
                                  NxShape** shapes, NxUserEntityReport<NxShape*>* callback,
                                  NxU32 activeGroups = NX_ALL_GROUPS, const NxGroupsMask* groupsMask = nullptr,
                                  bool accurateCollision = false) = 0;
  virtual NxU32 overlapOBBShapes(const NxBox& worldBox, NxShapesType shapeType, NxU32 nbShapes, NxShape** shapes,
                                 NxUserEntityReport<NxShape*>* callback, NxU32 activeGroups = NX_ALL_GROUPS,
                                 const NxGroupsMask* groupsMask = nullptr, bool accurateCollision = false) = 0;
  virtual NxU32 overlapCapsuleShapes(const NxCapsule& worldCapsule, NxShapesType shapeType, NxU32 nbShapes,
                                     NxShape** shapes, NxUserEntityReport<NxShape*>* callback,
                                     NxU32 activeGroups = NX_ALL_GROUPS, const NxGroupsMask* groupsMask = nullptr,
                                     bool accurateCollision = false) = 0;
  virtual bool checkOverlapSphere(const NxSphere& worldSphere, NxShapesType shapeType = NX_ALL_SHAPES,
                                  NxU32 activeGroups = NX_ALL_GROUPS, const NxGroupsMask* groupsMask = nullptr) = 0;
  virtual bool checkOverlapOBB(const NxBox& worldBox, NxShapesType shapeType = NX_ALL_SHAPES,
                               NxU32 activeGroups = NX_ALL_GROUPS, const NxGroupsMask* groupsMask = nullptr) = 0;
  virtual bool checkOverlapCapsule(const NxCapsule& worldCapsule, NxShapesType shapeType = NX_ALL_SHAPES,
                                   NxU32 activeGroups = NX_ALL_GROUPS,
                                   const NxGroupsMask* groupsMask = nullptr) = 0;

  virtual void getStats(NxSceneStats& stats) const = 0;
  // Drawn on each call from the visualisation parameters (empty while
  // NX_VISUALIZATION_SCALE is 0); valid until the next call.
  virtual const NxDebugRenderable* getDebugRenderable() = 0;

  // No fluids in this layer: logs and gives null.
  virtual NxFluid* createFluid(const NxFluidDesc& desc) = 0;
  virtual void releaseFluid(NxFluid& fluid) = 0;

  void* userData = nullptr;

 protected:
  virtual ~NxScene() = default;
};

// --------------------------------------------------------------------- SDK

class NxPhysicsSDK {
 public:
  // Releases every scene, mesh and skeleton left, then the SDK.
  virtual void release() = 0;
  // False (and nothing changed) for an unknown parameter.
  virtual bool setParameter(NxParameter param, NxReal value) = 0;
  virtual NxReal getParameter(NxParameter param) const = 0;

  // Null for an invalid descriptor.
  virtual NxScene* createScene(const NxSceneDesc& desc) = 0;
  virtual void releaseScene(NxScene& scene) = 0;
  virtual NxU32 getNbScenes() const = 0;
  virtual NxScene* getScene(NxU32 i) = 0;

  // Meshes from a cooked stream (physx_cooking.h); null for a stream that
  // is not a cooked mesh of that kind or is truncated or corrupt.
  virtual NxTriangleMesh* createTriangleMesh(const NxStream& stream) = 0;
  virtual void releaseTriangleMesh(NxTriangleMesh& mesh) = 0;
  virtual NxU32 getNbTriangleMeshes() const = 0;
  virtual NxConvexMesh* createConvexMesh(const NxStream& stream) = 0;
  virtual void releaseConvexMesh(NxConvexMesh& mesh) = 0;
  virtual NxU32 getNbConvexMeshes() const = 0;
  // Null for an invalid mesh.
  virtual NxCCDSkeleton* createCCDSkeleton(const NxSimpleTriangleMesh& mesh) = 0;
  virtual void releaseCCDSkeleton(NxCCDSkeleton& skeleton) = 0;
  virtual NxU32 getNbCCDSkeletons() const = 0;

  virtual NxUserOutputStream* getFoundationOutputStream() = 0;
  virtual NxU32 getInternalVersion(NxU32& apiRev, NxU32& descRev, NxU32& branchId) const = 0;

 protected:
  virtual ~NxPhysicsSDK() = default;
};

// Creates the SDK (one at a time; a second call while one lives gives the
// same object with its reference count raised, released by as many
// release calls). Null with NXCE_WRONG_VERSION for a version other than
// NX_PHYSICS_SDK_VERSION, NXCE_DESCRIPTOR_INVALID for a bad descriptor.
NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator* allocator = nullptr,
                                 NxUserOutputStream* outputStream = nullptr,
                                 const NxPhysicsSDKDesc& desc = NxPhysicsSDKDesc(),
                                 NxSDKCreateError* errorCode = nullptr);

// Helpers for joint descriptors (the SDK's utility library).
class NxUtilLib {
 public:
  virtual void NxJointDesc_SetGlobalAnchor(NxJointDesc& desc, const NxVec3& worldAnchor) = 0;
  virtual void NxJointDesc_SetGlobalAxis(NxJointDesc& desc, const NxVec3& worldAxis) = 0;

 protected:
  virtual ~NxUtilLib() = default;
};
NxUtilLib* NxGetUtilLib();

#include "platform/physx/physx_cooking.h"
