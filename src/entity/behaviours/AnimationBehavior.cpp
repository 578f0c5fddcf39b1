/*
 * Plays animations as behaviours: one by name, once or in a loop, and one that answers a hit with
 * a block, fatality, death or ordinary suffer animation. In both, state 0 means a start is due and
 * 1 means playing. Absorb copies a newer request into the running object and sets 0, so the next
 * Update starts it. Update returns true once the behaviour is over.
 */
#include "entity/behaviours/AnimationBehavior.h"

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/Entity.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/control/EntityList.h"
#include "base/log/LogMgr.h"
#include "core/DebugQueues.h"
#include "base/math/MathUtil.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/animation/BasicBlender.h"
#include "persons/animation/SkeletonAnimator.h"
#include "entity/EntitySaveArchive.h"

namespace {
// Must match the place of "CC_CanPersonPush" in the parameter table of CRpgAb.
constexpr int kRpgCanPersonPush = 15;

CAnimationAb* AnimationOf(const CEntity* e) { return e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr; }
}  // namespace

CAnimationBehavior::CAnimationBehavior() {
  typeId = 9;
  className = "CAnimationBehavior";
}

CAnimationBehavior::CAnimationBehavior(const std::string& animation, bool loopMode)
    : rootMotion(true), animationName(animation), loop(loopMode) {
  typeId = 9;
  className = "CAnimationBehavior";
}

void CAnimationBehavior::Start() {
  // The owner's phrases would stop here (the speaker brain comes with the
  // brains); an entry marked "not_stop_sounds" keeps them.
  StartAnimation();
}

void CAnimationBehavior::StartAnimation() {
  CAnimationAb* animation = AnimationOf(owner);
  // The state stays 0 here, so Update tries again on its next call.
  if (!animation) return;
  const AnimationMappingEntry* entry = nullptr;
  const CAnimationHelper* helper = GetAnimationHelper();
  // A looping name is resolved by the animation helper, and again at each restart; a one-shot name
  // is looked up in the owner's own mapping.
  if (loop) {
    entry = helper ? helper->FindAnimation(animationName, owner) : nullptr;
    if (!entry)
      ENGINE_LOG(4, "CAnimationBehavior ~ invalid xml path ( %s | %s )", animationName.c_str(),
                 owner->GetDescriptionPath().c_str());
  } else {
    entry = animation->GetMapping() ? animation->GetMapping()->FindByName(animationName) : nullptr;
    if (!entry)
      ENGINE_LOG(4, "CAnimationBehavior ~ invalid animation name ( %s | %s )", animationName.c_str(),
                 owner->GetDescriptionPath().c_str());
  }
  // Also called with a null entry when the lookup failed. The state becomes 1 all the same, so the
  // next Update goes on to Step and does not repeat the lookup.
  animation->PlayAnimation(entry);
  // Set after PlayAnimation so that it acts on the track that is current then. The flag is not
  // cleared, so a loop jumps to this frame at every restart.
  if (entry && startFrameSet && animation->Blender())
    if (SkeletonAnimator* track = animation->Blender()->Current()) track->SetFrame(startFrame);
  state = 1;
}

// True once the animation has finished. Without an animation ability it stays false, so the
// behaviour does not end by itself.
bool CAnimationBehavior::Step() {
  CAnimationAb* animation = AnimationOf(owner);
  if (!animation) return false;
  if (rootMotion) animation->ApplyRootMotion();
  return animation->IsAnimationFinished();
}

bool CAnimationBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  if (state == 0) {
    StartAnimation();
    return false;
  }
  if (state == 1 && Step()) {
    if (!loop) return true;
    // A loop restarts within the same Update in which its end is seen.
    StartAnimation();
  }
  return false;
}

// A behaviour of another type changes nothing, but is deleted like an absorbed one.
void CAnimationBehavior::Absorb(CBehavior* newer) {
  if (auto* n = dynamic_cast<CAnimationBehavior*>(newer)) {
    animationName = n->animationName;
    loop = n->loop;
    rootMotion = n->rootMotion;
    secondFlag = n->secondFlag;
    startFrame = n->startFrame;
    startFrameSet = n->startFrameSet;
    state = 0;
  }
  delete newer;
}

void CAnimationBehavior::DebugDisplay() {
  // The trailing " A" shows that root motion is on.
  DrawLabelText("Animation ( " + animationName + " )" + (rootMotion ? " A" : ""));
}

CAnimationSufferBehavior::CAnimationSufferBehavior() {
  typeId = 10;
  className = "CAnimationSufferBehavior";
}

