// Flags, parameters and codes of the physics layer.
#pragma once

#include "platform/physx/physx_math.h"

typedef NxU16 NxCollisionGroup;  // shape collision group, 0..31
typedef NxU16 NxActorGroup;      // actor group (pair notifications), 0..0x7FFF
typedef NxU16 NxDominanceGroup;  // stored and read back only
typedef NxU16 NxMaterialIndex;

constexpr NxU32 NX_PHYSICS_SDK_VERSION = 0x02080100;
constexpr NxU32 NX_NUM_SHAPE_GROUPS = 32;
// Raycast, overlap and controller "groups" arguments: bit n selects shape group n.
constexpr NxU32 NX_ALL_GROUPS = 0xFFFFFFFFu;

// What NxCreatePhysicsSDK writes into its error-code argument.
enum NxSDKCreateError {
  NXCE_NO_ERROR = 0,
  NXCE_PHYSX_NOT_FOUND = 1,
  NXCE_WRONG_VERSION = 2,
  NXCE_DESCRIPTOR_INVALID = 3,
  NXCE_CONNECTION_ERROR = 4,
  NXCE_RESET_ERROR = 5,
  NXCE_IN_USE_ERROR = 6,
  NXCE_BUNDLE_ERROR = 7,
};

// Codes handed to NxUserOutputStream::reportError.
enum NxErrorCode {
  NXE_NO_ERROR = 0,
  NXE_INVALID_PARAMETER = 1,
  NXE_INVALID_OPERATION = 2,
  NXE_OUT_OF_MEMORY = 3,
  NXE_INTERNAL_ERROR = 4,
  NXE_ASSERTION = 5,
  NXE_DB_INFO = 6,
  NXE_DB_WARNING = 7,
  NXE_DB_PRINT = 8,
};

enum NxAssertResponse {
  NX_AR_CONTINUE = 0,
  NX_AR_IGNORE = 1,
  NX_AR_BREAKPOINT = 2,
};

// SDK parameters (NxPhysicsSDK::setParameter / getParameter). The layer
// keeps every value; those it acts on: NX_SKIN_WIDTH (collision margin of
// shapes created later, and the distance within which a pair counts as
// touching), NX_CONTINUOUS_CD (swept-sphere anti-tunnelling of bodies with a
// CCD skeleton or motion threshold, set when the body is made or changed),
// NX_TRIGGER_TRIGGER_CALLBACK, NX_DEFAULT_SLEEP_LIN_VEL_SQUARED and
// NX_DEFAULT_SLEEP_ANG_VEL_SQUARED, and the visualisation switches (what
// the debug renderable holds).
enum NxParameter {
  NX_PENALTY_FORCE = 0,
  NX_SKIN_WIDTH = 1,
  NX_DEFAULT_SLEEP_LIN_VEL_SQUARED = 2,
  NX_DEFAULT_SLEEP_ANG_VEL_SQUARED = 3,
  NX_BOUNCE_THRESHOLD = 4,
  NX_DYN_FRICT_SCALING = 5,
  NX_STA_FRICT_SCALING = 6,
  NX_MAX_ANGULAR_VELOCITY = 7,
  NX_CONTINUOUS_CD = 8,
  NX_VISUALIZATION_SCALE = 9,
  NX_VISUALIZE_WORLD_AXES = 10,
  NX_VISUALIZE_BODY_AXES = 11,
  NX_VISUALIZE_BODY_MASS_AXES = 12,
  NX_VISUALIZE_BODY_LIN_VELOCITY = 13,
  NX_VISUALIZE_BODY_ANG_VELOCITY = 14,
  NX_VISUALIZE_BODY_JOINT_GROUPS = 22,
  NX_VISUALIZE_JOINT_LOCAL_AXES = 27,
  NX_VISUALIZE_JOINT_WORLD_AXES = 28,
  NX_VISUALIZE_JOINT_LIMITS = 29,
  NX_VISUALIZE_CONTACT_POINT = 33,
  NX_VISUALIZE_CONTACT_NORMAL = 34,
  NX_VISUALIZE_CONTACT_ERROR = 35,
  NX_VISUALIZE_CONTACT_FORCE = 36,
  NX_VISUALIZE_ACTOR_AXES = 37,
  NX_VISUALIZE_COLLISION_AABBS = 38,
  NX_VISUALIZE_COLLISION_SHAPES = 39,
  NX_VISUALIZE_COLLISION_AXES = 40,
  NX_VISUALIZE_COLLISION_COMPOUNDS = 41,
  NX_VISUALIZE_COLLISION_VNORMALS = 42,
  NX_VISUALIZE_COLLISION_FNORMALS = 43,
  NX_VISUALIZE_COLLISION_EDGES = 44,
  NX_VISUALIZE_COLLISION_SPHERES = 45,
  NX_VISUALIZE_COLLISION_STATIC = 47,
  NX_VISUALIZE_COLLISION_DYNAMIC = 48,
  NX_VISUALIZE_COLLISION_FREE = 49,
  NX_VISUALIZE_COLLISION_CCD = 50,
  NX_VISUALIZE_COLLISION_SKELETONS = 51,
  NX_ADAPTIVE_FORCE = 68,
  NX_COLL_VETO_JOINTED = 69,
  NX_TRIGGER_TRIGGER_CALLBACK = 70,
  NX_CCD_EPSILON = 73,
  NX_PARAMS_NUM_VALUES = 100,
};

