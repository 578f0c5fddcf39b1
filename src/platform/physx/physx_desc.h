// Descriptors of the physics layer: what the create calls take, and what
// saveToDesc calls give back. setToDefault gives the documented defaults;
// isValid decides whether a create call accepts the descriptor.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/physx/physx_enums.h"

class NxActor;
class NxShape;
class NxCCDSkeleton;
class NxTriangleMesh;
class NxConvexMesh;
class NxUserContactReport;
class NxUserTriggerReport;
class NxUserContactModify;
class NxUserNotify;

// A small growable array with the calls the engine uses.
template <class T>
class NxArray {
 public:
  void pushBack(const T& v) { items_.push_back(v); }
  void popBack() { items_.pop_back(); }
  NxU32 size() const { return NxU32(items_.size()); }
  bool isEmpty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  void reserve(NxU32 n) { items_.reserve(n); }
  T& operator[](NxU32 i) { return items_[i]; }
  const T& operator[](NxU32 i) const { return items_[i]; }
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + items_.size(); }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + items_.size(); }

 private:
  std::vector<T> items_;
};

// Filtering words of a shape or a query (see NxScene::setFilterOps).
struct NxGroupsMask {
  NxU32 bits0 = 0, bits1 = 0, bits2 = 0, bits3 = 0;
};

struct NxPhysicsSDKDesc {
  NxU32 hwPageSize = 65536;
  NxU32 hwPageMax = 256;
  NxU32 hwConvexMax = 2048;
  NxU32 cookerThreadMask = 0;
  NxU32 flags = 0;
  NxU32 gpuHeapSize = 32;
  NxU32 meshCacheSize = 0;

  void setToDefault() { *this = NxPhysicsSDKDesc(); }
  bool isValid() const { return true; }
};

struct NxSceneLimits {
  NxU32 maxNbActors = 0, maxNbBodies = 0, maxNbStaticShapes = 0, maxNbDynamicShapes = 0, maxNbJoints = 0;
};

struct NxSceneDesc {
  NxVec3 gravity;
  NxUserNotify* userNotify = nullptr;
  NxUserTriggerReport* userTriggerReport = nullptr;
  NxUserContactModify* userContactModify = nullptr;
  NxUserContactReport* userContactReport = nullptr;
  NxReal maxTimestep = 1.0f / 60.0f;
  NxU32 maxIter = 8;
  NxTimeStepMethod timeStepMethod = NX_TIMESTEP_FIXED;
  NxBounds3* maxBounds = nullptr;
  NxSceneLimits* limits = nullptr;
  NxSimulationType simType = NX_SIMULATION_SW;
  bool groundPlane = false;
  bool boundsPlanes = false;
  NxU32 flags = NX_SF_SIMULATE_SEPARATE_THREAD;
  void* customScheduler = nullptr;
  NxU32 simThreadStackSize = 0;
  NxU32 simThreadPriority = 0;
  NxU32 simThreadMask = 0;
  NxU32 internalThreadCount = 0;
  NxU32 workerThreadStackSize = 0;
  NxU32 workerThreadPriority = 0;
  NxU32 threadMask = 0;
  NxU32 backgroundThreadCount = 0;
  NxU32 backgroundThreadPriority = 0;
  NxU32 backgroundThreadMask = 0;
  NxU32 upAxis = 0;
  NxU32 subdivisionLevel = 5;
  NxPruningStructure staticStructure = NX_PRUNING_DYNAMIC_AABB_TREE;
  NxPruningStructure dynamicStructure = NX_PRUNING_NONE;
  NxU32 dynamicTreeRebuildRateHint = 100;
  NxBroadPhaseType bpType = NX_BP_TYPE_SAP_SINGLE;
  NxU32 nbGridCellsX = 0;
  NxU32 nbGridCellsY = 0;
  NxU32 solverBatchSize = 32;
  const char* name = nullptr;
  void* userData = nullptr;

