/*
 * Runs an entity's death and its knock-down by critical damage, both by handing the body to
 * ragdoll physics. The die behaviour plays a death animation if the request names one, then
 * releases the body, pushes the hit bones, lets the body settle and removes it after its life time
 * or once it has burnt. The critical-damage behaviour lets the body lie, blends back to animation,
 * plays a stand-up animation and ends. Both advance a state number in Update and switch physics on
 * through SwitchPersonRagdollOn.
 */
#include "entity/behaviours/DieBehavior.h"

#include <cmath>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/InventoryAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/abilities/RagdollAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/AnimationBehavior.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/helpers/AnimationHelper.h"
#include "physics/ragdolls/Ragdoll.h"
#include "core/DebugQueues.h"
#include "base/math/MathUtil.h"
#include "persons/animation/BasicBlender.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonControl.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "persons/animation/Skeleton.h"
#include "game/weapons/ToolEffects.h"
#include "entity/EntitySaveArchive.h"

namespace {
constexpr int kRpgLieTime = 60, kRpgRagdollMixSpeed = 61, kRpgDropWeapon = 67, kRpgCombustible = 83;
// Compared with squared speeds, so the limit is about 0.22 in plain speed.
constexpr float kSettleSpeed2 = 0.05f;

CRpgAb* RpgOf(const CEntity* e) { return e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr; }
CAnimationAb* AnimationOf(const CEntity* e) { return e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr; }

void SetActive(CEntity* e, int slot, bool on) {
  if (CAbility* a = e ? e->GetAbility(slot) : nullptr) {
    // The ragdoll ability's own deactivation removes the ragdoll; here it
    // only stops following the animation, the bodies stay.
    if (slot == kRagdollSlot)
      a->active = on ? 1 : 0;
    else if (on)
      a->Activate();
    else
      a->Deactivate();
  }
}

void Normalize(float v[3]) {
  D3DXVECTOR3 d(v[0], v[1], v[2]);
  D3DXVec3Normalize(&d, &d);
  v[0] = d.x;
  v[1] = d.y;
  v[2] = d.z;
}

bool HasRagdollBodies(int person) {
  return person >= 0 && person < kRagdollRowCount && RagdollRows[person].bodyCount > 0;
}
}  // namespace

bool SwitchPersonRagdollOn(CEntity* entity) {
  // The entity's ID is also its index in the person and ragdoll tables, hence the range test
  // before any lookup. The ways are then tried in order: the ragdoll ability, bodies that already
  // exist, bodies built now. False tells the caller that the switch did not happen.
  const int person = entity ? entity->GetID() : -1;
  if (person < 0 || person >= kPersonTableSize || !PersonTable[person]) return false;
  // The ragdoll ability keeps the bodies following the animation: it hands
  // them to the simulation in the pose the person has.
  if (CRagdollAb* ragdoll = entity->Ability<CRagdollAb>(kRagdollSlot)) return ragdoll->SwitchToSimulated();
  if (PersonNoRagdoll(person)) return false;
  if (HasRagdollBodies(person)) {
    if (!SetRagdollKinematic(person, false)) return false;
    SetPersonRagdollActive(person, 1);
    return true;
  }
  if (!PersonRagdollAvailable(person)) return false;
  ActivatePersonRagdoll(person);
  if (!HasRagdollBodies(person)) return false;
  // Built now, the bodies stand where the ragdoll file placed them: the
  // whole body is carried over to where the person stands.
  float root[3];
  if (GetRagdollRootPosition(person, root)) {
    const float* at = PersonTable[person]->position;
    // Physics lengths are a hundredth of the person's: a person at x 500 and a root at x 300 give
    // a shift of 2. The height is left as built, and each body gets the same shift, so the pose is
    // kept.
    const NxVec3 shift((at[0] - root[0]) * 0.01f, 0.0f, (at[2] - root[2]) * 0.01f);
    for (RagdollBody& b : RagdollRows[person].bodies)
      if (b.actor) b.actor->setGlobalPosition(b.actor->getGlobalPosition() + shift);
  }
  return true;
}