// Which shapes a scene query looks at. Any other value (the engine passes 7
// in one place) counts as NX_ALL_SHAPES.
enum NxShapesType {
  NX_STATIC_SHAPES = 1,
  NX_DYNAMIC_SHAPES = 2,
  NX_ALL_SHAPES = 3,
};

enum NxShapeType {
  NX_SHAPE_PLANE = 0,
  NX_SHAPE_SPHERE = 1,
  NX_SHAPE_BOX = 2,
  NX_SHAPE_CAPSULE = 3,
  NX_SHAPE_WHEEL = 4,
  NX_SHAPE_CONVEX = 5,
  NX_SHAPE_MESH = 6,
  NX_SHAPE_HEIGHTFIELD = 7,
  NX_SHAPE_RAW_MESH = 8,
  NX_SHAPE_COMPOUND = 9,
  NX_SHAPE_COUNT,
};

// Shape flags (NxShape::setFlag, NxShapeDesc::shapeFlags). The trigger bits
// double as the status passed to NxUserTriggerReport::onTrigger.
enum NxShapeFlag {
  NX_TRIGGER_ON_ENTER = 1 << 0,
  NX_TRIGGER_ON_LEAVE = 1 << 1,
  NX_TRIGGER_ON_STAY = 1 << 2,
  NX_TRIGGER_ENABLE = NX_TRIGGER_ON_ENTER | NX_TRIGGER_ON_LEAVE | NX_TRIGGER_ON_STAY,
  NX_SF_VISUALIZATION = 1 << 3,
  NX_SF_DISABLE_COLLISION = 1 << 4,
  NX_SF_FEATURE_INDICES = 1 << 5,
  NX_SF_DISABLE_RAYCASTING = 1 << 6,
  NX_SF_POINT_CONTACT_FORCE = 1 << 7,
  NX_SF_FLUID_DRAIN = 1 << 8,
  NX_SF_FLUID_DISABLE_COLLISION = 1 << 10,
  NX_SF_FLUID_TWOWAY = 1 << 11,
  NX_SF_DISABLE_RESPONSE = 1 << 12,
  NX_SF_DYNAMIC_DYNAMIC_CCD = 1 << 13,
  NX_SF_DISABLE_SCENE_QUERIES = 1 << 14,
  NX_SF_CLOTH_DRAIN = 1 << 15,
  NX_SF_CLOTH_DISABLE_COLLISION = 1 << 16,
  NX_SF_CLOTH_TWOWAY = 1 << 17,
  NX_SF_SOFTBODY_DRAIN = 1 << 18,
  NX_SF_SOFTBODY_DISABLE_COLLISION = 1 << 19,
  NX_SF_SOFTBODY_TWOWAY = 1 << 20,
};
typedef NxShapeFlag NxTriggerFlag;

enum NxActorFlag {
  NX_AF_DISABLE_COLLISION = 1 << 0,
  NX_AF_DISABLE_RESPONSE = 1 << 1,
  NX_AF_LOCK_COM = 1 << 2,
  NX_AF_FLUID_DISABLE_COLLISION = 1 << 3,
  // Contacts of this actor go through the scene's NxUserContactModify.
  NX_AF_CONTACT_MODIFICATION = 1 << 4,
  NX_AF_FORCE_CONE_FRICTION = 1 << 5,
  NX_AF_USER_ACTOR_PAIR_FILTERING = 1 << 6,
};