  void setToDefault() { *this = NxSceneDesc(); }
  // False for a non-positive or non-finite maxTimestep, maxIter 0 or a
  // non-finite gravity.
  bool isValid() const;
};

struct NxMaterialDesc {
  NxReal dynamicFriction = 0;
  NxReal staticFriction = 0;
  NxReal restitution = 0;
  NxReal dynamicFrictionV = 0;
  NxReal staticFrictionV = 0;
  NxVec3 dirOfAnisotropy{1, 0, 0};
  NxU32 flags = 0;
  NxCombineMode frictionCombineMode = NX_CM_AVERAGE;
  NxCombineMode restitutionCombineMode = NX_CM_AVERAGE;

  void setToDefault() { *this = NxMaterialDesc(); }
  // Frictions >= 0, restitution in [0, 1], combine modes known.
  bool isValid() const;
};

struct NxShapeDesc {
  // Pose of the shape in its actor's frame.
  NxMat34 localPose;
  NxU32 shapeFlags = NX_SF_VISUALIZATION | NX_SF_CLOTH_TWOWAY | NX_SF_SOFTBODY_TWOWAY;
  NxCollisionGroup group = 0;
  NxMaterialIndex materialIndex = 0;
  NxCCDSkeleton* ccdSkeleton = nullptr;
  // Mass from density (default) or a fixed mass when mass > 0.
  NxReal density = 1.0f;
  NxReal mass = -1.0f;
  // < 0: the SDK's NX_SKIN_WIDTH.
  NxReal skinWidth = -1.0f;
  void* userData = nullptr;
  const char* name = nullptr;
  NxGroupsMask groupsMask;
  NxU32 nonInteractingCompartmentTypes = 0;

  NxShapeType getType() const { return type_; }
  virtual ~NxShapeDesc() = default;
  virtual void setToDefault();
  // Pose finite, group < 32, density > 0 or mass > 0, and the shape's own
  // values (sizes > 0 and finite, a mesh present).
  virtual bool isValid() const;

 protected:
  explicit NxShapeDesc(NxShapeType t) : type_(t) {}
  NxShapeDesc(const NxShapeDesc&) = default;
  NxShapeDesc& operator=(const NxShapeDesc&) = default;

 private:
  NxShapeType type_;
};

struct NxBoxShapeDesc : NxShapeDesc {
  NxVec3 dimensions;  // half extents
  NxBoxShapeDesc() : NxShapeDesc(NX_SHAPE_BOX) {}
  void setToDefault() override { *this = NxBoxShapeDesc(); }
  bool isValid() const override;
};

struct NxSphereShapeDesc : NxShapeDesc {
  NxReal radius = 1.0f;
  NxSphereShapeDesc() : NxShapeDesc(NX_SHAPE_SPHERE) {}
  void setToDefault() override { *this = NxSphereShapeDesc(); }
  bool isValid() const override;
};

// A capsule along its local Y axis: height is the distance between the
// centres of the end spheres.
struct NxCapsuleShapeDesc : NxShapeDesc {
  NxReal radius = 1.0f;
  NxReal height = 1.0f;
  NxU32 flags = 0;
  NxCapsuleShapeDesc() : NxShapeDesc(NX_SHAPE_CAPSULE) {}
  void setToDefault() override { *this = NxCapsuleShapeDesc(); }
  bool isValid() const override;
};

// The plane normal . x = d (world frame; static actors only).
struct NxPlaneShapeDesc : NxShapeDesc {
  NxVec3 normal{0, 1, 0};
  NxReal d = 0;
  NxPlaneShapeDesc() : NxShapeDesc(NX_SHAPE_PLANE) {}
  void setToDefault() override { *this = NxPlaneShapeDesc(); }
  bool isValid() const override;
};

