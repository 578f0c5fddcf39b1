// The physics world: construction of the SDK and the scene with its
// collision matrix, materials, pair notifications and fixed trigger
// handlers, and the ordered teardown.
#include "physics/Physics.h"

#include <algorithm>
#include <cstdlib>
#include "base/log/LogMgr.h"
#include "physics/GravityVolumeForce.h"
#include "physics/bodies/BodyPoses.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/level/LevelPhysics.h"
#include "physics/PhysicsHooks.h"
#include "physics/scripts/PhysXScripts.h"
#include "physics/ragdolls/Ragdoll.h"
#include "world/SurfaceMaterials.h"
#include "physics/DebugDraw.h"
#include "world/NakModel.h"

// Holds one entry per row of NakModels, sized when the Physics object is constructed and emptied
// when it is destroyed.
std::vector<NakModelPhysics> GameBodies;
std::atomic<uint32_t> LevelFrameCounter{0};

// Returns the pointer by reference so that the owner can set or clear it; until it is set,
// GetPhysics gives null and callers have to check.
Physics*& PhysicsWorldSlot() {
  static Physics* world = nullptr;
  return world;
}

Physics* GetPhysics() { return PhysicsWorldSlot(); }

namespace {

void Log1(const char* text) { LogWrite(1, text, LogSourceName(__FILE__), __LINE__); }

// Shape collision groups that do not collide with each other (symmetric);
// every other pair collides.
struct NoCollision {
  int group;
  std::initializer_list<int> with;
};
// Each pair is listed once, in the row of its lower group number: 1 with 7 stands in row 1 and not
// in row 7. Group 1 lists itself, so the map model shapes placed in it ignore one another, while
// group 29 appears nowhere and collides with every group.
const NoCollision kNoCollision[] = {
    {0, {0, 1, 7, 8, 21, 22, 25, 28}},
    {1, {1, 7, 8, 21, 22, 25, 28}},
    {2, {10, 18, 21, 22, 25, 28}},
    {4, {15, 21, 22, 25, 28}},
    {7, {15, 21, 22, 25, 28}},
    {8, {9, 10, 13, 14, 18, 21, 22, 25, 26, 28}},
    {9, {13, 26}},
    {10, {13, 14, 15, 17, 18, 19, 21, 22, 25, 28}},
    {13, {13, 14, 15, 17, 18, 19, 21, 22, 25, 26, 28}},
    {14, {15, 17, 18, 19, 21, 22, 25, 26, 28}},
    {15, {15, 17, 18, 19, 21, 22, 25, 26, 28}},
    {17, {17, 18, 19, 21, 22, 25, 26, 28}},
    {18, {18, 19, 21, 22, 25, 26, 28}},
    {19, {19, 21, 22, 25, 26, 28}},
    {21, {22, 26}},
    {22, {25, 26, 28}},
    {25, {26}},
    {26, {28}},
};

// Actor-group pairs that report every contact event.
const int kNotifyPairs[][2] = {{2, 1},  {2, 7},  {2, 2},  {2, 12}, {6, 12}, {6, 2},  {6, 1},
                               {6, 7},  {3, 2},  {14, 1}, {12, 2}, {12, 16}, {20, 1}, {20, 7},
                               {20, 8}, {20, 2}, {20, 12}, {2, 17}, {3, 1},  {3, 7}};
constexpr NxU32 kAllContactEvents = 0x7FE;

}  // namespace

// A rope: its attachment joints, the joints between its segments and its
// segment actors. No operation makes one; the world releases what it holds.
class Rope {
 public:
  std::vector<NxJoint*> joints;
  std::vector<NxActor*> segments;

  // Joints go before the actors they connect. With a null scene the pointers are only forgotten,
  // because there is nothing to release them through.
  void Release(NxScene* scene) {
    if (scene) {
      for (NxJoint* j : joints)
        if (j) scene->releaseJoint(*j);
      for (NxActor* a : segments)
        if (a) scene->releaseActor(*a);
    }
    joints.clear();
    segments.clear();
  }
};

// ---- CharacterControllerManager ----