enum NxBodyFlag {
  NX_BF_DISABLE_GRAVITY = 1 << 0,
  NX_BF_FROZEN_POS_X = 1 << 1,
  NX_BF_FROZEN_POS_Y = 1 << 2,
  NX_BF_FROZEN_POS_Z = 1 << 3,
  NX_BF_FROZEN_ROT_X = 1 << 4,
  NX_BF_FROZEN_ROT_Y = 1 << 5,
  NX_BF_FROZEN_ROT_Z = 1 << 6,
  NX_BF_FROZEN_POS = NX_BF_FROZEN_POS_X | NX_BF_FROZEN_POS_Y | NX_BF_FROZEN_POS_Z,
  NX_BF_FROZEN_ROT = NX_BF_FROZEN_ROT_X | NX_BF_FROZEN_ROT_Y | NX_BF_FROZEN_ROT_Z,
  NX_BF_FROZEN = NX_BF_FROZEN_POS | NX_BF_FROZEN_ROT,
  NX_BF_KINEMATIC = 1 << 7,
  NX_BF_VISUALIZATION = 1 << 8,
  NX_BF_FILTER_SLEEP_VEL = 1 << 10,
  NX_BF_ENERGY_SLEEP_TEST = 1 << 11,
};

enum NxForceMode {
  NX_FORCE = 0,                   // mass * distance / time^2, over the step
  NX_IMPULSE = 1,                 // mass * distance / time, at once
  NX_VELOCITY_CHANGE = 2,         // distance / time, at once, mass ignored
  NX_SMOOTH_IMPULSE = 3,          // impulse spread over the next step
  NX_SMOOTH_VELOCITY_CHANGE = 4,  // velocity change spread over the next step
  NX_ACCELERATION = 5,            // distance / time^2, mass ignored
};

enum NxTimeStepMethod {
  NX_TIMESTEP_FIXED = 0,
  NX_TIMESTEP_VARIABLE = 1,
  NX_TIMESTEP_INHERIT = 2,
  NX_NUM_TIMESTEP_METHODS,
};

enum NxSimulationStatus {
  NX_RIGID_BODY_FINISHED = 1 << 0,
  NX_ALL_FINISHED = NX_RIGID_BODY_FINISHED,
  NX_PRIMARY_FINISHED = 1 << 1,
};

enum NxSimulationType {
  NX_SIMULATION_SW = 0,
  NX_SIMULATION_HW = 1,
};

enum NxCombineMode {
  NX_CM_AVERAGE = 0,
  NX_CM_MIN = 1,
  NX_CM_MULTIPLY = 2,
  NX_CM_MAX = 3,
};

enum NxMaterialFlag {
  NX_MF_ANISOTROPIC = 1 << 0,
  NX_MF_DISABLE_FRICTION = 1 << 4,
  NX_MF_DISABLE_STRONG_FRICTION = 1 << 5,
};

// Actor-group pair and actor pair flags. The layer reports start touch,
// end touch and touch (each with the pair's forces); impact, roll, slide
// and the force-threshold bits are accepted and never reported.
enum NxContactPairFlag {
  NX_IGNORE_PAIR = 1 << 0,
  NX_NOTIFY_ON_START_TOUCH = 1 << 1,
  NX_NOTIFY_ON_END_TOUCH = 1 << 2,
  NX_NOTIFY_ON_TOUCH = 1 << 3,
  NX_NOTIFY_ON_IMPACT = 1 << 4,
  NX_NOTIFY_ON_ROLL = 1 << 5,
  NX_NOTIFY_ON_SLIDE = 1 << 6,
  NX_NOTIFY_FORCES = 1 << 7,
  NX_NOTIFY_ON_START_TOUCH_FORCE_THRESHOLD = 1 << 8,
  NX_NOTIFY_ON_END_TOUCH_FORCE_THRESHOLD = 1 << 9,
  NX_NOTIFY_ON_TOUCH_FORCE_THRESHOLD = 1 << 10,
  NX_NOTIFY_CONTACT_MODIFICATION = 1 << 16,
  NX_NOTIFY_ALL = NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH | NX_NOTIFY_ON_TOUCH | NX_NOTIFY_ON_IMPACT |
                  NX_NOTIFY_ON_ROLL | NX_NOTIFY_ON_SLIDE,
};