CDieBehavior::CDieBehavior() {
  typeId = 15;
  className = "CDieBehavior";
}

CDieBehavior::CDieBehavior(const CDeathRequestEvent* r) : CDieBehavior() {
  interruptible = 0;
  request = std::make_unique<CDeathRequestEvent>();
  if (r) {
    request->sender = r->sender;
    request->target = r->target;
    request->type = r->type;
    request->descs = r->descs;
  }
  for (CDeathRequestEvent::TDamageDesc& d : request->descs) {
    Normalize(d.pushDirection);
    // Tilts the push upwards: (1, 0, 0) becomes (1, 0.2, 0) and, brought back to length 1, about
    // (0.98, 0.20, 0). Without the second Normalize the tilt would also change the length, which
    // pushStrength is there to set.
    d.pushDirection[1] += 0.2f;
    Normalize(d.pushDirection);
  }
  switchTimer.running = false;
  removalTimer.running = false;
}

void CDieBehavior::Start() {
  if (CRpgAb* rpg = RpgOf(owner)) rpg->SetParamFloat(kRpgHP, -1.0f);
  SetActive(owner, kPerceptionSlot, false);
  if (started) return;
  if (!request) request = std::make_unique<CDeathRequestEvent>();
  const CAnimationHelper* helper = GetAnimationHelper();
  // A "force_die" entry in the mapping overrides the names in the request, but a request without
  // damage entries still goes straight to the release.
  const bool forced = helper && helper->GetDieAnimation(owner, "force_die");
  for (CDeathRequestEvent::TDamageDesc& d : request->descs) {
    if (forced) d.name = "force_die";
    if (d.name.empty()) continue;
    // The first entry with a name decides, and the loop ends there. Without an animation ability
    // the state stays at kDeathAnimation, and the next Update releases the body.
    state = kDeathAnimation;
    if (CAnimationAb* animation = AnimationOf(owner)) {
      const AnimationMappingEntry* entry = helper ? helper->GetDieAnimation(owner, d.name) : nullptr;
      if (entry)
        animation->PlayAnimation(entry);
      else
        ReleaseBody();
    }
    // With the list empty, PushBones later finds nothing to do: a death that went by an animation
    // name gets no push.
    request->descs.clear();
    return;
  }
  ReleaseBody();
  started = 1;
}

void CDieBehavior::ReleaseBody() {
  // kReleased is set further down if physics took the body. Otherwise the state stays kNone, in
  // which Update goes on returning false but neither pushes nor removes the body.
  state = kNone;
  switchTimer.duration = 1.0f / 60.0f;
  switchTimer.startTime = GetStepTime()->now;
  switchTimer.running = true;
  switchTimer.expired = false;
  switchTimer.autoCheck = true;
  if (!owner) return;
  const int id = owner->GetID();
  StopPersonWeaponEmitters(id, 2);
  StopPersonWeaponEmitters(id, 4);
  const CRpgAb* rpg = RpgOf(owner);
  for (int slot : {2, 4}) {
    if (rpg && rpg->Param(kRpgDropWeapon).boolValue)
      DropPersonItem(id, slot);
    else
      ClearPersonItemSlot(id, slot);
  }
  PersonRecord* person = owner->GetPersRecord();
  if (!person) return;
  person->Health = 0.0f;
  person->dead = 1;
  deathPosition = owner->GetPosition();
  SetPersonDying(id, true);
  if (SwitchPersonRagdollOn(owner)) {
    ragdollFlags[0] = ragdollFlags[1] = 1;
    for (int slot : {int(kAnimationSlot), int(kRagdollSlot), int(kMoverPostUpdateSlot), int(kMoverSlot),
                     int(kPerceptionSlot), int(kBrainSlot)})
      SetActive(owner, slot, false);
    state = kReleased;
  }
  if (CInventoryAb* inventory = owner->Ability<CInventoryAb>(kInventorySlot)) inventory->DropItems();
}