struct NxConvexShapeDesc : NxShapeDesc {
  NxConvexMesh* meshData = nullptr;
  NxU32 meshFlags = 0;
  NxConvexShapeDesc() : NxShapeDesc(NX_SHAPE_CONVEX) {}
  void setToDefault() override { *this = NxConvexShapeDesc(); }
  bool isValid() const override;
};

// Triangle meshes go on static actors (and kinematic ones) only.
struct NxTriangleMeshShapeDesc : NxShapeDesc {
  NxTriangleMesh* meshData = nullptr;
  NxU32 meshFlags = 0;
  NxMeshPagingMode meshPagingMode = NX_MESH_PAGING_MANUAL;
  NxTriangleMeshShapeDesc() : NxShapeDesc(NX_SHAPE_MESH) {}
  void setToDefault() override { *this = NxTriangleMeshShapeDesc(); }
  bool isValid() const override;
};

struct NxBodyDesc {
  NxMat34 massLocalPose;
  NxVec3 massSpaceInertia;
  // 0: from the shapes (density) when the actor is created.
  NxReal mass = 0;
  NxVec3 linearVelocity;
  NxVec3 angularVelocity;
  NxReal wakeUpCounter = 0.4f;
  NxReal linearDamping = 0;
  NxReal angularDamping = 0.05f;
  NxReal maxAngularVelocity = -1.0f;
  NxReal CCDMotionThreshold = 0;
  NxU32 flags = NX_BF_VISUALIZATION | NX_BF_ENERGY_SLEEP_TEST;
  NxReal sleepLinearVelocity = -1.0f;
  NxReal sleepAngularVelocity = -1.0f;
  NxU32 solverIterationCount = 4;
  NxReal sleepEnergyThreshold = -1.0f;
  NxReal sleepDamping = 0;
  NxReal contactReportThreshold = NX_MAX_F32;

  void setToDefault() { *this = NxBodyDesc(); }
  // mass >= 0, damping >= 0, solverIterationCount >= 1, finite values.
  bool isValid() const;
};

struct NxActorDesc {
  NxArray<NxShapeDesc*> shapes;
  // Null: a static actor.
  const NxBodyDesc* body = nullptr;
  // Mass of a dynamic actor from its shapes' volume when the body's mass is
  // 0; with body mass > 0 the density must be 0.
  NxReal density = 0;
  NxMat34 globalPose;
  NxU32 flags = 0;
  NxActorGroup group = 0;
  NxDominanceGroup dominanceGroup = 0;
  NxU32 contactReportFlags = 0;
  NxU16 forceFieldMaterial = 0;
  void* userData = nullptr;
  const char* name = nullptr;
  void* compartment = nullptr;

  void setToDefault() { *this = NxActorDesc(); }
  // Valid when the pose is finite, every shape is valid, and: a static
  // actor has at least one shape and no body values; a dynamic actor has a
  // valid body, no plane shape, no triangle mesh unless kinematic, and its
  // mass comes from exactly one of body.mass > 0 and density > 0 (or from
  // every shape's own mass or density when both are 0).
  bool isValid() const;
};

// A mesh given by points and indexed triangles (32-bit indices unless
// NX_MF_16_BIT_INDICES; triangles null: every three points are a triangle).
struct NxSimpleTriangleMesh {
  NxU32 numVertices = 0;
  NxU32 numTriangles = 0;
  NxU32 pointStrideBytes = 0;
  NxU32 triangleStrideBytes = 0;
  const void* points = nullptr;
  const void* triangles = nullptr;
  NxU32 flags = 0;

  void setToDefault() { *this = NxSimpleTriangleMesh(); }
  // Points present, strides large enough, and each index below numVertices.
  bool isValid() const;
};

struct NxTriangleMeshDesc : NxSimpleTriangleMesh {
  // Per-triangle material indices (16-bit each) with this stride; 0: none.
  NxU32 materialIndexStride = 0;
  const void* materialIndices = nullptr;
  NxHeightFieldAxis heightFieldVerticalAxis = NX_NOT_HEIGHTFIELD;
  NxReal heightFieldVerticalExtent = 0;
  void* pmap = nullptr;
  NxReal convexEdgeThreshold = 0.001f;

