// Game dynamic bodies: the game-side owner of one physics actor that stands
// for a thing of the world (a level object made physical, a tool item lying
// in the world, a crack piece of a broken level object) and its owner record,
// which is the actor's user data. A body creates its actor from the model's
// colliders, keeps the level object's transform and bounds in step with the
// actor every drawn frame, notices when it has fallen out of the world, and
// releases the actor and everything attached to it when it is destroyed.
// Contacts, impacts and shape attachments are in physics/bodies/BodyContacts.
#pragma once

#include <cfloat>
#include <cstdint>
#include <string>

#include "platform/physx/physx.h"

class GameDynamicBody;
class CheckedBinaryIArchive;
struct NakModel;
namespace boost {
namespace archive {
class binary_oarchive;
}  // namespace archive
}  // namespace boost

// Kinds of GameObject.
enum GameObjectKind : int32_t {
  kBodyLevelObject = 1,
  kBodyToolItem = 2,
  kBodyOwnModelLevelObject = 6,
  kBodyCrackPiece = 7,
};

// The owner record of a body; the user data of its actor.
struct GameObject {
  int32_t kind = 0;
  int32_t objIndex = 0;  // level object row or tool item index; -1 for debris pieces
  int32_t modelIndex = -1;
  uint32_t lastContactEvents = 0;  // event bits of the latest contact report
  int32_t surface = 0;             // surface material of the model
  float scale[3] = {1, 1, 1};
  GameDynamicBody* body = nullptr;
  std::string name;
  bool drawFlag = false;
  int32_t reserved = -1;
  NxMat34 attachPose;              // pose relative to the followed actor's first shape
  NxActor* followActor = nullptr;  // tool items and crack pieces follow it when set
  int32_t followRow = -1;          // the level object whose body an attached tool item follows
};

// World box of a body in engine units (cm).
struct BodyBounds {
  float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

class GameDynamicBody {
 public:
  GameDynamicBody();
  virtual ~GameDynamicBody();
  GameDynamicBody(const GameDynamicBody&) = delete;
  GameDynamicBody& operator=(const GameDynamicBody&) = delete;

  // Makes the actor of level object `row`. hardwareIndex only goes into the
  // actor's name; actorDesc is the caller's reusable descriptor (null: a
  // local one). With primary set the shapes are built from the model's
  // colliders and the actor goes into the row's NakModelPhysics slot. False,
  // with nothing made, for a bad row, a row without a model, failed shapes,
  // an invalid descriptor or no actor; the caller then deletes the body and
  // lists a successful one in the world's body list.
  bool CreateForLevelObject(int32_t row, int32_t hardwareIndex, bool isStatic, NxActorDesc* actorDesc = nullptr,
                            bool kinematic = false, bool primary = true);
  // Takes an actor made elsewhere and points the row's (or world item's)
  // actor slot at it.
  void SetActor(NxActor* actor);
  // Makes the actor of a crack piece of `model` (kind 7, in no list) at
  // position (cm) with the upper 3x3 of rotation, its shapes in shapeGroup.
  // False, with nothing made, for model -1, failed shapes or no actor
  // (physics/level/LevelObjectBreaking.cpp).
  bool CreateCrackPiece(int32_t model, const float scale[3], const float position[3], const float rotation[16],
                        uint16_t shapeGroup, bool ccd);
  // Reads the crack sound, crack script and cracks collision switch from the
  // root element of a cracks file; a missing file or attribute changes nothing.
  void LoadCracksXml(const char* fileName);

  // The body's header in a saved game, after the body list
  // (physics/PhysicsSaveArchive.cpp): whether it has an actor and, when it
  // has, whether loading rebuilds that actor as a static level object, and
  // the object index. Reading answers the static byte (false without an
  // actor), sets forceUpdate and throws on an index that is out of range.
  void WriteSaveHeader(boost::archive::binary_oarchive& archive) const;
  bool ReadSaveHeader(CheckedBinaryIArchive& archive);

  // Once per drawn frame (main thread): follows the actor.
  virtual void Update(float frameTime);
  // True when the body may be deleted: not kept and its life is over.
  virtual bool IsReadyForRemoval() const { return !m_keep && m_life < 0.0f; }
  // True when the body's centre of mass is below the level's lower limit.
  bool checkOut();
  void ComputeBounds(BodyBounds& bounds) const;

  // Contacts, impacts and attachments (physics/bodies/BodyContacts.cpp).
  virtual void onContactNotify(NxActor* otherActor, NxContactPair& pair, NxU32 events);
  void HandleImpact(NxActor* otherActor, NxContactPair& pair, NxU32 events);
  void ReportImpact();
  void ApplyImpactDamage(NxActor* otherActor, float speedSquared);
  bool IsImpactReported() const;
  void SetPush(const float vector[3]);
  bool AttachTriggerColliders();
  void WakeNearbyBodies();

  // Fields, in declaration order.
  bool m_static = false;
  GameObject* m_gameObject = nullptr;  // owned
  NxActor* m_actor = nullptr;
  bool m_keep = true;
  float m_life = 0.0f;
  float m_initialLife = 0.0f;
  bool m_groupSwitchPending = true;
  bool m_hasShapeAttachments = false;
  NxMat34 m_rootPose;
  // Own gravity (physics units), stored by the script function
  // "nxActorSetGravity"; the simulation does not apply it.
  float m_gravity[3] = {0, 0, 0};
  int32_t m_weightClass = 0;
  std::string m_crackSound;
  std::string m_crackScript;
  bool m_cracksCollide = true;
  BodyBounds m_bounds;
  bool m_canDamage = true;
  bool m_impactsEnabled = true;
  float m_push[3] = {0, 0, 0};
  bool m_forceUpdate = false;
  // Lights that follow the body, in the actor's frame: the row's linked
  // light (slot 0) and its eight light slots (1..8).
  struct FollowingLight {
    bool used = false;
    float localPos[3] = {0, 0, 0};  // cm
    float localDir[3] = {0, 0, 0};
  };
  FollowingLight m_lights[9];
  bool m_followsLights = false;  // some slot of m_lights is used

 private:
  void CaptureFollowingLights(const NakModel& row);
  void MoveFollowingLights(const NakModel& row);
};

// Dominance group of a weight class: light 1, medium 2, heavy 4.
NxDominanceGroup DominanceOfWeightClass(int32_t weightClass);

// The union of the actor's shape boxes: its centre in metres and its size
// (max - min) in centimetres, as tool items use it.
void ComputeActorBounds(NxActor* actor, BodyBounds& bounds);

// Script functions: the can-damage switch of row's body (nothing for a row
// beyond the table or without a body) and the position (cm) of its body's
// first shape, (0, 0, 0) when there is none.
void SetDynamicCanDamage(int32_t row, bool canDamage);
void GetDynamicBodyRootColliderPos(int32_t row, float out[3]);

// The draw pass over the world's body list (main thread, once per drawn
// frame): first deletes the bodies that are ready for removal (so no body is
// deleted while the pass uses it), then updates the rest.
void UpdateGameDynamicBodies(float frameTime);

// The trigger handler of the actor-group pair (2, 2): an attachment trigger
// shape pulls the other body (physics/bodies/BodyContacts.cpp).
void PullAttachedBody(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status);