CAnimationSufferBehavior::CAnimationSufferBehavior(CEntity* attackerEntity, const CSufferEvent* e)
    : CAnimationSufferBehavior() {
  attacker = attackerEntity;
  // All bits set stands for no attacker; Reattach tests for the same value.
  attackerId = attackerEntity ? uint32_t(attackerEntity->GetID()) : 0xFFFFFFFFu;
  if (e) {
    event.sender = e->sender;
    event.target = e->target;
    event.type = e->type;
    event.desc = e->desc;
  }
}

// Undoes the push lock that a fatality sets in StartAnimation, however the behaviour ends. It runs
// for the other reactions too.
CAnimationSufferBehavior::~CAnimationSufferBehavior() {
  if (CRpgAb* rpg = owner ? owner->Ability<CRpgAb>(kRpgSlot) : nullptr) rpg->SetParamBool(kRpgCanPersonPush, true);
}

void CAnimationSufferBehavior::StartAnimation() {
  const CAnimationHelper* helper = GetAnimationHelper();
  const CSufferEvent::TDesc& d = event.desc;
  const AnimationMappingEntry* entry = nullptr;
  if (helper) {
    // Reaction 3 is a block, 4 a fatality and 5 a death chosen by the body part hit; any other
    // value plays the ordinary suffer animation. The melee flag is passed on for all but the
    // death.
    switch (d.reaction) {
      case 3:
        entry = helper->GetRangeSufferAnimation(owner, "suffer_block", d.melee);
        break;
      case 4:
        entry = helper->GetRangeSufferAnimation(owner, "suffer_fatality", d.melee);
        break;
      case 5:
        entry = helper->GetDieAnimation(owner, d.partName);
        break;
      default:
        entry = helper->GetRangeSufferAnimation(owner, "suffer_anim", d.melee);
        break;
    }
  }
  // A fatality holds the owner at one hit point, unpushable, until the
  // behaviour ends.
  if (d.reaction == 4)
    if (CRpgAb* rpg = owner->Ability<CRpgAb>(kRpgSlot)) {
      // One point is just enough to keep CRpgAb::IsDead false, as that tests for zero or less.
      rpg->SetParamFloat(kRpgHP, 1.0f);
      rpg->SetParamBool(kRpgCanPersonPush, false);
    }
  if (CAnimationAb* animation = AnimationOf(owner)) animation->PlayAnimation(entry);
  state = 1;
}

bool CAnimationSufferBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  if (state == 0) {
    StartAnimation();
    return false;
  }
  return AnimationStep();
}

void CAnimationSufferBehavior::Absorb(CBehavior* newer) {
  auto* n = dynamic_cast<CAnimationSufferBehavior*>(newer);
  // A newer fatality is not merged into a running suffer behaviour: it is dropped and the current
  // reaction plays on.
  if (n && n->event.desc.reaction != 4) {
    attacker = n->attacker;
    attackerId = n->attackerId;
    event.sender = n->event.sender;
    event.target = n->event.target;
    event.type = n->event.type;
    event.desc = n->event.desc;
    state = 0;
  }
  delete newer;
}

void CAnimationSufferBehavior::Reattach(CEntity* entity) {
  owner = entity;
  // Cleared first, so that no old pointer remains when the ID is unset or the list does not know
  // it.
  attacker = nullptr;
  const EntityList* list = entity ? entity->GetList() : nullptr;
  if (attackerId != 0xFFFFFFFFu && list) attacker = list->GetByID(int(attackerId));
}

void CAnimationSufferBehavior::DebugDisplay() { DrawLabelText("Animation Suffer"); }

// The same calls save and load, so their order is the saved layout. A loaded state other than 0 or
// 1 is refused, since Update handles only those two.
void CAnimationBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Bool(rootMotion);
  ar.Bool(secondFlag);
  ar.Text(animationName);
  ar.Bool(loop);
  ar.Int(state);
  if (ar.Loading() && state != 0 && state != 1) ar.Refuse("an animation state out of range");
  ar.Float(startFrame);
  ar.Bool(startFrameSet);
}

// Of the event only the description is kept, which is all StartAnimation reads. The attacker is
// stored as an ID and becomes a pointer again in Reattach.
void CAnimationSufferBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.UInt(attackerId);
  ar.Suffer(event.desc);
  ar.Int(state);
  if (ar.Loading() && state != 0 && state != 1) ar.Refuse("a suffer state out of range");
}