  void setToDefault() { *this = NxTriangleMeshDesc(); }
  bool isValid() const;
};

struct NxConvexMeshDesc {
  NxU32 numVertices = 0;
  NxU32 numTriangles = 0;
  NxU32 pointStrideBytes = 0;
  NxU32 triangleStrideBytes = 0;
  const void* points = nullptr;
  const void* triangles = nullptr;
  NxU32 flags = 0;

  void setToDefault() { *this = NxConvexMeshDesc(); }
  // At least 3 points, stride >= 12; without NX_CF_COMPUTE_CONVEX the
  // triangles must be given and indexed in range.
  bool isValid() const;
};

// Joints. localAnchor/localAxis/localNormal are in each actor's frame
// (world frame for a null actor); NxGetUtilLib() sets them from world
// values.
struct NxJointLimitDesc {
  NxReal value = 0, restitution = 0, hardness = 1;
};
struct NxJointLimitPairDesc {
  NxJointLimitDesc low, high;
};
struct NxSpringDesc {
  NxReal spring = 0, damper = 0, targetValue = 0;
};
struct NxMotorDesc {
  NxReal velTarget = NX_MAX_F32, maxForce = 0;
  bool freeSpin = false;
};
struct NxJointLimitSoftDesc {
  NxReal value = 0, restitution = 0, spring = 0, damping = 0;
};
struct NxJointLimitSoftPairDesc {
  NxJointLimitSoftDesc low, high;
};
struct NxJointDriveDesc {
  NxU32 driveType = 0;
  NxReal spring = 0, damping = 0, forceLimit = NX_MAX_F32;
};

struct NxJointDesc {
  NxActor* actor[2] = {nullptr, nullptr};
  NxVec3 localNormal[2] = {NxVec3(1, 0, 0), NxVec3(1, 0, 0)};
  NxVec3 localAxis[2] = {NxVec3(0, 0, 1), NxVec3(0, 0, 1)};
  NxVec3 localAnchor[2];
  NxReal maxForce = NX_MAX_F32;
  NxReal maxTorque = NX_MAX_F32;
  NxReal solverExtrapolationFactor = 1.0f;
  NxU32 useAccelerationSpring = 0;
  void* userData = nullptr;
  const char* name = nullptr;
  NxU32 jointFlags = NX_JF_VISUALIZATION;

  NxJointType getType() const { return type_; }
  virtual ~NxJointDesc() = default;
  // Sets localAnchor of both actors from one world point (uses the actors'
  // current poses).
  void setGlobalAnchor(const NxVec3& worldAnchor);
  // Sets localAxis (and a perpendicular localNormal) of both actors.
  void setGlobalAxis(const NxVec3& worldAxis);
  // At least one actor, the two differ, at least one is dynamic, axes unit.
  virtual bool isValid() const;

 protected:
  explicit NxJointDesc(NxJointType t) : type_(t) {}
  NxJointDesc(const NxJointDesc&) = default;
  NxJointDesc& operator=(const NxJointDesc&) = default;

 private:
  NxJointType type_;
};

struct NxFixedJointDesc : NxJointDesc {
  NxFixedJointDesc() : NxJointDesc(NX_JOINT_FIXED) {}
};

// Twist about the joint axis, swing of the axis in a cone.
struct NxSphericalJointDesc : NxJointDesc {
  NxVec3 swingAxis{0, 0, 1};
  NxReal projectionDistance = 1.0f;
  NxJointLimitPairDesc twistLimit;
  NxJointLimitDesc swingLimit;
  NxSpringDesc twistSpring;
  NxSpringDesc swingSpring;
  NxSpringDesc jointSpring;
  NxU32 flags = 0;
  NxJointProjectionMode projectionMode = NX_JPM_NONE;
  NxSphericalJointDesc() : NxJointDesc(NX_JOINT_SPHERICAL) {}
};