void* ControllerManagerAllocator::mallocDEBUG(size_t size, const char*, int) { return std::malloc(size); }
// Both allocation forms use the C heap, so realloc and free work on a block from either of them.
void* ControllerManagerAllocator::malloc(size_t size) { return std::malloc(size); }
void* ControllerManagerAllocator::realloc(void* memory, size_t size) { return std::realloc(memory, size); }
void ControllerManagerAllocator::free(void* memory) { std::free(memory); }

// The manager is created with the allocator, so m_allocator has to be declared before m_manager in
// the class: members are initialised in declaration order.
CharacterControllerManager::CharacterControllerManager()
    : m_allocator(new ControllerManagerAllocator), m_manager(NxCreateControllerManager(m_allocator)) {}

CharacterControllerManager::~CharacterControllerManager() {
  // The manager returns its memory through the allocator, so it must be released before the
  // allocator is deleted.
  if (m_manager) NxReleaseControllerManager(m_manager);
  m_manager = nullptr;
  delete m_allocator;
  m_allocator = nullptr;
}

// ---- Physics ----

Physics::Physics() : m_contactReport(*this), m_triggerReport(*this) {
  Log1("Creating Physics");
  // The scene comes first because createMaterials does nothing without one. The index table is
  // zeroed in between, so surfaces that get no material keep index 0.
  createScene();
  std::fill(std::begin(m_materialIndices), std::end(m_materialIndices), 0);
  createMaterials();
  m_levelPhysic = new LevelPhysics();
  GameBodies.assign(NakModels.rows.size(), NakModelPhysics());
  m_bodyCcdSkeletons = new CcdSkeletonList();
}

Physics::~Physics() {
  Log1("Destroying Physics");
  // Runs before GameBodies is emptied, so the table still exists while the bodies and ragdolls are
  // being torn down.
  releaseScene();
  Log1("DEL_ARRAY(GameBodies)");
  GameBodies.clear();
  GameBodies.shrink_to_fit();
  GetDebugDraw()->Reset();
  Log1("Destroying Physics End");
}

NxPhysicsSDKDesc PhysicsSdkDesc() {
  NxPhysicsSDKDesc desc;
  desc.hwPageSize = 65536;
  desc.hwPageMax = 256;
  desc.hwConvexMax = 2048;
  desc.cookerThreadMask = 0;
  desc.flags = 0x80000000u;
  desc.gpuHeapSize = 128;
  desc.meshCacheSize = 0xFFFFFFFFu;
  return desc;
}

void Physics::createPhysicsSDK() {
  Log1("Creating PhysX SDK");
  // A repeated call replaces the SDK, and its cooking library is closed with it; createScene opens
  // cooking again afterwards.
  if (m_physSDK) {
    m_physSDK->release();
    NxCloseCooking();
    m_physSDK = nullptr;
  }
  // The SDK keeps using the error stream after this call, so the stream is a member that lives as
  // long as the Physics object.
  m_physSDK = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, &m_errorStream, PhysicsSdkDesc());
  if (!m_physSDK) {
    LogWrite(4, "Don't create PhysX SDK", LogSourceName(__FILE__), __LINE__);
    return;
  }
  m_physSDK->setParameter(NX_TRIGGER_TRIGGER_CALLBACK, 1);
  // Continuous collision detection has to be on here for the CCD skeletons of shapes to have any
  // effect.
  m_physSDK->setParameter(NX_CONTINUOUS_CD, 1);
  m_physSDK->setParameter(NX_CCD_EPSILON, 0.01f);
  // Equals 2.5 millimetres. The collider code reads this parameter back and adds it to box,
  // capsule and sphere sizes, so a new value also changes the shapes built from models.
  m_physSDK->setParameter(NX_SKIN_WIDTH, 0.0025f);
}

