// The physics world: the one SDK, the scene "Main_Scene", the collision-group
// matrix, the report objects with their 24 x 24 handler tables, the body
// lists, the level-volume actors and the per-step counters. The game object
// holds the only instance; everything else reaches it through game()->physics.
//
// Engine lengths are centimetres, physics lengths metres (x0.01 in, x100 out).
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "physics/PhysicsWorld.h"
#include "physics/level/LevelObjectBreaking.h"
#include "physics/PhysicsReports.h"
#include "physics/PhysXSdkUtils.h"
#include "core/PhysicsSwitch.h"
#include "platform/physx/physx_controller.h"

class GameDynamicBody;
struct StagedPhysicsFiles;
class LevelPhysics;
class Rope;

// Actor groups (indices of both handler tables).
constexpr int kActorGroupCount = 24;
enum ActorGroup : uint16_t {
  kActorGroupTerrain = 1,
  kActorGroupGameBody = 2,
  kActorGroupRagdoll = 3,
  kActorGroupMapModel = 7,
  kActorGroupTriggerVolume = 9,
  kActorGroupVolumeBody19 = 11,
  kActorGroupController = 12,
  kActorGroupWater = 13,
  kActorGroupLadder = 16,
  kActorGroupGravity = 17,
  kActorGroupDamage = 18,
  kActorGroupVolumeBody4 = 19,
  kActorGroupVolumeBody21 = 21,
  kActorGroupVolumeBody23 = 22,
};

// Shape collision groups used by the world itself.
constexpr int kCollisionGroupCount = 32;
constexpr uint16_t kCollisionGroupTriggerVolume = 18;

// Contact handler: (contact pair, event bits). Trigger handler: (trigger
// shape, other shape, status bits). A null entry means no handler.
using ContactHandler = void (*)(NxContactPair& pair, NxU32 events);
using TriggerHandler = void (*)(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status);

// A queued set of debris parts turned into bodies a few per step.
struct PendingDebrisSet {
  std::vector<DebrisPartRecord> parts;
  int32_t quota = 0;  // bodies made from this set per step
  // Takes up to `quota` parts from the end of the list and makes a body of
  // each; the number of parts taken (failed ones count too).
  int Spawn();
};

// A mesh attached to a body shape by the script function "MeshAttachToActorShape".
struct AttachedMesh {
  int32_t bodyObject = 0;
  int32_t meshObject = 0;
  int32_t shapeIndex = 0;
  float vectors[3][3] = {};
};

// The controller manager's memory: plain malloc, realloc and free.
class ControllerManagerAllocator : public NxUserAllocator {
 public:
  void* mallocDEBUG(size_t size, const char* fileName, int line) override;
  void* malloc(size_t size) override;
  void* realloc(void* memory, size_t size) override;
  void free(void* memory) override;
};

// The character-controller manager with its allocator, made when the world
// is constructed and released when it is destroyed.
class CharacterControllerManager {
 public:
  CharacterControllerManager();
  ~CharacterControllerManager();
  CharacterControllerManager(const CharacterControllerManager&) = delete;
  CharacterControllerManager& operator=(const CharacterControllerManager&) = delete;
  NxControllerManager* manager() const { return m_manager; }

 private:
  ControllerManagerAllocator* m_allocator = nullptr;
  NxControllerManager* m_manager = nullptr;
};

// A CCD skeleton made for a body's first shape: the skeleton and the kind and
// size of the shape it was made for. Kinds: 34 sphere, 32 box, 35 capsule.
struct CcdSkeletonRecord {
  NxCCDSkeleton* skeleton = nullptr;
  int32_t shapeKind = 0;
  float boxDimensions[3] = {};
  float radius = 0;
  float height = 0;
};

// The skeletons of level-object bodies. A body releases the skeleton of its
// own first shape when it is destroyed, so the list only drops its records:
// every skeleton is released exactly once.
class CcdSkeletonList {
 public:
  // Makes a skeleton for the first shape of a dynamic actor (sphere, box or
  // capsule, scaled by `scale`, `segments` around); false when none was made.
  bool Add(NxActor* actor, float scale, int segments);
  void Clear();
  const std::vector<CcdSkeletonRecord>& records() const { return m_records; }

 private:
  std::vector<CcdSkeletonRecord> m_records;
};

class Physics {
 public:
  Physics();
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // Construction steps; createScene creates the SDK first.
  void createPhysicsSDK();
  void createScene();
  // The scene materials 0..63 take the values of the surface materials 0..63.
  void createMaterials();
  // Ordered teardown of the level content, the scene and the SDK.
  void releaseScene();
  void releaseLevelDynBodies();
  void releaseGameDynBodies();
  void releaseRopes();
  void addAttachedMesh(const AttachedMesh& mesh);

  // The level's static terrain collision into m_levelPhysic (defined with
  // the terrain).
  void buildLevelPhysics(const char* name);

  // The physics step of the game worker: start one fixed step, then fetch it
  // (the reports run inside fetchResults, on the fetching thread).
  void startSimulation(float step);
  bool fetchResults();
  void updateControllers();

  // Per-step work outside the simulation: pending breaks, level-object
  // motion, debris bodies, the frame counter.
  void update(float step);
  // Rolls the raycast and character-move counters over (shown with "aidebug").
  void updateCounters(float step);