void CDieBehavior::PushBones() {
  if (!owner || !request) return;
  for (CDeathRequestEvent::TDamageDesc& d : request->descs) {
    PushRagdollBone(owner->GetID(), d.bone, d.pushDirection, d.pushStrength);
    // Each push weakens the entry for a following call: strength 100 with factor 0.5 pushes with
    // 100, then with 50.
    d.pushStrength *= d.factor;
  }
}

void CDieBehavior::RemovalStep() {
  if (!owner->GetPersRecord()) return;
  if (owner->instanceFlag) {
    // Stopping the timer drops the time already counted: once the flag is cleared, the countdown
    // starts anew with the full life time.
    removalTimer.running = false;
    return;
  }
  if (removalTimer.running) {
    if (removalTimer.autoCheck) removalTimer.Update();
    if (removalTimer.expired) RemoveBody();
    return;
  }
  removalTimer.Activate();
  removalTimer.autoCheck = true;
  const CRpgAb* rpg = RpgOf(owner);
  removalTimer.Start(rpg ? rpg->Param(kRpgRagdollLifeTime).floatValue : 0.0f);
}

void CDieBehavior::RemoveBody() {
  ReleasePersonRagdoll(owner->GetID());
  // Enabled and drawn off: no pass over the persons takes the body again.
  if (PersonRecord* person = owner->GetPersRecord()) person->sceneByte128 = person->sceneByte164 = 0;
  owner->Disable();
}

void CDieBehavior::BurnAway() {
  const CRpgAb* rpg = RpgOf(owner);
  const PersonRecord* person = owner->GetPersRecord();
  PersonModelInstance* instance = person ? person->ModelInstance : nullptr;
  if (!rpg || !rpg->Param(kRpgCombustible).boolValue || !instance || !instance->Burning) return;
  // A burning body chars away at a quarter a second and goes at -2.
  instance->BurnValue -= 0.25f * GetStepTime()->step;
  // From a BurnValue of 0 this takes 8 seconds, as 2 / 0.25 = 8; scaling by the step time keeps
  // that the same at any frame rate.
  if (instance->BurnValue > -2.0f) {
    // The flames follow the ragdoll's bodies while the body chars.
    instance->PlaceBurnEmitters();
    return;
  }
  instance->BurnValue = -2.0f;
  RemoveBody();
}

void CDieBehavior::Settle() {
  const int id = owner->GetID();
  if (!HasRagdollBodies(id)) return;
  const PersonRecord* p = owner->GetPersRecord();
  const ModelRecord* model = p ? GetModel(p->modelIndex) : nullptr;
  if (!model || model->BoneOrder.empty()) return;
  RagdollRecord& row = RagdollRows[id];
  int entry = RagdollBodyEntryOfBone(model, model->BoneOrder[0]);
  if (entry < 0 || size_t(entry) >= row.bodies.size()) return;
  NxActor* root = row.bodies[size_t(entry)].actor;
  if (!root || root->isSleeping()) return;
  // The body of the first bone in BoneOrder is judged alone: when it hardly moves or turns, the
  // loop below puts the whole ragdoll to sleep, limbs that still twitch included.
  if (root->getLinearVelocity().magnitudeSquared() >= kSettleSpeed2 ||
      root->getAngularVelocity().magnitudeSquared() >= kSettleSpeed2)
    return;
  for (RagdollBody& b : row.bodies)
    if (b.actor) b.actor->putToSleep();
}