void Physics::createScene() {
  createPhysicsSDK();
  if (!m_physSDK) {
    LogWrite(4, "Don't create PhysX SDK", LogSourceName(__FILE__), __LINE__);
    return;
  }
  NxInitCooking(nullptr, &m_errorStream);
  for (uint32_t& c : m_compartments) c = m_useCompartments ? 1 : 0;

  NxSceneDesc desc;
  desc.gravity = NxVec3(m_gravity[0], m_gravity[1], m_gravity[2]);
  desc.userTriggerReport = &m_triggerReport;
  desc.userContactReport = &m_contactReport;
  desc.maxTimestep = 1.0f / 60.0f;
  desc.maxIter = 8;
  desc.timeStepMethod = NX_TIMESTEP_VARIABLE;
  desc.simType = NX_SIMULATION_SW;
  desc.flags = 0x44;
  desc.upAxis = 0;
  desc.subdivisionLevel = 5;
  desc.staticStructure = NX_PRUNING_STATIC_AABB_TREE;
  desc.dynamicStructure = NX_PRUNING_NONE;
  desc.dynamicTreeRebuildRateHint = 100;
  desc.bpType = NX_BP_TYPE_SAP_SINGLE;
  desc.solverBatchSize = 32;
  m_scene = m_physSDK->createScene(desc);
  // On failure m_scene stays null, and the later setup and release steps test for that.
  if (!m_scene) return;
  m_scene->setName("Main_Scene");
  m_scene->setUserContactModify(&m_contactModify);

  // Index 0 is the material every scene starts with. These values hold only until createMaterials
  // gives index 0 the values of surface 0.
  if (NxMaterial* defaultMaterial = m_scene->getMaterialFromIndex(0)) {
    defaultMaterial->setRestitution(0.5f);
    defaultMaterial->setStaticFriction(0.8f);
    defaultMaterial->setDynamicFriction(0.7f);
    defaultMaterial->setRestitutionCombineMode(NX_CM_MULTIPLY);
    defaultMaterial->setFrictionCombineMode(NX_CM_MULTIPLY);
  }

  for (const NoCollision& row : kNoCollision)
    for (int other : row.with)
      m_scene->setGroupCollisionFlag(static_cast<NxCollisionGroup>(row.group),
                                     static_cast<NxCollisionGroup>(other), false);

  // Replaces the variable timing of the descriptor with fixed steps of 1/60 s, at most 8 per call.
  // A frame of 0.05 s runs 3 steps, and one call covers no more than about 0.133 s.
  m_scene->setTiming(1.0f / 60.0f, 8, NX_TIMESTEP_FIXED);

  for (const auto& pair : kNotifyPairs)
    m_scene->setActorGroupPairFlags(static_cast<NxActorGroup>(pair[0]), static_cast<NxActorGroup>(pair[1]),
                                    kAllContactEvents);

  // The gravity pair is entered in both orders, so the handler is found whichever of the two
  // groups comes first.
  m_triggerHandlers[kActorGroupGameBody][kActorGroupGameBody] = PullAttachedBody;
  m_triggerHandlers[kActorGroupGameBody][kActorGroupGravity] = GravityForceHandler;
  m_triggerHandlers[kActorGroupGravity][kActorGroupGameBody] = GravityForceHandler;
}

void Physics::createMaterials() {
  if (!m_scene) return;
  // A new scene already has material 0, so 64 more guarantee that indices 0 to 63 exist. The
  // second loop then fills them by index, which makes a surface number and its material index
  // equal.
  for (int i = 0; i < 64; ++i) {
    NxMaterialDesc desc;
    desc.restitution = 0;
    desc.staticFriction = 0;
    desc.dynamicFriction = 0;
    m_scene->createMaterial(desc);
  }
  for (int i = 0; i < 64; ++i) {
    NxMaterial* m = m_scene->getMaterialFromIndex(static_cast<NxMaterialIndex>(i));
    if (!m) continue;
    const SurfacePhysicsValues v = GetSurfacePhysicsValues(i);
    m->setRestitution(v.restitution);
    m->setStaticFriction(v.staticFriction);
    m->setDynamicFriction(v.dynamicFriction);
    // With multiply on both sides of a contact, the two values are multiplied: 0.5 against 0.8
    // gives 0.4, and a zero on either surface gives zero.
    m->setRestitutionCombineMode(NX_CM_MULTIPLY);
    m->setFrictionCombineMode(NX_CM_MULTIPLY);
    m_materialIndices[i] = static_cast<uint16_t>(i);
  }
}

