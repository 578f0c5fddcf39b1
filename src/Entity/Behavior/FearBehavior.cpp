/*
 * Runs a frightened entity through a loop of planning a run, ticking it, cowering and perhaps
 * running again. Update drives the loop; Flee and Cower set the next state themselves, and
 * HandleEvent can call Flee between updates. They share the calmDown timer: a sighting or a heard
 * noise restarts it, and its expiry ends the behaviour whatever the state. The feared entity is a
 * live pointer at run time but an ID and a player flag in a save, which Reattach turns back into a
 * pointer.
 */
#include "Entity/Behavior/FearBehavior.h"

#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/LookAtBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/WanderBehavior.h"
#include "Entity/Behavior/WebWalk.h"
#include "Entity/Brain/BrainRequests.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "Entity/Misc/WebAnalizer.h"
#include "LUA/Control/EntityList.h"
#include "core/StepTime.h"

CFearBehavior::CFearBehavior() {
  typeId = 16;
  className = "CFearBehavior";
}

CFearBehavior::CFearBehavior(CEntity* entity) : feared(entity) {
  typeId = 16;
  className = "CFearBehavior";
  calmDown.duration = kCalmDownSeconds;
  // The countdown begins at construction, so without a sighting or a heard noise the fear ends 10
  // seconds from here.
  calmDown.startTime = GetStepTime()->now;
  calmDown.autoCheck = true;
  calmDown.running = true;
  if (feared) {
    fearedID = feared->GetID();
    fearedIsPlayer = feared->IsPlayer() ? 1 : 0;
  }
}

CFearBehavior::~CFearBehavior() { delete move; }

bool CFearBehavior::Perceives() const {
  const auto* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot);
  return perception && feared && perception->FindPerceived(feared);
}

void CFearBehavior::Flee() {
  PostOwnerPhrase(owner, "Fear");
  // The old run goes before planning, so when no new one comes back move is null and not a walk
  // already used up.
  delete move;
  move = nullptr;
  CWebAnalizerFilter_HidePoint filter;
  CMoveBehavior* run = nullptr;
  const D3DXVECTOR3 from = feared ? feared->GetPosition() : owner->GetPosition();
  switch (PlanWebWalk(owner, filter, from, RpgParamByKey(owner, "Rpg::HPF_WebRange", 20.0f) * 100.0f, &run)) {
    case WebWalkPlan::kNoRpg:
      return;  // stays in kFlee: tries again at the next update
    case WebWalkPlan::kNoNode:
      Cower();
      return;
    case WebWalkPlan::kWalk:
      break;
  }
  move = run;
  move->Attach(owner);
  move->tolerance = 50.0f;
  move->Start();
  state = kFleeing;
}

void CFearBehavior::Cower() {
  PostOwnerPhrase(owner, "Fear");
  const CAnimationHelper* helper = GetAnimationHelper();
  PlayOwnerAnimation(owner, helper ? helper->GetFearAnimation(owner) : nullptr);
  state = kCowering;
}

bool CFearBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  if (!feared) {
    const EntityList* list = owner->GetList();
    feared = list ? list->GetPlayer() : nullptr;
  }
  // Nothing to be afraid of (a list without a player): the fear is over.
  if (!feared) return true;
  // Refreshed at each update so that a save also names the player picked as the fallback.
  fearedID = feared->GetID();
  fearedIsPlayer = feared->IsPlayer() ? 1 : 0;
  if (state == kFlee) Flee();
  // Restarting before the expiry test lets a sighting in the very update the time runs out keep
  // the fear going.
  if (Perceives()) calmDown.Start(kCalmDownSeconds);
  if (calmDown.IsExpired()) return true;
  if (state == kFleeing) {
    // A run that ends early (stuck, path used up) cowers where it ends.
    if (!move || move->Update()) Cower();
  } else if (state == kCowering) {
    // A finished round either sets kFlee, which the next update acts on, or calls Cower again for
    // another round.
    if (AnimationStep()) {
      if (Perceives())
        state = kFlee;
      else
        Cower();
    }
  }
  return false;
}

bool CFearBehavior::HandleEvent(CEvent& event) {
  if (event.type != kEventSound && event.type != kEventDangerous) return false;
  if (!owner || !owner->Ability<CPerceptionAb>(kPerceptionSlot) || !owner->Ability<CRpgAb>(kRpgSlot)) return false;
  // The cast relies on the type test above: both accepted event types must be sent as CSoundEvent.
  const auto& noise = static_cast<const CSoundEvent&>(event);
  // A noise while running away is ignored.
  if (state != kCowering || !brains::Hears(owner, noise.source.position, noise.source.radius)) return false;
  calmDown.Start(kCalmDownSeconds);
  Flee();
  return true;
}

void CFearBehavior::Reattach(CEntity* entity) {
  owner = entity;
  feared = FindReferencedEntity(entity, fearedID, fearedIsPlayer != 0);
  if (move) move->Reattach(entity);
}

void CFearBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Int(state);
  if (ar.Loading() && (state < kFlee || state > kCowering)) ar.Refuse("a fear state out of range");
  ar.Timer(calmDown);
  ar.Index(fearedID);
  ar.Bool(fearedIsPlayer);
  ar.OptionalBehavior(move);
}