// Never finished while the person exists; a removed person's entity lets
// it go.
bool CDieBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  switch (state) {
    case kDeathAnimation: {
      CAnimationAb* animation = AnimationOf(owner);
      if (!animation || animation->IsAnimationFinished()) ReleaseBody();
      break;
    }
    case kSwitchWait:
      if (switchTimer.running) {
        if (switchTimer.autoCheck) switchTimer.Update();
        if (switchTimer.expired) state = kReleased;
      }
      break;
    case kReleased:
      // A behaviour loaded in this state has not been through ReleaseBody itself, so the abilities
      // that would steer the body are turned off here as well.
      for (int slot : {int(kMoverPostUpdateSlot), int(kMoverSlot), int(kPerceptionSlot), int(kBrainSlot)})
        SetActive(owner, slot, false);
      fallTimers[0].autoCheck = fallTimers[1].autoCheck = true;
      fallTimers[0].Start(0.5f);
      fallTimers[1].Start(1.0f);
      PushBones();
      state = kFalling;
      break;
    case kLying:
      RemovalStep();
      break;
    default:
      break;
  }
  // With an RPG ability the way from kReleased through kFalling to kLying is covered within one
  // Update. Without one the body stays in kFalling and RemovalStep is not reached.
  if (state == kFalling && RpgOf(owner)) state = kLying;
  // The 2 seconds count from the first Update, death animation included, not from the moment the
  // body lies. The step is added at the end of Update, so this test sees the time of earlier
  // updates.
  if (state == kLying && elapsed > 2.0f) {
    Settle();
    BurnAway();
  }
  elapsed += GetStepTime()->step;
  return false;
}

bool CDieBehavior::HandleEvent(CEvent& event) {
  if (event.type != kEventPositionIO || state != kFalling) return false;
  auto& e = static_cast<CPositionIOEvent&>(event);
  // If no ragdoll root can be read, the answer is the origin, and the event still counts as
  // handled.
  if (!owner || !GetRagdollRootPosition(owner->GetID(), e.position)) e.position[0] = e.position[1] = e.position[2] = 0;
  return true;
}

void CDieBehavior::DebugDisplay() {
  if (!owner) return;
  DrawScriptText2("Die", deathPosition + D3DXVECTOR3(0, 200, 0), Vec3ToColor(D3DXVECTOR3(0.5f, 0.5f, 0.0f)), 1);
}

CCriticalDamageBehavior::CCriticalDamageBehavior() {
  typeId = 27;
  className = "CCriticalDamageBehavior";
  interruptible = 0;
  lieTimer.duration = 0.0f;
}

CCriticalDamageBehavior::CCriticalDamageBehavior(const CDamageEvent::TDesc& d) : CCriticalDamageBehavior() {
  damage = d;
}

// Putting the target back here covers a behaviour that was interrupted as well as one that
// finished. It goes through owner, so the entity must outlive the behaviour.
CCriticalDamageBehavior::~CCriticalDamageBehavior() {
  if (CPerceptionAb* perception = owner ? owner->Ability<CPerceptionAb>(kPerceptionSlot) : nullptr)
    perception->SetTarget(savedTarget);
}

void CCriticalDamageBehavior::Start() {
  state = 0;
  if (CPerceptionAb* perception = owner ? owner->Ability<CPerceptionAb>(kPerceptionSlot) : nullptr)
    savedTarget = perception->GetTarget();
}

