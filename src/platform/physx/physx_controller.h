// Character controllers of the physics layer: kinematic capsules moved by
// sweeps, sliding along what they hit and stepping up small ledges, with
// hit reports. A controller owns a kinematic actor (actor group and shape
// group as the engine sets them through getActor()), which move() drives so
// that triggers see the controller and bodies are pushed. Capsules only:
// createController refuses box controllers.
#pragma once

#include "platform/physx/physx.h"

class NxController;

enum NxControllerType {
  NX_CONTROLLER_BOX = 0,
  NX_CONTROLLER_CAPSULE = 1,
};

// move() collision flags.
enum NxControllerFlag {
  NXCC_COLLISION_SIDES = 1 << 0,
  NXCC_COLLISION_UP = 1 << 1,
  NXCC_COLLISION_DOWN = 1 << 2,
};

enum NxCCTInteractionFlag {
  NXIF_INTERACTION_INCLUDE = 0,
  NXIF_INTERACTION_EXCLUDE = 1,
  NXIF_INTERACTION_USE_FILTER = 2,
};

enum NxCapsuleClimbingMode {
  CLIMB_EASY = 0,
  CLIMB_CONSTRAINED = 1,
};

enum NxControllerAction {
  NX_ACTION_NONE = 0,
  NX_ACTION_PUSH = 1,
};

struct NxControllerShapeHit {
  NxController* controller = nullptr;
  NxShape* shape = nullptr;
  NxExtendedVec3 worldPos;
  NxVec3 worldNormal;
  NxU32 id = 0;
  NxVec3 dir;
  NxF32 length = 0;
};

struct NxControllersHit {
  NxController* controller = nullptr;
  NxController* other = nullptr;
};

class NxUserControllerHitReport {
 public:
  virtual NxControllerAction onShapeHit(const NxControllerShapeHit& hit) = 0;
  virtual NxControllerAction onControllerHit(const NxControllersHit& hit) = 0;

 protected:
  virtual ~NxUserControllerHitReport() = default;
};

struct NxControllerDesc {
  // Centre of the controller.
  NxExtendedVec3 position;
  NxHeightFieldAxis upDirection = NX_Y;
  // Cosine of the steepest walkable slope; 0: no limit.
  NxF32 slopeLimit = 0.707f;
  NxF32 skinWidth = 0.1f;
  NxF32 stepOffset = 0.5f;
  NxUserControllerHitReport* callback = nullptr;
  NxCCTInteractionFlag interactionFlag = NXIF_INTERACTION_INCLUDE;
  void* userData = nullptr;

  NxControllerType getType() const { return type_; }
  virtual ~NxControllerDesc() = default;
  virtual bool isValid() const;

 protected:
  explicit NxControllerDesc(NxControllerType t) : type_(t) {}

 private:
  NxControllerType type_;
};

struct NxCapsuleControllerDesc : NxControllerDesc {
  NxF32 radius = 0;
  NxF32 height = 0;
  NxCapsuleClimbingMode climbingMode = CLIMB_EASY;
  NxCapsuleControllerDesc() : NxControllerDesc(NX_CONTROLLER_CAPSULE) {}
  bool isValid() const override;
};

class NxController {
 public:
  // Moves by disp against the shapes of activeGroups (bit n = shape group
  // n); writes NxControllerFlag bits into collisionFlags.
  virtual void move(const NxVec3& disp, NxU32 activeGroups, NxF32 minDist, NxU32& collisionFlags,
                    NxF32 sharpness = 1.0f, const NxGroupsMask* groupsMask = nullptr) = 0;
  // Places the controller without collision.
  virtual bool setPosition(const NxExtendedVec3& position) = 0;
  virtual const NxExtendedVec3& getPosition() const = 0;
  virtual const NxExtendedVec3& getFilteredPosition() const = 0;
  virtual const NxExtendedVec3& getDebugPosition() const = 0;
  virtual NxActor* getActor() const = 0;
  virtual void setStepOffset(const float offset) = 0;
  // Off: move() passes through everything.
  virtual void setCollision(bool enabled) = 0;
  virtual void setInteraction(NxCCTInteractionFlag flag) = 0;
  virtual NxCCTInteractionFlag getInteraction() const = 0;
  virtual void reportSceneChanged() = 0;
  virtual NxControllerType getType() = 0;
  virtual void* getUserData() const = 0;

 protected:
  virtual ~NxController() = default;
};

class NxCapsuleController : public NxController {
 public:
  virtual NxF32 getRadius() const = 0;
  virtual bool setRadius(NxF32 radius) = 0;
  virtual NxF32 getHeight() const = 0;
  virtual bool setHeight(NxF32 height) = 0;
  virtual NxCapsuleClimbingMode getClimbingMode() const = 0;
  virtual bool setClimbingMode(NxCapsuleClimbingMode mode) = 0;
};

class NxControllerManager {
 public:
  virtual NxU32 getNbControllers() const = 0;
  virtual NxController* getController(NxU32 index) = 0;
  // Null for an invalid descriptor or a null scene.
  virtual NxController* createController(NxScene* scene, const NxControllerDesc& desc) = 0;
  virtual void releaseController(NxController& controller) = 0;
  virtual void purgeControllers() = 0;
  // Publishes the controllers' positions to their actors.
  virtual void updateControllers() = 0;
  virtual NxUserAllocator& getAllocator() = 0;

 protected:
  virtual ~NxControllerManager() = default;
};

// allocator may be null (the layer's own memory).
NxControllerManager* NxCreateControllerManager(NxUserAllocator* allocator);
void NxReleaseControllerManager(NxControllerManager* manager);
