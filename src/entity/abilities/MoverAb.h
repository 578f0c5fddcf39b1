// The mover ability (slot 3): moves an entity's body through the physics
// world with a capsule character controller, from a movement source (the
// animation's root motion, or keys for the hero on a ladder, swimming or in
// noclip) plus what the world imposes (gravity, gravity volumes, platforms,
// pushes). The post-update ability (slot 4) copies the controller back into
// the entity and its person. MoverHitReport lets characters push loose bodies
// and each other. Entity positions are centimetres, the controller's metres.
#pragma once

#include <cstdint>

#include "entity/Entity.h"
#include "platform/physx/physx_controller.h"

struct LevelVolumeRecord;

// The vertical jump curve of a mover.
struct Jump {
  float u = 0.0f;
  float t = 0.0f;
  bool running = false;
  bool slowMotionSeen = false;
  void Start(float speed);
  // Height gained over dt under gravity g (0 while not running).
  float Step(float dt, float g, bool slowMotion);
  void Stop() { running = false; }
};

class CMoverAb : public CAbility {
 public:
  // (owner, displacement out in metres, jump request out, direct placement out).
  using Source = bool (*)(CEntity* owner, NxVec3& displacement, bool& jump, bool& direct);

  CMoverAb();
  ~CMoverAb() override;
  void Update() override;
  void Deactivate() override;
  void Activate() override;
  void SetOwner(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;

  void CreateController();
  void ReleaseController();
  // The controller's shapes, last to first, go into the group persons pass
  // through when the owner's "CC_NoCollidablePerson" is set, else into the
  // controllers' group.
  void GroupControllerShapes();
  // Places the controller so that its foot is at the engine position.
  void SetPosition(const D3DXVECTOR3& position);
  void AddPush(const NxVec3& perSecond);
  bool AttachToShape(NxActor* actor, int shape, int object, const NxVec3& localOffset);
  bool AttachToShapeHere(NxActor* actor, int shape, int object);
  void Detach();
  // Ladder trigger: 1 enter, 2 stay, 3 leave.
  void SetLadder(int kind, LevelVolumeRecord* ladder, int index);
  bool IsOnLadder() const { return onLadder && !attached; }
  bool IsSwimming() const { return inWater && !attached; }
  float GetStanceRatio() const;
  NxCapsuleController* GetController() const { return controller; }
  // Pushes a loose body in front of the controller, presses one it stands on.
  void PushActor(NxActor& actor, const NxVec3& hitPoint);
  void PressActor(NxActor& actor, const NxVec3& hitPoint);
  // Riding: a kinematic actor the controller touched; its move since the
  // previous step is carried over to the next move.
  void TouchKinematic(NxActor& actor);
  // A push by another character (metres): taken into this controller's own
  // move when that is still to come in the step, else made by the post-step
  // update (ApplyPendingPush); either way before the physics step.
  void QueuePush(const NxVec3& displacement);
  // Moves the controller by the pushes not yet taken, with the push groups.
  void ApplyPendingPush();

  NxVec3 lastHorizontalMove{0, 0, 0};
  bool waterImpulsePending = false;
  NxVec3 lastDisplacement{0, 0, 0};
  bool suspended = false;
  Source source = nullptr;
  int moveMode = 0;
  bool started = false;
  NxCapsuleController* controller = nullptr;
  int pushCount = 0;
  float centreOffset = 0.0f;
  Jump jump;
  int stanceMode = 1;
  NxVec3 pushVelocity{0, 0, 0};
  float pushTime = 0.0f;
  NxVec3 extraDisplacement{0, 0, 0};
  NxVec3 waterImpulse{0, 0, 0};
  bool platformCarry = false;
  float waterDepth = 0.0f;
  LevelVolumeRecord* waterVolume = nullptr;
  int waterIndex = -1;
  bool onLadder = false;
  LevelVolumeRecord* ladderVolume = nullptr;
  int ladderIndex = -1;
  bool inWater = false;
  bool attached = false;
  NxShape* attachedShape = nullptr;
  int attachedObject = -1, attachedShapeIndex = -1;
  NxVec3 attachedOffset{0, 0, 0};
  bool skip = false;
  NxVec3 controllerCentre{0, 0, 0};
  float capsuleHeight = 0.0f;
  // The kinematic actor ridden and its position when last seen.
  NxActor* ridden = nullptr;
  NxVec3 riddenPosition{0, 0, 0};
  // Pushes by other characters not yet made (metres), with their count.
  NxVec3 pendingPush{0, 0, 0};
  int pendingPushes = 0;

 private:
  NxControllerManager* Manager() const;
};

class CMoverPostUpdateAb : public CAbility {
 public:
  CMoverPostUpdateAb() { name = "CMoverPostUpdateAb"; }
  void Update() override;
  // The point where the character is seen (engine units); zero without a
  // mover or controller.
  D3DXVECTOR3 GetHeadPosition() const;
  void Serialize(EntityArchive& ar) override;
  bool started = false;
};

class MoverHitReport : public NxUserControllerHitReport {
 public:
  NxControllerAction onShapeHit(const NxControllerShapeHit& hit) override;
  NxControllerAction onControllerHit(const NxControllersHit& hit) override;
  ~MoverHitReport() override = default;
};

// Movement sources.
bool MoverRootMotionSource(CEntity* owner, NxVec3& displacement, bool& jump, bool& direct);
bool MoverFreeSource(CEntity* owner, NxVec3& displacement, bool& jump, bool& direct);
bool MoverLadderSource(CEntity* owner, NxVec3& displacement, bool& jump, bool& direct);
bool MoverSwimSource(CEntity* owner, NxVec3& displacement, bool& jump, bool& direct);
bool MoverAttachedSource(CEntity* owner, NxVec3& displacement, bool& jump, bool& direct);
// Move speed of the hero along an axis (0 forward, 1 backward, 2 strafe);
// stores the move mode in the mover.
float GetPlayerMoveSpeed(CEntity* owner, int axis);

// Trigger handlers of the volume actors (controller group 12 with groups
// 13, 16, 17 and 18) and of moving level objects (group 2).
void LadderTriggerHandler(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status);
// The hero in a water volume swims (enter and stay), and stops on leaving.
void WaterTriggerHandler(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status);
void GravityTriggerHandler(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status);
void DamageTriggerHandler(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status);
// An entity on a moving level object's trigger (game bodies, group 2) is
// carried along with it, and killed when the object is lethal.
void PlatformTriggerHandler(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status);

// The entity's mover and controller, or null.
CMoverAb* GetMover(const CEntity* entity);