  // Body registry.
  GameDynamicBody* findGameDynBody(const NxActor* actor) const;
  GameDynamicBody* FindBodyOfRow(uint32_t row) const;
  GameDynamicBody* FindBodyOfWorldItem(int32_t item) const;
  bool releaseGameDynBodyOf(const NxActor* actor);
  bool RemoveFromBodyList(GameDynamicBody* body);
  bool RemoveFromCrackPieceList(GameDynamicBody* body);
  // Joints of the scene with the actor at either end.
  int32_t CountActorJoints(const NxActor* actor) const;
  // Joint kinds 0 (fixed), 1 (spherical), 2 (revolute); null otherwise.
  NxJoint* CreateJoint(int kind, const NxJointDesc* desc);

  // Level start: the level-object bodies of the level.
  void CreateLevelObjectBodies();
  // The body of level object `row` as the level start makes it (a simulated
  // object whose model kind has a body); null when it gets none.
  GameDynamicBody* CreateLevelObjectBody(uint32_t row);
  // Tells every character controller that the scene's bodies changed.
  void ReportSceneChanged();
  // Joints for the link slots 0 to 15 of every level object with a body
  // (physics/level/LevelObjectJoints.cpp).
  // With onlyMissing, only the links whose two bodies have no joint yet:
  // after a saved game's scene file, which keeps no joint to a body it does
  // not hold (a level object rebuilt as a static body).
  bool createNakModelJoints(bool onlyMissing = false);

  // Saved games (physics/PhysicsSaveArchive.cpp): the ".phsave" archive on
  // `out` (the listed level-object and tool-item bodies, a header per body,
  // the attached meshes) and the scene file beside it. False, with a log
  // line, when a file cannot be written.
  bool save(std::ostream& out, const char* sceneFileName);
  // Reads both back in place of the current bodies. A corrupt or truncated
  // archive or an unreadable scene file is refused with a log line before
  // anything in the world changes (false).
  bool load(std::istream& in, const char* sceneFileName);
  // The two halves of load: both files read and checked without touching any
  // world (null, with a log line naming `source` when given, when refused),
  // then put in place of this world's bodies.
  static std::shared_ptr<StagedPhysicsFiles> readSaved(std::istream& in, const char* sceneFileName,
                                                       const std::string& source = std::string());
  bool installSaved(StagedPhysicsFiles& staged);
  // After a load: the trigger colliders of every listed body again.
  void postLoadUpdateGameDynBodies();

  NxPhysicsSDK* sdk() const { return m_physSDK; }
  NxScene* scene() const { return m_scene; }

  // Members, in declaration order.
  std::vector<PendingDebrisSet> m_pendingDebris;
  bool m_traceContacts = false;
  LevelPhysics* m_levelPhysic = nullptr;
  CharacterControllerManager m_controllerManager;
  ContactReport m_contactReport;
  ContactHandler m_contactHandlers[kActorGroupCount][kActorGroupCount] = {};
  ContactModify m_contactModify;
  ErrorStream m_errorStream;
  TriggerReport m_triggerReport;
  TriggerHandler m_triggerHandlers[kActorGroupCount][kActorGroupCount] = {};
  bool m_simulationArmed = true;
  std::atomic<bool> m_active{true};
  bool m_hardwareSwitch = true;
  bool m_simulating = false;
  NxPhysicsSDK* m_physSDK = nullptr;
  NxScene* m_scene = nullptr;
  bool m_useCompartments = false;
  float m_gravity[3] = {0.0f, -9.81f, 0.0f};
  uint32_t m_compartments[3] = {0, 0, 0};
  uint16_t m_materialIndices[64] = {};
  std::vector<GameDynamicBody*> m_gameDynBodies;
  std::vector<GameDynamicBody*> m_levelDynBodies;
  std::vector<Rope*> m_ropes;
  std::vector<NxActor*> m_waterTriggers;
  std::vector<NxActor*> m_ladderTriggers;
  std::vector<NxActor*> m_gravityTriggers;
  std::vector<NxActor*> m_damageTriggers;
  bool m_visualize = false;
  NxCCDSkeleton* m_ccdSkeletons[2] = {nullptr, nullptr};
  std::vector<AttachedMesh> m_attachedMeshes;
  CcdSkeletonList* m_bodyCcdSkeletons = nullptr;
  std::atomic<bool> m_raycastsDisabled{false};
  // Diagnostic counters, raised by whichever thread casts or moves.
  std::atomic<uint32_t> m_raycastClosestCount{0}, m_raycastAnyCount{0};
  uint32_t m_lastRaycastClosestCount = 0, m_lastRaycastAnyCount = 0;
  std::atomic<uint32_t> m_charMoveCount{0};
  uint32_t m_lastCharMoveCount = 0;
  std::vector<NxActor*> m_volumeBodies;
  // Index written into the names of level-object actors whose hardware byte
  // is set.
  int32_t m_hardwareIndex = 0;
};

// Level start: static trigger actors of the active kind-17 level volumes
// (answers the number of such volumes) and the static actors of the placed
// map models that collide.
int32_t CreateTriggerVolumeActors();
void CreateMapModelStaticActors();
// The level's physics, built by the level-start step while the physics
// switch is on: terrain, trigger volumes, map-model actors, level-object bodies.
void BuildLevelPhysicsActors();

// The level-object physics rows, one per level object of the count at the
// world's construction (allocated by the constructor, freed by the destructor).
struct NakModelPhysics {
  NxActor* actor = nullptr;
  uint8_t jointed = 0;
  float rotation[3] = {};
};
extern std::vector<NakModelPhysics> GameBodies;

// The frame counter of the running level: the level loader zeroes it, the
// physics update counts it.
extern std::atomic<uint32_t> LevelFrameCounter;

// The console command "nx_stats" and the script function "printNxStats".
float PrintPhysicsStatistics(const char* name, const std::string& argument);

// The SDK parameters the game creates its SDK with (also the start-up probe).
NxPhysicsSDKDesc PhysicsSdkDesc();