// Scene descriptor flags. The layer steps on the calling thread whatever
// is set here (see physx.h, "Threads").
enum NxSceneFlags {
  NX_SF_DISABLE_SSE = 1 << 0,
  NX_SF_DISABLE_COLLISIONS = 1 << 1,
  NX_SF_SIMULATE_SEPARATE_THREAD = 1 << 2,
  NX_SF_ENABLE_MULTITHREAD = 1 << 3,
  NX_SF_ENABLE_ACTIVETRANSFORMS = 1 << 4,
  NX_SF_RESTRICTED_SCENE = 1 << 5,
  NX_SF_DISABLE_SCENE_MUTEX = 1 << 6,
  NX_SF_FORCE_CONE_FRICTION = 1 << 7,
  NX_SF_SEQUENTIAL_PRIMARY = 1 << 8,
  NX_SF_FLUID_PERFORMANCE_HINT = 1 << 9,
};

enum NxPruningStructure {
  NX_PRUNING_NONE = 0,
  NX_PRUNING_OCTREE = 1,
  NX_PRUNING_QUADTREE = 2,
  NX_PRUNING_DYNAMIC_AABB_TREE = 3,
  NX_PRUNING_STATIC_AABB_TREE = 4,
};

enum NxBroadPhaseType {
  NX_BP_TYPE_SAP_SINGLE = 0,
  NX_BP_TYPE_SAP_MULTI = 1,
};

// Fields a raycast fills (hint flags; the layer always fills all of them).
enum NxRaycastBit {
  NX_RAYCAST_SHAPE = 1 << 0,
  NX_RAYCAST_IMPACT = 1 << 1,
  NX_RAYCAST_NORMAL = 1 << 2,
  NX_RAYCAST_FACE_INDEX = 1 << 3,
  NX_RAYCAST_DISTANCE = 1 << 4,
  NX_RAYCAST_UV = 1 << 5,
  NX_RAYCAST_FACE_NORMAL = 1 << 6,
  NX_RAYCAST_MATERIAL = 1 << 7,
};

// Group-mask filtering (NxScene::setFilterOps): a pair is kept when
// ((mask0 op0 constant0) op2 (mask1 op1 constant1)) is non-zero equals the
// filter bool. Only used when a query or shape carries a groups mask.
enum NxFilterOp {
  NX_FILTEROP_AND = 0,
  NX_FILTEROP_OR = 1,
  NX_FILTEROP_XOR = 2,
  NX_FILTEROP_NAND = 3,
  NX_FILTEROP_NOR = 4,
  NX_FILTEROP_NXOR = 5,
  NX_FILTEROP_SWAP_AND = 6,
};

enum NxMeshFlags {
  NX_MF_FLIPNORMALS = 1 << 0,
  NX_MF_16_BIT_INDICES = 1 << 1,
  NX_MF_HARDWARE_MESH = 1 << 2,
};

enum NxConvexFlags {
  NX_CF_FLIPNORMALS = 1 << 0,
  NX_CF_16_BIT_INDICES = 1 << 1,
  NX_CF_COMPUTE_CONVEX = 1 << 2,
  NX_CF_INFLATE_CONVEX = 1 << 3,
  NX_CF_USE_LEGACY_COOKER = 1 << 4,
  NX_CF_USE_UNCOMPRESSED_NORMALS = 1 << 5,
};

enum NxMeshShapeFlag {
  NX_MESH_SMOOTH_SPHERE_COLLISIONS = 1 << 0,
  NX_MESH_DOUBLE_SIDED = 1 << 1,
};

enum NxMeshPagingMode {
  NX_MESH_PAGING_MANUAL = 0,
  NX_MESH_PAGING_FALLBACK = 1,
  NX_MESH_PAGING_AUTO = 2,
};

enum NxInternalArray {
  NX_ARRAY_TRIANGLES = 0,
  NX_ARRAY_VERTICES = 1,
  NX_ARRAY_NORMALS = 2,
  NX_ARRAY_HULL_VERTICES = 3,
  NX_ARRAY_HULL_POLYGONS = 4,
  NX_ARRAY_TRIANGLES_REMAP = 5,
};