namespace {
// Deletes every body of a list, walking a copy: a body's destructor takes
// itself out of the list.
void ReleaseBodyList(const char* name, std::vector<GameDynamicBody*>& list) {
  Log1(name);
  const std::vector<GameDynamicBody*> bodies = list;
  for (GameDynamicBody* body : bodies) delete body;
  list.clear();
  Log1((std::string(name) + " end").c_str());
}
}  // namespace

void Physics::releaseLevelDynBodies() { ReleaseBodyList("releaseLevelDynBodies", m_levelDynBodies); }
void Physics::releaseGameDynBodies() { ReleaseBodyList("releaseGameDynBodies", m_gameDynBodies); }

void Physics::releaseRopes() {
  for (Rope*& rope : m_ropes) {
    // The rope has no destructor that releases its SDK objects, so Release must run before the
    // delete, while the scene still exists.
    if (rope) rope->Release(m_scene);
    delete rope;
    rope = nullptr;
  }
  m_ropes.clear();
}

// Takes things down from the users to what they use: level, bodies, ropes, ragdolls and fluid
// first, then materials and skeletons, then the scene, and the SDK last. Pointers are set to null
// on the way, so a repeated call skips what is already gone.
void Physics::releaseScene() {
  Log1("DEL( m_levelPhysic )");
  delete m_levelPhysic;
  m_levelPhysic = nullptr;
  Log1("DEL( m_levelPhysic end )");

  releaseLevelDynBodies();
  releaseGameDynBodies();

  Log1("releaseRopes");
  releaseRopes();
  Log1("releaseRopes end");

  Log1("DelPlayer");
  for (int slot = 0; slot < 256; ++slot) ReleaseRagdollRow(slot);
  Log1("DelPlayer end");

  Log1("releaseKilledCamera");
  // The hook is optional, so an unset one is skipped.
  if (GetPhysicsHooks().releaseKilledCamera) GetPhysicsHooks().releaseKilledCamera();
  Log1("releaseKilledCamera end");

  ReleaseTestFluid();

  Log1("release materials");
  if (m_scene) {
    // Collect first, then release: releasing changes the scene's list.
    std::vector<NxMaterial*> materials;
    const NxU32 count = m_scene->getNbMaterials();
    for (NxU32 i = 0; i < count; ++i)
      if (NxMaterial* m = m_scene->getMaterialFromIndex(static_cast<NxMaterialIndex>(i))) materials.push_back(m);
    for (NxMaterial* m : materials) m_scene->releaseMaterial(*m);
  }

  Log1("release CCD");
  // Skeletons belong to the SDK and not to the scene, so releasing the scene would not free them.
  // The loop works on references in order to clear the stored pointers as well.
  for (NxCCDSkeleton*& skeleton : m_ccdSkeletons) {
    if (skeleton && m_physSDK) m_physSDK->releaseCCDSkeleton(*skeleton);
    skeleton = nullptr;
  }

  Log1("releaseScene");
  // Releasing the scene also destroys whatever actors are left in it, so the pose and attached
  // mesh lists are emptied right afterwards.
  if (m_scene && m_physSDK) m_physSDK->releaseScene(*m_scene);
  m_scene = nullptr;
  ClearBoneShapePoses();
  m_attachedMeshes.clear();
  if (m_bodyCcdSkeletons) {
    // Happens while the SDK still exists, since CCD skeletons can only be released through it.
    m_bodyCcdSkeletons->Clear();
    delete m_bodyCcdSkeletons;
    m_bodyCcdSkeletons = nullptr;
  }

  if (m_physSDK) {
    Log1("m_physSDK->release");
    m_physSDK->release();
    Log1("m_physSDK->release end");
    m_physSDK = nullptr;
    Log1("NxCloseCooking");
    // Cooking is closed after the SDK is released, in the same order as in createPhysicsSDK.
    NxCloseCooking();
    Log1("NxCloseCooking end");
  }
  Log1("releaseScene end");
}

// Entries pile up until releaseScene clears the list; duplicates are not filtered out.
void Physics::addAttachedMesh(const AttachedMesh& mesh) { m_attachedMeshes.push_back(mesh); }
