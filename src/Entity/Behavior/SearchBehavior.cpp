/*
 * Two behaviours that work through a row of states, most of which run a child behaviour or an
 * animation until it reports its end. Both begin with StartBattleStance and walk with WalkNear;
 * the search ends in a wander it runs itself, while the corpse behaviour puts a new wander into
 * the entity's behaviour slot. The children are driven from here, so the parent owns them, deletes
 * them and passes Reattach and Serialize on to them.
 */
#include "Entity/Behavior/SearchBehavior.h"

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Behavior/LookAtBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/ToStayBehavior.h"
#include "Entity/Behavior/WanderBehavior.h"
#include "Entity/Behavior/WebWalk.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "Entity/Misc/WebAnalizer.h"

namespace {
// Replaces the walk by a new one, started, to the web node nearest to the
// place (the walk ends there, not at the place itself).
WebWalkPlan WalkNear(CEntity* owner, const D3DXVECTOR3& place, float tolerance, CMoveBehavior*& move) {
  // The old walk goes first and the pointer is cleared, so a plan that fails does not leave it
  // dangling.
  delete move;
  move = nullptr;
  CWebAnalizerFilter_SafeMovePoint filter;
  const float radius = RpgParamByKey(owner, "Rpg::SPF_WebRange", 20.0f) * 100.0f;
  const WebWalkPlan plan = PlanWebWalk(owner, filter, place, radius, &move);
  if (plan != WebWalkPlan::kWalk) return plan;
  move->Attach(owner);
  move->tolerance = tolerance;
  move->Start();
  return plan;
}

constexpr float kSearchArrival = 200.0f;
constexpr float kCorpseNear = 300.0f;
constexpr float kCorpseAlarmRadius = 2000.0f;
}  // namespace

// ---- Search ----

CSearchBehavior::CSearchBehavior(const D3DXVECTOR3& point) : searchPoint(point) {
  typeId = 7;
  className = "CSearchBehavior";
}

CSearchBehavior::~CSearchBehavior() {
  delete toBattle;
  delete move;
  delete wander;
}

// True asks the caller to start wandering at once, which happens when there is no web node to walk
// to. With kNoRpg the result is false and the state does not change.
bool CSearchBehavior::PlanWalk() {
  switch (WalkNear(owner, searchPoint, kSearchArrival, move)) {
    case WebWalkPlan::kNoRpg:
      return false;
    case WebWalkPlan::kNoNode:
      return true;
    case WebWalkPlan::kWalk:
      break;
  }
  state = kWalk;
  return false;
}

// True means that the search animation could not be played, so the caller moves straight on to
// wandering.
bool CSearchBehavior::SpeakAndSearch() {
  PostOwnerPhrase(owner, "SEARCHTARGET");
  const CAnimationHelper* helper = GetAnimationHelper();
  if (!PlayOwnerAnimation(owner, helper ? helper->GetSearchAnimation(owner) : nullptr)) return true;
  state = kSearchAnimation;
  return false;
}

void CSearchBehavior::StartWander() {
  delete wander;
  wander = new CWanderBehavior(searchPoint);
  wander->Attach(owner);
  wander->Start();
  state = kWander;
}

bool CSearchBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  bool wanderNow = false;
  switch (state) {
    case kNotStarted:
      StartBattleStance(owner, toBattle);
      state = kDrawWeapon;
      break;
    case kWalk:
      // A walk that ends early (stuck, path used up) counts as arrival.
      if (!move || move->Update()) wanderNow = SpeakAndSearch();
      break;
    case kSearchAnimation:
      wanderNow = AnimationStep();
      break;
    case kDrawWeapon:
      if (!toBattle || toBattle->Update()) wanderNow = PlanWalk();
      break;
    case kWander:
      // While the entity is present, this is the one state that can end the search; the other
      // steps just set wanderNow.
      return !wander || wander->Update();
    default:
      break;
  }
  if (wanderNow) StartWander();
  return false;
}

// Takes ownership of the newer behaviour and deletes it even if it is not a search. During a walk
// the present move is redirected and keeps running; in any other state a new walk is planned at
// once, around the new point.
void CSearchBehavior::Absorb(CBehavior* newer) {
  if (auto* request = dynamic_cast<CSearchBehavior*>(newer)) {
    searchPoint = request->searchPoint;
    if (state == kWalk && move) {
      auto* retarget = new CMoveBehavior(searchPoint, std::string());
      retarget->tolerance = kSearchArrival;
      move->Absorb(retarget);
    } else if (PlanWalk()) {
      StartWander();
    }
  }
  delete newer;
}