bool CCriticalDamageBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  const int id = owner->GetID();
  switch (state) {
    case 0: {
      if (const CRpgAb* rpg = RpgOf(owner)) lieTimer.Start(rpg->Param(kRpgLieTime).floatValue);
      if (PersonRagdollActive(id) != 2 && SwitchPersonRagdollOn(owner))
        PushRagdollBone(id, damage.bone, damage.pushDirection, damage.pushStrength);
      for (int slot : {int(kRagdollSlot), int(kMoverSlot), int(kMoverPostUpdateSlot)}) SetActive(owner, slot, false);
      state = 1;
      return false;
    }
    case 1: {
      lieTimer.Update();
      if (lieTimer.autoCheck) lieTimer.Update();
      if (!lieTimer.running || !lieTimer.expired) return false;
      standUpKind = "LookDown";
      const PersonRecord* p = owner->GetPersRecord();
      const ModelRecord* model = p ? GetModel(p->modelIndex) : nullptr;
      const int bone = model ? FindBoneIndex("Bip01", model) : -1;
      if (bone >= 0) {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        TakeBoneMatrixFromRagdoll(id, bone, m);
        // (1, 0, 0) turned by the bone's rotation: its first row.
        if (m[1] > 0.0f) standUpKind = "LookUp";
      }
      // Blend back: the first animation, free of the AI for the mix time.
      const CRpgAb* rpg = RpgOf(owner);
      PlayPersonAnimationFree(id, 0, rpg ? rpg->Param(kRpgRagdollMixSpeed).floatValue : 0.0f);
      // The model takes the animation again: the ragdoll goes back to
      // following it.
      if (PersonRagdollActive(id) != 0) {
        // With the ability the ragdoll is kept and follows the animation again. Without it the
        // ragdoll is released and marked available, so that SwitchPersonRagdollOn can build it
        // anew at the next knock-down.
        if (CRagdollAb* ragdoll = owner->Ability<CRagdollAb>(kRagdollSlot)) {
          ragdoll->EnableRagdoll();
        } else {
          ReleasePersonRagdoll(id);
          SetPersonRagdollAvailable(id, true);
        }
        SetPersonDying(id, false);
      }
      state = 2;
      return false;
    }
    case 2: {
      if (IsPersonAnimationFree(id)) return false;
      for (int slot : {int(kRagdollSlot), int(kMoverSlot), int(kMoverPostUpdateSlot)}) SetActive(owner, slot, true);
      const CAnimationHelper* helper = GetAnimationHelper();
      // If no stand-up entry is found nothing new is played, and state 3 waits for whatever
      // animation is current.
      if (CAnimationAb* animation = AnimationOf(owner))
        if (const AnimationMappingEntry* entry = helper ? helper->GetStandUpAnimation(owner, standUpKind) : nullptr)
          animation->PlayAnimation(entry);
      state = 3;
      return false;
    }
    case 3: {
      CAnimationAb* animation = AnimationOf(owner);
      if (!animation) return false;
      if (animation->IsAnimationFinished()) return true;
      animation->ApplyRootMotion();
      return false;
    }
    default:
      return false;
  }
}

bool CCriticalDamageBehavior::HandleEvent(CEvent& event) {
  if (event.type != kEventQuestion) return false;
  auto& q = static_cast<CQuestionEvent&>(event);
  if (q.record.question != 2) return false;
  q.record.answered = 1;
  return true;
}

void CCriticalDamageBehavior::DebugDisplay() { DrawLabelText("CriticalDamage"); }

void CDieBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  // On loading, the pointer starts as null, DeathRequest sets it and the behaviour takes
  // ownership; on saving, the behaviour keeps the request it has.
  CDeathRequestEvent* r = ar.Loading() ? nullptr : request.get();
  ar.DeathRequest(r);
  if (ar.Loading()) request.reset(r);
  ar.UInt(state);
  // The state goes through UInt, so one upper test is enough. It relies on kLying being the
  // highest state: one added above it would be refused on loading.
  if (ar.Loading() && state > kLying) ar.Refuse("a die state out of range");
  for (uint8_t& flag : ragdollFlags) ar.Bool(flag);
  ar.Timer(removalTimer);
  ar.Timer(switchTimer);
  ar.Timer(fallTimers[0]);
  ar.Timer(fallTimers[1]);
  ar.Index(objectIndex);
  ar.Float(elapsed);
}

void CCriticalDamageBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Text(standUpKind);
  ar.UInt(state);
  // 3 is the last state Update handles; a further state needs this limit raised too.
  if (ar.Loading() && state > 3) ar.Refuse("a critical-damage state out of range");
  ar.Timer(lieTimer);
  ar.Damage(damage);
}