// Rotation about the joint axis only (limits in radians).
struct NxRevoluteJointDesc : NxJointDesc {
  NxJointLimitPairDesc limit;
  NxMotorDesc motor;
  NxSpringDesc spring;
  NxReal projectionDistance = 1.0f;
  NxReal projectionAngle = 0.0872f;
  NxU32 flags = 0;
  NxJointProjectionMode projectionMode = NX_JPM_NONE;
  NxRevoluteJointDesc() : NxJointDesc(NX_JOINT_REVOLUTE) {}
};

// Six motions, each locked, limited or free. Twist is about localAxis,
// swing1 about localNormal, swing2 about their cross product; angles in
// radians, linearLimit in metres.
struct NxD6JointDesc : NxJointDesc {
  NxD6JointMotion xMotion = NX_D6JOINT_MOTION_FREE;
  NxD6JointMotion yMotion = NX_D6JOINT_MOTION_FREE;
  NxD6JointMotion zMotion = NX_D6JOINT_MOTION_FREE;
  NxD6JointMotion swing1Motion = NX_D6JOINT_MOTION_FREE;
  NxD6JointMotion swing2Motion = NX_D6JOINT_MOTION_FREE;
  NxD6JointMotion twistMotion = NX_D6JOINT_MOTION_FREE;
  NxJointLimitSoftDesc linearLimit;
  NxJointLimitSoftDesc swing1Limit;
  NxJointLimitSoftDesc swing2Limit;
  NxJointLimitSoftPairDesc twistLimit;
  NxJointDriveDesc xDrive, yDrive, zDrive, swingDrive, twistDrive, slerpDrive;
  NxVec3 drivePosition;
  NxQuat driveOrientation;
  NxVec3 driveLinearVelocity;
  NxVec3 driveAngularVelocity;
  NxJointProjectionMode projectionMode = NX_JPM_NONE;
  NxReal projectionDistance = 0.1f;
  NxReal projectionAngle = 0.0872f;
  NxReal gearRatio = 1.0f;
  NxU32 flags = 0;
  NxD6JointDesc() : NxJointDesc(NX_JOINT_D6) {}
};

// The SDK's test fluid; this layer has no fluids (createFluid gives null).
struct NxParticleData {
  NxU32 maxParticles = 0;
  NxU32* numParticlesPtr = nullptr;
  NxF32* bufferPos = nullptr;
  NxF32* bufferVel = nullptr;
  NxF32* bufferLife = nullptr;
  NxF32* bufferDensity = nullptr;
  NxU32 bufferPosByteStride = 0;
  NxU32 bufferVelByteStride = 0;
  NxU32 bufferLifeByteStride = 0;
  NxU32 bufferDensityByteStride = 0;
};

struct NxFluidDesc {
  NxU32 maxParticles = 32767;
  NxReal restParticlesPerMeter = 50;
  NxReal restDensity = 1000;
  NxReal kernelRadiusMultiplier = 1.2f;
  NxReal motionLimitMultiplier = 3.6f;
  NxReal packetSizeMultiplier = 16;
  NxReal stiffness = 20;
  NxReal viscosity = 6;
  NxReal damping = 0;
  NxReal fadeInTime = 0;
  NxVec3 externalAcceleration;
  NxU32 simulationMethod = 0;
  NxU32 collisionMethod = 0;
  NxReal collisionResponseCoefficient = 0.2f;
  NxReal collisionDistanceMultiplier = 0.1f;
  NxU32 flags = 0;
  NxParticleData initialParticleData;
  NxParticleData particlesWriteData;
  void* userData = nullptr;
  const char* name = nullptr;

  void setToDefault() { *this = NxFluidDesc(); }
  bool isValid() const { return maxParticles > 0; }
};