// The state is left alone, so the behaviour goes on where it was. Children that are null belong to
// states not reached or not needed.
void CSearchBehavior::Reattach(CEntity* entity) {
  owner = entity;
  if (move) move->Reattach(entity);
  if (wander) wander->Reattach(entity);
  if (toBattle) toBattle->Reattach(entity);
}

void CSearchBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.UInt(state);
  if (ar.Loading() && state > kWander) ar.Refuse("a search state out of range");
  ar.Vec(searchPoint);
  ar.OptionalBehavior(move);
  ar.OptionalBehavior(wander);
  ar.OptionalBehavior(toBattle);
}

// ---- Found corpse ----

CFoundCorpseBehavior::CFoundCorpseBehavior(const D3DXVECTOR3& corpse) : corpsePosition(corpse) {
  typeId = 28;
  className = "CFoundCorpseBehavior";
}

CFoundCorpseBehavior::~CFoundCorpseBehavior() {
  delete move;
  delete lookAt;
  delete toBattle;
}

// Without a node to walk to, the person deals with the corpse from where it stands, and Play then
// decides by distance.
void CFoundCorpseBehavior::PlanWalk() {
  switch (WalkNear(owner, corpsePosition, 0.0f, move)) {
    case WebWalkPlan::kNoRpg:
      return;
    case WebWalkPlan::kNoNode:
      Arrive();
      return;
    case WebWalkPlan::kWalk:
      break;
  }
  state = MOVETO;
}

// With rotate animations the turn is a child behaviour that takes its own steps in LOOKAT. Without
// them the person is faced to the corpse and Play follows in the same step.
void CFoundCorpseBehavior::Arrive() {
  delete lookAt;
  lookAt = nullptr;
  const CAnimationHelper* helper = GetAnimationHelper();
  if (helper && helper->HasRotateAnimations(owner)) {
    lookAt = new CLookAtBehavior(corpsePosition);
    lookAt->Attach(owner);
    lookAt->Start();
    state = LOOKAT;
    return;
  }
  if (CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot)) animation->FacePoint(corpsePosition);
  Play();
}

void CFoundCorpseBehavior::Play() {
  // The persons around are alerted whether or not this one goes closer.
  auto* alarm = new CWanderEvent();
  alarm->sender = owner->GetID();
  alarm->SetRadius(kCorpseAlarmRadius);
  GetEventQueue()->Post(alarm);
  const D3DXVECTOR3 apart = corpsePosition - owner->GetPosition();
  // A corpse 450 units away, for example, still raises the alarm, but the animation is skipped.
  if (D3DXVec3Length(&apart) > kCorpseNear) {
    HandOverToWandering();
    return;
  }
  const CAnimationHelper* helper = GetAnimationHelper();
  PlayOwnerAnimation(owner, helper ? helper->GetFoundCorpseAnimation(owner) : nullptr);
  state = PLAY;
}

void CFoundCorpseBehavior::HandOverToWandering() {
  // The state is written after SetBehavior, so this object has to outlive that call. Update then
  // sees WANDER and returns true.
  if (auto* ability = owner->Ability<CBehaviorAb>(kBehaviorSlot))
    ability->SetBehavior(new CWanderBehavior(corpsePosition));
  state = WANDER;
}

bool CFoundCorpseBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  switch (state) {
    case NOTHING:
      StartBattleStance(owner, toBattle);
      state = TOBT;
      break;
    case TOBT:
      if (!toBattle || toBattle->Update()) PlanWalk();
      break;
    case MOVETO:
      if (!move || move->Update()) Arrive();
      break;
    case LOOKAT:
      if (!lookAt || lookAt->Update()) Play();
      break;
    case PLAY:
      if (AnimationStep()) HandOverToWandering();
      break;
    default:
      break;
  }
  return state == WANDER;
}

void CFoundCorpseBehavior::DebugDisplay() {
  // Indexed by state, so the names must keep the order of the enum. A state beyond WANDER gets no
  // suffix.
  static const char* const kNames[] = {" : NOTHING", " : TOBT", " : MOVETO", " : LOOKAT", " : PLAY", " : WANDER"};
  DrawLabelText(std::string("FoundCorpse") + (state <= WANDER ? kNames[state] : ""));
}

void CFoundCorpseBehavior::Reattach(CEntity* entity) {
  owner = entity;
  if (move) move->Reattach(entity);
  if (lookAt) lookAt->Reattach(entity);
  if (toBattle) toBattle->Reattach(entity);
}

void CFoundCorpseBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  // The position comes before the state here, the reverse of the search record, so the two layouts
  // are not interchangeable.
  ar.Vec(corpsePosition);
  ar.UInt(state);
  if (ar.Loading() && state > WANDER) ar.Refuse("a found-corpse state out of range");
  ar.OptionalBehavior(move);
  ar.OptionalBehavior(lookAt);
  ar.OptionalBehavior(toBattle);
}
