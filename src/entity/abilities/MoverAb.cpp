/*
 * Moves persons as PhysX capsule controllers and writes the result back to their entities. In each
 * step CMoverAb::Update takes a displacement from one movement source, adds jump, platform, zone
 * and push terms, and sweeps the capsule. Contacts met in that sweep, and the trigger handlers,
 * leave extra displacement, queued pushes and ladder or water state in the mover for a coming
 * move. CMoverPostUpdateAb belongs after that move: it makes the pushes still waiting and then
 * turns the capsule's centre into the entity's position. One physics unit is 100 engine units,
 * hence the factors 0.01 and 100.
 */
#include "entity/abilities/MoverAb.h"

#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/Behavior.h"
#include "entity/brains/DamageBrain.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "physics/bodies/BodyContacts.h"
#include "physics/GlobalsPhysX.h"
#include "physics/level/LevelVolumes.h"
#include "physics/Physics.h"
#include "core/ConsoleVars.h"
#include "core/Input.h"
#include "base/files/XmlCVar.h"
#include "core/ActionKeys.h"
#include "persons/PersonTable.h"
#include "scene/FixedCamera.h"
#include "world/SceneRecords.h"

namespace {

constexpr uint16_t kControllerShapeGroup = 8;
constexpr uint16_t kUncollidableShapeGroup = 27;
// One bit for each shape group a move collides with: bits 0, 1, 2, 7, 8, 15 and 25 here. The next
// mask lacks bit 8, the controllers' own group, so its user passes through other persons. Bit 27
// is in none of the masks, so controllers in the uncollidable group stop nobody.
constexpr NxU32 kActiveGroups = 0x2008187u;
constexpr NxU32 kActiveGroupsNoPersons = 0x2008087u;
constexpr NxU32 kPushGroups = 0x2000187u;
constexpr int kAnimationBehaviorType = 9;

CRpgAb* Rpg(const CEntity* e) { return e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr; }

// The number of an RPG parameter by key. The keys used here are literals
// and the table is filled once with fixed numbers, so a number found is
// kept by the literal's address, per thread (the movers ask for their
// parameters many times a step).
int ParamNumber(const char* key) {
  // Only keys that were found are stored; an unknown key searches the table again and gives -1.
  // Since the address is the key, a buffer refilled with another text would still get the number
  // of its first text.
  thread_local std::unordered_map<const char*, int> found;
  const auto known = found.find(key);
  if (known != found.end()) return known->second;
  const auto& table = RpgParamTable();
  const auto it = table.find(key);
  if (it == table.end()) return -1;
  found.emplace(key, it->second);
  return it->second;
}

// Null covers a missing entity, an entity without the RPG ability and an unknown key alike, so
// ParamF and ParamB can turn each of these into their default.
const CVar* Param(const CEntity* e, const char* key) {
  CRpgAb* rpg = Rpg(e);
  if (!rpg) return nullptr;
  const int number = ParamNumber(key);
  return number < 0 ? nullptr : &rpg->Param(number);
}
float ParamF(const CEntity* e, const char* key, float fallback = 0.0f) {
  const CVar* v = Param(e, key);
  return v ? v->floatValue : fallback;
}
bool ParamB(const CEntity* e, const char* key) {
  const CVar* v = Param(e, key);
  return v && v->boolValue;
}

bool IsHero(const CEntity* e) { return e && (e->heroFlag || e->IsPlayer()); }

float StepLength() { return GetStepTime()->step; }
bool SlowMotion() { return cv::slowmo != 0; }

bool Finite(const NxVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

NxVec3 Centre(const NxController* c) {
  const NxExtendedVec3& p = c->getPosition();
  return NxVec3(NxF32(p.x), NxF32(p.y), NxF32(p.z));
}

// The group test has to come before the cast: userData holds an entity on controller actors, but a
// volume record on the volumes' trigger actors. CreateController sets both the group and the
// pointer.
CEntity* EntityOfShape(NxShape& shape) {
  NxActor& actor = shape.getActor();
  if (actor.getGroup() != kActorGroupController) return nullptr;
  return static_cast<CEntity*>(actor.userData);
}

// The index is found by comparing addresses, so it is -1 when the row is not an element of
// LevelVolumeRecords. The index can be resolved to a row again later, as SetOwner does.
LevelVolumeRecord* VolumeOfTrigger(NxShape& trigger, int* index) {
  auto* row = static_cast<LevelVolumeRecord*>(trigger.getActor().userData);
  if (index) {
    *index = -1;
    for (size_t i = 0; row && i < LevelVolumeRecords.size(); ++i)
      if (&LevelVolumeRecords[i] == row) *index = int(i);
  }
  return row;
}

MoverHitReport& SharedHitReport() {
  static MoverHitReport fallback;
  return g_MoverHitReport ? static_cast<MoverHitReport&>(*g_MoverHitReport) : fallback;
}

// Moves the controller by the displacement, counted in the physics
// statistics; a non-finite displacement never reaches the physics world.
NxU32 MoveController(NxController* c, const NxVec3& d, NxU32 groups, float minDist) {
  NxU32 flags = 0;
  if (!c || !Finite(d)) return 0;
  c->move(d, groups, minDist, flags, 1.0f);
  if (Physics* p = GetPhysics()) ++p->m_charMoveCount;
  return flags;
}

// Places the controller (no collision), refusing non-finite positions.
void PlaceController(NxController* c, const NxVec3& centre) {
  if (!c || !Finite(centre)) return;
  c->setPosition(NxExtendedVec3(centre.x, centre.y, centre.z));
}

// Rotates an input vector by the camera's yaw and pitch.
NxVec3 TurnByCamera(const NxVec3& v) {
  const float y = LookAngles.cameraYaw, p = LookAngles.cameraPitch;
  const NxVec3 pitched(v.x, std::cos(p) * v.y - std::sin(p) * v.z, std::sin(p) * v.y + std::cos(p) * v.z);
  return NxVec3(std::cos(y) * pitched.x + std::sin(y) * pitched.z, pitched.y,
                -std::sin(y) * pitched.x + std::cos(y) * pitched.z);
}

// Opposite keys cancel out, and two keys at right angles add up without being normalized, so a
// diagonal is faster than a straight line. In water the forward speed serves every direction, as
// the swimming row of the speed table has no other key. cv::speed is a percentage: 100 leaves the
// speed as it is.
NxVec3 KeyInput(CEntity* owner, bool waterMode) {
  NxVec3 v(0, 0, 0);
  const float fwd = GetPlayerMoveSpeed(owner, 0);
  const float back = waterMode ? fwd : GetPlayerMoveSpeed(owner, 1);
  const float strafe = waterMode ? fwd : GetPlayerMoveSpeed(owner, 2);
  if (IsActionKeyDown(0)) v.z += fwd;
  if (IsActionKeyDown(1)) v.z -= back;
  if (IsActionKeyDown(2)) v.x -= strafe;
  if (IsActionKeyDown(3)) v.x += strafe;
  return v * (float(cv::speed) / 100.0f);
}

// Setting direct makes Update place the capsule without collision, even when neither key is held.
void NoclipKeys(NxVec3& d, bool& direct) {
  if (!cv::noclip) return;
  if (KeyboardState[DIK_HOME] & 0x80) d.y += 10.0f;
  if (KeyboardState[DIK_END] & 0x80) d.y -= 10.0f;
  direct = true;
}

// The time of a step (the step clock's length also in slow motion: the
// step clock is not scaled).
float FrameStep() { return StepLength(); }

}  // namespace

CMoverAb* GetMover(const CEntity* entity) { return entity ? entity->Ability<CMoverAb>(kMoverSlot) : nullptr; }

// ---------------------------------------------------------------------------
// Jump
// ---------------------------------------------------------------------------

void Jump::Start(float speed) {
  if (running) return;
  t = 0.0f;
  u = speed;
  running = true;
}

// Returns the height gained in this step, as the difference of the curve t * (u + g * t) at both
// ends. The steps therefore add up to the same height however the time is divided. With u = 5, g =
// -5 and steps of 0.1 the first gives 0.45 and the second 0.8 - 0.45 = 0.35. There is no factor
// one half, so g acts as half an acceleration.
float Jump::Step(float dt, float g, bool slowMotion) {
  // Entering slow motion ends a running jump; leaving it does not.
  if (!slowMotionSeen && slowMotion) running = false;
  slowMotionSeen = slowMotion;
  if (!running) return 0.0f;
  const float t2 = t + dt;
  const float h = t2 * (u + g * t2) - t * (u + g * t);
  t = t2;
  return h;
}

// ---------------------------------------------------------------------------
// CMoverAb
// ---------------------------------------------------------------------------

CMoverAb::CMoverAb() { name = "CMoverAb"; }

CMoverAb::~CMoverAb() { ReleaseController(); }

NxControllerManager* CMoverAb::Manager() const {
  Physics* p = GetPhysics();
  return p ? p->m_controllerManager.manager() : nullptr;
}

// Queued pushes are dropped even when there is no controller, so that they can't move one created
// later.
void CMoverAb::ReleaseController() {
  pendingPush = NxVec3(0, 0, 0);
  pendingPushes = 0;
  if (!controller) return;
  if (NxControllerManager* m = Manager()) m->releaseController(*controller);
  controller = nullptr;
}

void CMoverAb::Deactivate() {
  active = 0;
  ReleaseController();
}

void CMoverAb::Activate() {
  active = 1;
  if (!controller) CreateController();
}

// A hero gets a controller here even while the ability is inactive; another person gets one here
// if it is active, or later through Activate.
void CMoverAb::SetOwner(CEntity* entity) {
  owner = entity;
  if (IsHero(owner) || active) CreateController();
  if (!IsHero(owner) || !controller) return;
  // The volume pointers are looked up again from the indexes; -1 or an index beyond the table
  // gives null.
  const auto row = [](int i) {
    return i >= 0 && size_t(i) < LevelVolumeRecords.size() ? &LevelVolumeRecords[size_t(i)] : nullptr;
  };
  waterVolume = row(waterIndex);
  ladderVolume = row(ladderIndex);
  PlaceController(controller, controllerCentre);
  if (capsuleHeight > 0) controller->setHeight(capsuleHeight);
}

// Does nothing when a controller exists, or when the owner, its RPG ability or the physics scene
// is missing, so it can be called repeatedly. On failure controller stays null, which the other
// methods test for.
void CMoverAb::CreateController() {
  if (controller || !owner || !Rpg(owner)) return;
  Physics* physics = GetPhysics();
  NxControllerManager* manager = Manager();
  if (!physics || !physics->scene() || !manager) return;
  source = IsHero(owner) ? MoverFreeSource : MoverRootMotionSource;
  // Each handler is entered for both orders of the two actor groups, so a lookup finds it
  // whichever group comes first. Later controllers write the same entries again.
  auto pair = [physics](int a, int b, TriggerHandler h) {
    physics->m_triggerHandlers[a][b] = h;
    physics->m_triggerHandlers[b][a] = h;
  };
  if (IsHero(owner)) {
    pair(kActorGroupController, 16, LadderTriggerHandler);
    pair(kActorGroupController, kActorGroupWater, WaterTriggerHandler);
  }
  pair(kActorGroupController, kActorGroupGravity, GravityTriggerHandler);
  pair(kActorGroupController, 18, DamageTriggerHandler);
  pair(kActorGroupController, kActorGroupGameBody, PlatformTriggerHandler);

  const float radius = ParamF(owner, "CC_CapRadius"), height = ParamF(owner, "CC_CapHeight");
  const float skin = ParamF(owner, "CC_SkinWidth");
  const D3DXVECTOR3& at = owner->GetPosition();
  NxCapsuleControllerDesc d;
  // The entity's point is at the feet, the controller's at the capsule's centre. With height 1.0,
  // skin 0.1 and radius 0.3 the centre is 0.5 + 0.1 + 0.3 = 0.9 higher, so an entity at y = 200
  // gives 2.9. The height counts the part between the two round ends only, which is why the radius
  // is added.
  d.position = NxExtendedVec3(at.x * 0.01, at.y * 0.01 + height * 0.5 + skin + radius, at.z * 0.01);
  d.upDirection = NX_Y;
  // PhysX expects the cosine of the steepest walkable angle, and the parameter is in degrees: 45
  // gives about 0.707.
  d.slopeLimit = std::cos(ParamF(owner, "CC_SlopeLimit") * 0.017453292f);
  d.skinWidth = skin;
  d.stepOffset = ParamF(owner, "CC_StepOffset");
  d.callback = &SharedHitReport();
  d.interactionFlag = NXIF_INTERACTION_USE_FILTER;
  d.radius = radius;
  d.height = height;
  d.climbingMode = CLIMB_CONSTRAINED;
  capsuleHeight = height;
  centreOffset = height * 0.5f + skin + radius;
  if (!std::isfinite(d.position.x) || !std::isfinite(d.position.y) || !std::isfinite(d.position.z)) return;
  controller = static_cast<NxCapsuleController*>(manager->createController(physics->scene(), d));
  if (!controller) return;
  controllerCentre = Centre(controller);
  if (ParamB(owner, "CC_NoClipPerson")) controller->setCollision(false);
  NxActor* actor = controller->getActor();
  GroupControllerShapes();
  // The pointer and the group let EntityOfShape and the hit report get from a physics actor back
  // to its person.
  actor->userData = owner;
  actor->setGroup(kActorGroupController);
}

// The group decides whether others collide with this person. What this person itself collides with
// is chosen by the mask in Update, from the same parameter.
void CMoverAb::GroupControllerShapes() {
  NxActor* actor = controller ? controller->getActor() : nullptr;
  if (!actor) return;
  const uint16_t group = ParamB(owner, "CC_NoCollidablePerson") ? kUncollidableShapeGroup : kControllerShapeGroup;
  for (NxU32 i = actor->getNbShapes(); i-- > 0;) actor->getShapes()[i]->setGroup(group);
}

// Puts the capsule's feet at an entity position without a sweep, using the capsule's present
// height and not the parameter. Without an RPG ability the skin width is taken as 0.2.
void CMoverAb::SetPosition(const D3DXVECTOR3& p) {
  if (!controller) return;
  const float skin = Rpg(owner) ? ParamF(owner, "CC_SkinWidth") : 0.2f;
  const NxVec3 centre(p.x * 0.01f, p.y * 0.01f + controller->getHeight() * 0.5f + skin + controller->getRadius(),
                      p.z * 0.01f);
  if (!Finite(centre)) return;
  PlaceController(controller, centre);
  controllerCentre = centre;
  // The entity's own position is written by the post-update, so it is run at once instead of
  // leaving the old position until the next step.
  if (auto* post = owner ? owner->Ability<CMoverPostUpdateAb>(kMoverPostUpdateSlot) : nullptr) post->Update();
}

// Velocities add up while the time starts anew: two pushes of 3 shortly after each other give 6
// per second, lasting half a second from the second one. Update applies and ends them.
void CMoverAb::AddPush(const NxVec3& perSecond) {
  if (!IsHero(owner) || !Finite(perSecond)) return;
  pushVelocity += perSecond;
  pushTime = 0.5f;
}

// localOffset is in the shape's own frame, so the hero follows its turning as well as its motion.
// Nothing changes when the call is refused.
bool CMoverAb::AttachToShape(NxActor* actor, int shape, int object, const NxVec3& localOffset) {
  if (!actor || shape < 0 || NxU32(shape) >= actor->getNbShapes() || !IsHero(owner)) return false;
  attached = true;
  attachedShape = actor->getShapes()[shape];
  attachedShapeIndex = shape;
  attachedObject = object;
  attachedOffset = localOffset;
  return true;
}

bool CMoverAb::AttachToShapeHere(NxActor* actor, int shape, int object) {
  if (!actor || shape < 0 || NxU32(shape) >= actor->getNbShapes() || !IsHero(owner) || !controller) return false;
  const NxMat34 pose = actor->getShapes()[shape]->getGlobalPose();
  NxVec3 local;
  // The transposed rotation is the inverse one, so this takes the centre into the shape's frame.
  // MoverAttachedSource does the reverse, and the hero stays where he is at the moment of
  // attaching.
  pose.M.multiplyByTranspose(Centre(controller) - pose.t, local);
  return AttachToShape(actor, shape, object, local);
}

void CMoverAb::Detach() {
  attached = false;
  attachedShape = nullptr;
  attachedObject = attachedShapeIndex = -1;
  attachedOffset = NxVec3(0, 0, 0);
}

// Kind 1 is entering, 2 staying and 3 leaving. Staying renews the volume but does not set
// onLadder, so climbing begins with an enter event.
void CMoverAb::SetLadder(int kind, LevelVolumeRecord* ladder, int index) {
  switch (kind) {
    case 1:
      onLadder = true;
      ladderVolume = ladder;
      ladderIndex = index;
      cv::disablehero = 1;
      // Update adds the jump's height on ladders too, so a running jump would carry on along the
      // ladder.
      jump.Stop();
      break;
    case 2:
      ladderVolume = ladder;
      ladderIndex = index;
      cv::disablehero = 1;
      break;
    case 3:
      onLadder = false;
      ladderIndex = -1;
      cv::disablehero = 0;
      break;
    default: break;
  }
}

// Stance modes 0 and 1 give fixed answers; otherwise it is the present height over the standing
// height. A capsule of 0.6 with a parameter of 1.5 gives 0.4, which GetPlayerMoveSpeed takes as
// crouching because it is below 0.5. A height parameter of zero gives 0 and avoids the division.
float CMoverAb::GetStanceRatio() const {
  if (!controller) return 0.0f;
  if (stanceMode == 1) return 1.0f;
  if (stanceMode == 0) return 0.0f;
  const float h = ParamF(owner, "CC_CapHeight");
  return h != 0.0f ? controller->getHeight() / h : 0.0f;
}

void CMoverAb::PushActor(NxActor& actor, const NxVec3& hitPoint) {
  if (!controller) return;
  NxVec3 d = hitPoint - Centre(controller);
  // The push is kept level. A hit straight above or below the centre has no level direction left
  // and could not be normalized, so it pushes nothing.
  d.y = 0;
  if (d.magnitude() <= 0) return;
  d.normalize();
  actor.addForce(d * ParamF(owner, "PH_PushForce"), NX_FORCE, true);
}

// The weight acts at the point of contact, not at the centre of mass, so a body stood on near its
// edge can tip.
void CMoverAb::PressActor(NxActor& actor, const NxVec3& hitPoint) {
  actor.addForceAtPos(NxVec3(0, -ParamF(owner, "PH_PressForce"), 0), hitPoint, NX_FORCE, true);
}

// The first touch only notes where the body is; later touches add how far it has moved since. A
// platform going from 2.00 to 2.05 adds 0.05, and a second contact in the same sweep adds nothing
// because the position is already noted.
void CMoverAb::TouchKinematic(NxActor& actor) {
  const NxVec3 now = actor.getGlobalPosition();
  if (ridden == &actor) {
    const NxVec3 moved = now - riddenPosition;
    if (Finite(moved)) extraDisplacement += moved;
  }
  ridden = &actor;
  riddenPosition = now;
}

void CMoverAb::QueuePush(const NxVec3& displacement) {
  // The pushes are summed, so a single non-finite one would spoil the others.
  if (!Finite(displacement)) return;
  pendingPush += displacement;
  ++pendingPushes;
}

void CMoverAb::ApplyPendingPush() {
  if (!pendingPushes) return;
  // The queue is emptied before the move, so that a push queued during the sweep is kept and not
  // wiped afterwards.
  const NxVec3 push = pendingPush;
  pendingPush = NxVec3(0, 0, 0);
  pendingPushes = 0;
  if (!controller) return;
  // Counted in the statistics when queued.
  NxU32 flags = 0;
  controller->move(push, kPushGroups, 0.001f, flags, 1.0f);
}

void CMoverAb::Update() {
  if (suspended) return;
  if (!started) {
    // The first active call only sets the flag; movement begins with the next one.
    started = active != 0;
    return;
  }
  // onControllerHit counts in this field and allows two pushes for each step of the mover.
  pushCount = 0;
  if (!active || !controller || !Rpg(owner) || skip) return;
  // Far from the player, nothing moves (not even under gravity).
  EntityList* list = owner->GetList();
  if (CEntity* player = list ? list->GetPlayer() : nullptr) {
    const D3DXVECTOR3 d = player->GetPosition() - owner->GetPosition();
    if (D3DXVec3Length(&d) > cv::aidistance * 100.0f) return;
  }
  NxVec3 disp(0, 0, 0);
  bool wantJump = false, direct = false, moved = false;
  // The order is a ranking: being attached wins over a ladder, a ladder over water, and water over
  // the ordinary source.
  if (attached) {
    moved = MoverAttachedSource(owner, disp, wantJump, direct);
  } else if (onLadder) {
    moved = MoverLadderSource(owner, disp, wantJump, direct);
  } else if (inWater) {
    moved = MoverSwimSource(owner, disp, wantJump, direct);
  } else if (source) {
    moved = source(owner, disp, wantJump, direct);
    if (IsHero(owner) && disp.x * disp.x + disp.z * disp.z < 1.1920929e-7f) moveMode = 0;
  }
  if (!moved || !Finite(disp)) return;
  // The swim source sets waterImpulsePending whenever it runs, so no jump starts in a step spent
  // swimming.
  if (wantJump && !waterImpulsePending)
    jump.Start(ParamF(owner, SlowMotion() ? "PL_JumpVelocitySlowMode" : "PL_JumpVelocity"));
  if (waterImpulsePending) {
    disp += waterImpulse * 0.1f;
    waterImpulsePending = false;
    waterImpulse = NxVec3(0, 0, 0);
  }
  // Collision is bypassed, and the step ends before jump, push and platform terms are used.
  if (ParamB(owner, "CC_NoClipPerson") || direct) {
    PlaceController(controller, Centre(controller) + disp);
    controllerCentre = Centre(controller);
    return;
  }
  const NxU32 groups = ParamB(owner, "CC_NoCollidablePerson") ? kActiveGroupsNoPersons : kActiveGroups;
  const float dt = FrameStep();
  const float g = ParamF(owner, SlowMotion() ? "PL_JumpGravitySlowMode" : "PL_JumpGravity");
  if (platformCarry) {
    disp = extraDisplacement + NxVec3(0, jump.Step(dt, g, SlowMotion()), 0);
    disp.y += jump.Step(dt, g, SlowMotion());
    platformCarry = false;
  } else {
    disp += NxVec3(0, jump.Step(dt, g, SlowMotion()), 0) + extraDisplacement;
  }
  // Noted before the pushes are added and before the sweep, because onControllerHit reads it
  // during the sweep to find the sideways direction.
  lastHorizontalMove = NxVec3(disp.x, 0, disp.z);
  if (pushTime > 0.0f) {
    pushTime -= dt;
    disp += pushVelocity * dt;
  } else {
    pushTime = 0.0f;
    pushVelocity = NxVec3(0, 0, 0);
  }
  // In a step of zero length the hero keeps his previous displacement.
  if (!IsHero(owner) || StepLength() > 0.0f) lastDisplacement = disp;
  // This has to come before the sweep: contacts in it call TouchKinematic, which adds the
  // platform's motion for the next step.
  extraDisplacement = NxVec3(0, 0, 0);
  // Pushes by other characters so far this step ride along with the move
  // (the push groups are the active groups but for group 15, which holds
  // no shapes); with persons not collidable they are made on their own.
  if (pendingPushes && groups == kActiveGroups) {
    disp += pendingPush;
    pendingPush = NxVec3(0, 0, 0);
    pendingPushes = 0;
  }
  const NxU32 flags = MoveController(controller, disp, groups, 1e-6f);
  // Landing ends the jump; otherwise its falling part would go on pressing the capsule down.
  if (flags & NXCC_COLLISION_DOWN) jump.Stop();
  // Nothing ridden this step: forget the platform.
  if (!(flags & NXCC_COLLISION_DOWN)) ridden = nullptr;
  controllerCentre = Centre(controller);
}

// ---------------------------------------------------------------------------
// Movement sources
// ---------------------------------------------------------------------------

bool MoverRootMotionSource(CEntity* owner, NxVec3& d, bool&, bool& direct) {
  auto* animation = owner ? owner->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  if (!animation) return false;
  const D3DXVECTOR3 root = animation->TakePendingRootDisplacement();
  d = NxVec3(root.x * 0.01f, root.y * 0.01f, root.z * 0.01f);
  if (auto* behaviors = owner->Ability<CBehaviorAb>(kBehaviorSlot)) {
    CBehavior* running = behaviors->GetRunning();
    // While a locked animation behaviour runs, the animation alone places the person, without
    // collision or gravity.
    if (running && behaviors->locked && running->typeId == kAnimationBehaviorType) direct = true;
  }
  if (!direct && !ParamB(owner, "CC_NoGravity")) {
    // Gravity works as a fall speed, not an acceleration: a y component of -10 with a step of 0.02
    // lowers the person by 0.2 in each step, however long the fall lasts.
    if (Physics* p = GetPhysics()) d += NxVec3(p->m_gravity[0], p->m_gravity[1], p->m_gravity[2]) * StepLength();
  }
  return true;
}

bool MoverFreeSource(CEntity* owner, NxVec3& d, bool& jump, bool& direct) {
  if (!IsHero(owner)) return false;
  // A hero with an animation set walks the player's orders by the root
  // motion of what it plays (outside the free-flying noclip mode).
  if (!cv::noclip && owner->Ability<CAnimationAb>(kAnimationSlot)) return MoverRootMotionSource(owner, d, jump, direct);
  d = NxVec3(0, 0, 0);
  NoclipKeys(d, direct);
  if (cv::slowmo == 1) d = NxVec3(0, 0, 0);
  const float y = LookAngles.cameraYaw;
  d = NxVec3(std::cos(y) * d.x + std::sin(y) * d.z, d.y, -std::sin(y) * d.x + std::cos(y) * d.z);
  const float t = FrameStep();
  d *= t;
  if (!cv::noclip) {
    if (Physics* p = GetPhysics()) d += NxVec3(p->m_gravity[0], p->m_gravity[1], p->m_gravity[2]) * t;
  }
  return true;
}

// The keys are turned by pitch as well as yaw, so looking up and going forward climbs. No gravity
// is added, and the hero hangs still without input.
bool MoverLadderSource(CEntity* owner, NxVec3& d, bool&, bool& direct) {
  CMoverAb* mover = GetMover(owner);
  if (!IsHero(owner) || !mover || !mover->ladderVolume) return false;
  d = TurnByCamera(KeyInput(owner, false)) * FrameStep();
  NoclipKeys(d, direct);
  return true;
}

bool MoverSwimSource(CEntity* owner, NxVec3& d, bool&, bool& direct) {
  CMoverAb* mover = GetMover(owner);
  if (!IsHero(owner) || !mover || !mover->waterVolume) return false;
  mover->waterImpulsePending = true;
  const NxVec3 input = KeyInput(owner, true);
  d = TurnByCamera(input);
  const float s = GetPlayerMoveSpeed(owner, 0), depth = mover->waterDepth;
  // The lift drives the hero towards a depth of 20. Deeper than that it is half the forward speed
  // s upwards; at depth 10 it is (10 - 20) * 0.05 * s * 0.5 = -0.25 s, a slow sinking. Swimming
  // downwards turns the lift off, and above depth 20 the input can't raise him further.
  float lift = depth > 20.0f ? s : (depth - 20.0f) * 0.05f * s;
  lift *= 0.5f;
  if (d.y < 0.0f) lift = 0.0f;
  if (depth < 20.0f && d.y > 0.0f) d.y = 0.0f;
  if (!cv::noclip) d.y += lift;
  d *= FrameStep();
  NoclipKeys(d, direct);
  return true;
}

bool MoverAttachedSource(CEntity* owner, NxVec3& d, bool&, bool& direct) {
  CMoverAb* mover = GetMover(owner);
  if (!IsHero(owner) || !mover || !mover->attachedShape || !mover->controller) return false;
  const NxMat34 pose = mover->attachedShape->getGlobalPose();
  // A displacement is returned, not a position; Update adds it to the same centre and so lands
  // exactly on the attachment point.
  d = pose.M * mover->attachedOffset + pose.t - Centre(mover->controller);
  direct = true;
  return true;
}

// Also records the chosen mode in moveMode, so asking for a speed changes the mover. The mode is
// the row in the table below and the axis its column: 0 forward, 1 back, 2 sideways. Slow motion
// overrides every other mode, and an empty cell gives speed 0.
float GetPlayerMoveSpeed(CEntity* owner, int axis) {
  CMoverAb* mover = GetMover(owner);
  if (!mover) return 0.0f;
  int mode = 2;
  if (mover->IsOnLadder())
    mode = 4;
  else if (mover->IsSwimming())
    mode = 6;
  else if (mover->GetStanceRatio() < 0.5f)
    mode = 1;
  else if (IsActionKeyDown(35))
    mode = 3;
  if (SlowMotion()) mode = 5;
  mover->moveMode = mode;
  static const char* const kKeys[7][3] = {
      {nullptr, nullptr, nullptr},
      {"PL_FwdSpeedCrouch", "PL_BkwSpeedCrouch", "PL_StrafeSpeedCrouch"},
      {"PL_FwdSpeed", "PL_BkwSpeed", "PL_StrafeSpeed"},
      {"PL_FwdSpeedRun", "PL_BkwSpeedRun", "PL_StrafeSpeedRun"},
      {"PL_FwdSpeedLadder", "PL_BkwSpeedLadder", "PL_StrafeSpeedLadder"},
      {"PL_FwdSpeedSlowMode", "PL_BkwSpeedSlowMode", "PL_StrafeSpeedSlowMode"},
      {"PL_WaterSpeed", nullptr, nullptr},
  };
  if (axis < 0 || axis > 2 || !kKeys[mode][axis]) return 0.0f;
  return ParamF(owner, kKeys[mode][axis]);
}

// ---------------------------------------------------------------------------
// CMoverPostUpdateAb
// ---------------------------------------------------------------------------

void CMoverPostUpdateAb::Update() {
  CMoverAb* mover = GetMover(owner);
  if (mover && mover->suspended) return;
  if (!started) {
    started = active != 0;
    return;
  }
  if (!active || !mover || !mover->controller) return;
  // Pushes that came after the mover's own move (or without one).
  mover->ApplyPendingPush();
  const NxExtendedVec3& c = mover->controller->getFilteredPosition();
  const float radius = mover->controller->getRadius(), height = mover->controller->getHeight();
  const float skin = ParamF(owner, "CC_SkinWidth");
  // Reverses the offset used at creation. A centre at y = 2.9 with height 1.0, skin 0.1 and radius
  // 0.3 gives 290 - 90 = 200; a CC_HeightOverSurface of 0.02 raises that to 202.
  const D3DXVECTOR3 p(float(c.x * 100.0),
                      float(c.y * 100.0) - (height * 0.5f + skin + radius) * 100.0f +
                          ParamF(owner, "CC_HeightOverSurface") * 100.0f,
                      float(c.z * 100.0));
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
  owner->SetPosition(p);
  if (PersonRecord* person = owner->GetPersRecord()) {
    person->position[0] = p.x;
    person->position[1] = p.y;
    person->position[2] = p.z;
    person->heading = owner->GetYaw();
  }
}

D3DXVECTOR3 CMoverPostUpdateAb::GetHeadPosition() const {
  CMoverAb* mover = GetMover(owner);
  if (!mover || !mover->controller) return D3DXVECTOR3(0, 0, 0);
  const NxExtendedVec3& c = mover->controller->getFilteredPosition();
  // Half the height reaches the centre of the upper round end, and half the radius goes on into
  // it: 0.5 + 0.15 = 0.65 above the centre for height 1.0 and radius 0.3.
  const double up = mover->controller->getHeight() * 0.5 + mover->controller->getRadius() * 0.5;
  return D3DXVECTOR3(float(c.x * 100.0), float((c.y + up) * 100.0), float(c.z * 100.0));
}

// ---------------------------------------------------------------------------
// Hit report and trigger handlers
// ---------------------------------------------------------------------------

NxControllerAction MoverHitReport::onShapeHit(const NxControllerShapeHit& hit) {
  if (!hit.controller || !hit.shape) return NX_ACTION_NONE;
  auto* entity = static_cast<CEntity*>(hit.controller->getActor()->userData);
  CMoverAb* mover = GetMover(entity);
  if (!mover || !mover->controller) return NX_ACTION_NONE;
  NxActor& actor = hit.shape->getActor();
  if (!actor.isDynamic()) return NX_ACTION_NONE;
  const NxVec3 at(NxF32(hit.worldPos.x), NxF32(hit.worldPos.y), NxF32(hit.worldPos.z));
  // Simulated bodies receive forces: downwards when the contact normal is almost vertical,
  // sideways otherwise. Kinematic bodies ignore forces, so they carry the person instead, provided
  // the face leans less than about 60 degrees from level.
  if (!actor.readBodyFlag(NX_BF_KINEMATIC)) {
    if (hit.worldNormal.y > 0.99f)
      mover->PressActor(actor, at);
    else
      mover->PushActor(actor, at);
  } else if (hit.worldNormal.y > 0.5f) {
    mover->TouchKinematic(actor);
  }
  return NX_ACTION_NONE;
}

NxControllerAction MoverHitReport::onControllerHit(const NxControllersHit& hit) {
  if (!hit.controller || !hit.other) return NX_ACTION_NONE;
  auto* a = static_cast<CEntity*>(hit.controller->getActor()->userData);
  auto* b = static_cast<CEntity*>(hit.other->getActor()->userData);
  if (!a || !b) return NX_ACTION_NONE;
  // If either person does not take part in pushing, the answer is left to PhysX's own push action.
  if (!ParamB(a, "CC_CanPersonPush") || !ParamB(b, "CC_CanPersonPush")) return NX_ACTION_PUSH;
  CMoverAb* mover = GetMover(a);
  if (!mover) return NX_ACTION_PUSH;
  // From the third contact in a step on nothing is pushed, which limits the work in a crowd.
  if (++mover->pushCount > 2) return NX_ACTION_NONE;
  const float step = StepLength();
  NxVec3 d = Centre(hit.other) - Centre(hit.controller);
  if (d.magnitude() > 0) d.normalize();
  d *= step;
  // This is the last level move turned by a right angle: (0, 0, 1) gives (1, 0, 0). It lets
  // persons slide past each other. With a step of 0.02 the other one is pushed 0.02 away and 0.006
  // to the side.
  NxVec3 side(mover->lastHorizontalMove.z, mover->lastHorizontalMove.y, -mover->lastHorizontalMove.x);
  if (side.magnitude() > 0) side.normalize();
  const NxVec3 push = d + side * (step * 0.3f);
  // The other character is moved before the physics step, in its own move
  // when that is still to come (a move of its own here, nested in this
  // one's sweep, would cost a full set of sweeps per push).
  CMoverAb* other = GetMover(b);
  if (other && other->controller == hit.other) {
    other->QueuePush(push);
    if (Physics* p = GetPhysics()) ++p->m_charMoveCount;
  } else {
    MoveController(hit.other, push, kPushGroups, 0.001f);
  }
  return NX_ACTION_PUSH;
}

void LadderTriggerHandler(NxShape& trigger, NxShape& other, NxTriggerFlag status) {
  CEntity* entity = EntityOfShape(other);
  EntityList* list = entity ? entity->GetList() : nullptr;
  CMoverAb* mover = GetMover(entity);
  if (!list || list->GetPlayer() != entity || !mover) return;
  int index = -1;
  LevelVolumeRecord* row = VolumeOfTrigger(trigger, &index);
  if (!row) return;
  if (row->Enabled()) {
    if (status & NX_TRIGGER_ON_ENTER)
      mover->SetLadder(1, row, index);
    else if (status & NX_TRIGGER_ON_STAY)
      mover->SetLadder(2, row, index);
    else if (status & NX_TRIGGER_ON_LEAVE)
      mover->SetLadder(3, row, index);
  } else if (mover->IsOnLadder()) {
    mover->SetLadder(3, row, index);
  }
}

void WaterTriggerHandler(NxShape& trigger, NxShape& other, NxTriggerFlag status) {
  CEntity* entity = EntityOfShape(other);
  EntityList* list = entity ? entity->GetList() : nullptr;
  CMoverAb* mover = GetMover(entity);
  if (!list || list->GetPlayer() != entity || !mover || !mover->controller) return;
  int index = -1;
  LevelVolumeRecord* row = VolumeOfTrigger(trigger, &index);
  if (!row) return;
  // A disabled volume counts as left, so water switched off around the hero ends the swimming.
  if (!row->Enabled() || (status & NX_TRIGGER_ON_LEAVE)) {
    mover->inWater = false;
    mover->waterVolume = nullptr;
    mover->waterIndex = -1;
    mover->waterDepth = 0.0f;
    return;
  }
  // Depth of the capsule's centre below the water's top face (engine units).
  const float top = row->F32(LevelVolumeLayout::kPosition + 4) + row->F32(LevelVolumeLayout::kHalfExtents + 4);
  mover->inWater = true;
  mover->waterVolume = row;
  mover->waterIndex = index;
  mover->waterDepth = top - float(mover->controller->getPosition().y * 100.0);
}

void GravityTriggerHandler(NxShape& trigger, NxShape& other, NxTriggerFlag) {
  CMoverAb* mover = GetMover(EntityOfShape(other));
  LevelVolumeRecord* row = VolumeOfTrigger(trigger, nullptr);
  if (!mover || !row || !row->Enabled()) return;
  NxVec3 dir(row->F32(LevelVolumeLayout::kKnockDirection), row->F32(LevelVolumeLayout::kKnockDirection + 4),
             row->F32(LevelVolumeLayout::kKnockDirection + 8));
  if (dir.magnitude() > 0) dir.normalize();
  // The strength is a speed in physics units per second. The result goes into extraDisplacement,
  // which the mover's next swept move uses up.
  const NxVec3 add = dir * (row->F32(LevelVolumeLayout::kKnockStrength) * StepLength());
  if (Finite(add)) mover->extraDisplacement += add;
}

void PlatformTriggerHandler(NxShape& trigger, NxShape& other, NxTriggerFlag) {
  const MovingTriggerRecord* record = MovingTriggerOf(trigger);
  CEntity* entity = EntityOfShape(other);
  CMoverAb* mover = GetMover(entity);
  // Written as a negated comparison so that a scale that is not a number is refused as well; the
  // scale is divided by below.
  if (!record || !mover || !(record->scale > 0.0f)) return;
  // Where the entity's point was carried from: the same point of the shape
  // at the previous step.
  const NxVec3 p = other.getGlobalPosition();
  NxVec3 local, before;
  trigger.getGlobalPose().multiplyByInverseRT(p, local);
  record->previousPose.multiply(local, before);
  // The point is carried a tenth further than the platform moved: 0.05 becomes 0.055. Lengths up
  // to 0.01, after dividing by the scale, count as standing still and neither carry nor crush.
  const NxVec3 d = (p - before) * 1.1f;
  if (!Finite(d) || (d * (1.0f / record->scale)).magnitude() <= 0.01f) return;
  mover->extraDisplacement += d;
  mover->platformCarry = true;
  if (!record->lethal) return;
  const CRpgAb* rpg = Rpg(entity);
  // The handler can be called again while the body still touches the platform; a dead person is
  // not killed a second time.
  if (rpg && rpg->IsDead()) return;
  CDamageEvent::TDesc crush;
  crush.kind = 1;
  KillEntity(entity, nullptr, &crush);
}

void DamageTriggerHandler(NxShape& trigger, NxShape& other, NxTriggerFlag) {
  CEntity* entity = EntityOfShape(other);
  LevelVolumeRecord* row = VolumeOfTrigger(trigger, nullptr);
  if (!entity || !row || !row->Enabled()) return;
  // The zone's damage rate per second (its strength field as a whole number).
  const float rate = float(TruncateToInt32(row->F32(LevelVolumeLayout::kKnockStrength)));
  // A strength of 50.7 is cut to 50, and a step of 0.02 then gives 0.02 * 50 * 0.01 = 0.01. A
  // strength below 1 becomes 0 and posts no event.
  const float damage = StepLength() * rate * 0.01f;
  if (!(damage > 0.0f)) return;
  // A damage event for the entity's damage brain, which takes armour into
  // account and kills the entity when its health runs out.
  auto* hurt = new CDamageEvent();
  hurt->desc.damage = damage;
  // The event names its target by ID and holds no pointer to the entity.
  hurt->target = entity->GetID();
  GetEventQueue()->Post(hurt);
}
