/*
 * Takes a person to a place, lets it search there and ends with a battle stance and a closing
 * animation. Update is the state machine: NOTHING plans a walk, and each later state moves on once
 * its walk, animation or stance change is done. Planning has two stages, where the search-point
 * plan is the fallback when the approach finds no node. Absorb and HandleEvent can change
 * checkPoint between updates and plan the walk again.
 */
#include "Entity/Behavior/CheckBehavior.h"

#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/ToStayBehavior.h"
#include "Entity/Behavior/WanderBehavior.h"
#include "Entity/Behavior/WebWalk.h"
#include "Entity/Brain/BrainRequests.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "Entity/Misc/WebAnalizer.h"
#include "core/StepTime.h"

namespace {
// Scales the parameter by 100 into the range that PlanWebWalk takes: 20 becomes 2000. Both
// planners use it, so the fallback looks no farther than the approach did.
float SearchWebRange(const CEntity* owner) { return RpgParamByKey(owner, "Rpg::SPF_WebRange", 20.0f) * 100.0f; }
}  // namespace

CCheckBehavior::CCheckBehavior(const D3DXVECTOR3& point) : checkPoint(point) {
  typeId = 12;
  className = "CCheckBehavior";
  replanTimer.duration = 2.0f;
  replanTimer.autoRestart = true;
  replanTimer.autoCheck = true;
  replanTimer.running = true;
  // The 2 seconds count from construction, so a check made at step time 10 does not plan again
  // before about 12.
  replanTimer.startTime = GetStepTime()->now;
}

CCheckBehavior::~CCheckBehavior() {
  delete stanceChange;
  delete move;
}

// Without RPG data the state stays as it was: from NOTHING the next update tries again, and a
// running walk simply goes on.
void CCheckBehavior::PlanApproach() {
  CWebAnalizerFilter_SafeMovePoint filter;
  CMoveBehavior* walk = nullptr;
  switch (PlanWebWalk(owner, filter, checkPoint, SearchWebRange(owner), &walk)) {
    case WebWalkPlan::kNoRpg:
      return;
    case WebWalkPlan::kNoNode:
      PlanSearchPoint();
      return;
    case WebWalkPlan::kWalk:
      break;
  }
  // A running walk takes the new path over.
  if (move)
    move->Absorb(walk);
  else
    move = walk;
  // From here on only move is used, because walk has either become it or been handed to Absorb.
  move->Attach(owner);
  move->tolerance = 100.0f;
  move->Start();
  state = APPROACH;
}

void CCheckBehavior::PlanSearchPoint() {
  CWebAnalizerFilter_SearchPoint filter;
  CMoveBehavior* walk = nullptr;
  switch (PlanWebWalk(owner, filter, checkPoint, SearchWebRange(owner), &walk)) {
    case WebWalkPlan::kNoRpg:
      return;
    case WebWalkPlan::kNoNode:
      // Nothing to play where it stands: on to the stance change rather than
      // planning (and saying "SearchTarget") again at the next update.
      if (StartSearch()) StartStanceChange();
      return;
    case WebWalkPlan::kWalk:
      break;
  }
  // The old walk goes only once a new one exists; the other two outcomes leave move alone.
  delete move;
  move = walk;
  move->Attach(owner);
  move->Start();
  state = GO_SEARCH;
}

// The phrase is posted before the animation is tried, so it is said even when nothing plays. On
// true the state is unchanged and the caller has to move on itself.
bool CCheckBehavior::StartSearch() {
  PostOwnerPhrase(owner, "SearchTarget");
  const CAnimationHelper* helper = GetAnimationHelper();
  if (!PlayOwnerAnimation(owner, helper ? helper->GetSearchAnimation(owner) : nullptr)) return true;
  state = SEARCH;
  return false;
}

void CCheckBehavior::StartStanceChange() {
  StartBattleStance(owner, stanceChange);
  state = TO_STAY;
}

// Update returns this result directly, so having no animation to play ends the whole behaviour.
bool CCheckBehavior::StartNothingFound() {
  PostOwnerPhrase(owner, "NothingFound");
  const CAnimationHelper* helper = GetAnimationHelper();
  if (!PlayOwnerAnimation(owner, helper ? helper->GetNothingFoundAnimation(owner) : nullptr)) return true;
  state = NOTHING_FOUND;
  return false;
}

bool CCheckBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  if (state == NOTHING) {
    // A leftover walk is dropped first, so that PlanApproach starts afresh instead of absorbing
    // into it.
    delete move;
    move = nullptr;
    PlanApproach();
  }
  switch (state) {
    case APPROACH:
    case GO_SEARCH:
      // Without a search animation the stance change follows either walk:
      // staying in the walk's state would say "SearchTarget" again at every
      // update and never end.
      if ((!move || move->Update()) && StartSearch()) StartStanceChange();
      return false;
    case SEARCH:
      if (AnimationStep()) StartStanceChange();
      return false;
    case TO_STAY:
      // A null stance change counts as finished.
      if (stanceChange && !stanceChange->Update()) return false;
      return StartNothingFound();
    case NOTHING_FOUND:
      return AnimationStep();
    // Reached while the state is still NOTHING because no walk could be planned; the behaviour
    // stays alive and plans again.
    default:
      return false;
  }
}

// Owns newer and deletes it in every case, also when it is of another type and nothing is taken
// from it.
void CCheckBehavior::Absorb(CBehavior* newer) {
  if (auto* request = dynamic_cast<CCheckBehavior*>(newer)) {
    checkPoint = request->checkPoint;
    // The new place is stored even before the timer expires; the current walk then keeps its old
    // goal.
    if (Walking() && replanTimer.running && replanTimer.IsExpired()) PlanApproach();
  }
  delete newer;
}

bool CCheckBehavior::HandleEvent(CEvent& event) {
  if (event.type != kEventSound || !owner || !brains::HasSenses(owner)) return false;
  const auto& noise = static_cast<const CSoundEvent&>(event);
  if (!brains::Hears(owner, noise.source.position, noise.source.radius)) return false;
  const D3DXVECTOR3 at(noise.source.position[0], noise.source.position[1], noise.source.position[2]);
  // A noise heard during a walk before the timer expires is dropped, unlike a request in Absorb,
  // which still stores its place.
  if (Walking() && replanTimer.IsExpired()) {
    checkPoint = at;
    PlanApproach();
  } else if (state == SEARCH || state == NOTHING_FOUND) {
    checkPoint = at;
  }
  return false;
}

void CCheckBehavior::Reattach(CEntity* entity) {
  owner = entity;
  if (move) move->Reattach(entity);
  if (stanceChange) stanceChange->Reattach(entity);
}

// The move and the stance change are written twice, as plain pointers and
// again behind presence flags; reading the second copy frees the first.
void CCheckBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Int(state);
  // Update answers false for a state it does not know, so a loaded 6 would leave a check that
  // never ends.
  if (ar.Loading() && (state < NOTHING || state > NOTHING_FOUND)) ar.Refuse("a check state out of range");
  ar.Vec(checkPoint);
  ar.Behavior(move);
  ar.Behavior(stanceChange);
  ar.OptionalBehavior(move);
  ar.OptionalBehavior(stanceChange);
}