enum NxInternalFormat {
  NX_FORMAT_NODATA = 0,
  NX_FORMAT_FLOAT = 1,
  NX_FORMAT_BYTE = 2,
  NX_FORMAT_SHORT = 3,
  NX_FORMAT_INT = 4,
};

enum NxHeightFieldAxis {
  NX_X = 0,
  NX_Y = 1,
  NX_Z = 2,
  NX_NOT_HEIGHTFIELD = 0xff,
};

enum NxCapsuleShapeFlag {
  NX_SWEPT_SHAPE = 1 << 0,
};

// Joints.
enum NxJointType {
  NX_JOINT_PRISMATIC = 0,
  NX_JOINT_REVOLUTE = 1,
  NX_JOINT_CYLINDRICAL = 2,
  NX_JOINT_SPHERICAL = 3,
  NX_JOINT_POINT_ON_LINE = 4,
  NX_JOINT_POINT_IN_PLANE = 5,
  NX_JOINT_DISTANCE = 6,
  NX_JOINT_PULLEY = 7,
  NX_JOINT_FIXED = 8,
  NX_JOINT_D6 = 9,
  NX_JOINT_COUNT,
};

enum NxJointState {
  NX_JS_UNBOUND = 0,
  NX_JS_SIMULATING = 1,
  NX_JS_BROKEN = 2,
};

enum NxJointFlag {
  NX_JF_COLLISION_ENABLED = 1 << 0,
  NX_JF_VISUALIZATION = 1 << 1,
};

enum NxJointProjectionMode {
  NX_JPM_NONE = 0,
  NX_JPM_POINT_MINDIST = 1,
  NX_JPM_LINEAR_MINDIST = 2,
};

enum NxSphericalJointFlag {
  NX_SJF_TWIST_LIMIT_ENABLED = 1 << 0,
  NX_SJF_SWING_LIMIT_ENABLED = 1 << 1,
  NX_SJF_TWIST_SPRING_ENABLED = 1 << 2,
  NX_SJF_SWING_SPRING_ENABLED = 1 << 3,
  NX_SJF_JOINT_SPRING_ENABLED = 1 << 4,
  NX_SJF_PERPENDICULAR_DIR_CONSTRAINTS = 1 << 5,
};

enum NxRevoluteJointFlag {
  NX_RJF_LIMIT_ENABLED = 1 << 0,
  NX_RJF_MOTOR_ENABLED = 1 << 1,
  NX_RJF_SPRING_ENABLED = 1 << 2,
};

enum NxD6JointMotion {
  NX_D6JOINT_MOTION_LOCKED = 0,
  NX_D6JOINT_MOTION_LIMITED = 1,
  NX_D6JOINT_MOTION_FREE = 2,
};

enum NxD6JointDriveType {
  NX_D6JOINT_DRIVE_POSITION = 1 << 0,
  NX_D6JOINT_DRIVE_VELOCITY = 1 << 1,
};

enum NxD6JointFlag {
  NX_D6JOINT_SLERP_DRIVE = 1 << 0,
  NX_D6JOINT_GEAR_ENABLED = 1 << 1,
};

// NxUserContactModify change flags: which fields of NxContactCallbackData
// the callback changed.
enum NxContactConfigChangeFlags {
  NX_CCC_MININPULSE = 1 << 0,
  NX_CCC_MAXIMPULSE = 1 << 1,
  NX_CCC_ERROR = 1 << 2,
  NX_CCC_TARGET = 1 << 3,
  NX_CCC_LOCALPOSITION0 = 1 << 4,
  NX_CCC_LOCALPOSITION1 = 1 << 5,
  NX_CCC_LOCALORIENTATION0 = 1 << 6,
  NX_CCC_LOCALORIENTATION1 = 1 << 7,
  NX_CCC_STATICFRICTION0 = 1 << 8,
  NX_CCC_STATICFRICTION1 = 1 << 9,
  NX_CCC_DYNAMICFRICTION0 = 1 << 10,
  NX_CCC_DYNAMICFRICTION1 = 1 << 11,
  NX_CCC_RESTITUTION = 1 << 12,
  NX_CCC_FORCE32 = 1 << 31,
};
