/*
 * Moves an entity between waypoints around a centre until a timer runs out, then ends in the
 * battle stance. In Update, kNothing is the decision point: the timer either lets PlanWalk start a
 * walk or leads to the closing animation and the stance change, while a finished walk leads
 * through a search animation back to kNothing. The walk and the stance change are sub-behaviours
 * owned here and attached to the same owner. Events change only the centre, which the next planned
 * walk uses. The free functions also serve the patrol behaviours.
 */
#include "entity/behaviours/WanderBehavior.h"

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/AnimationBehavior.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/behaviours/ToStayBehavior.h"
#include "entity/brains/EventQueue.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/helpers/WaypointSearch.h"
#include "entity/helpers/WebAnalizer.h"
#include "entity/control/EntityList.h"
#include "entity/EntitySaveArchive.h"

float RpgParamByKey(const CEntity* owner, const char* key, float fallback) {
  const CRpgAb* rpg = owner ? owner->Ability<CRpgAb>(kRpgSlot) : nullptr;
  if (!rpg) return fallback;
  // The first parameter with a matching name wins.
  for (const CVar& p : rpg->params)
    if (p.name == key) return p.floatValue;
  return fallback;
}

void PostOwnerPhrase(const CEntity* owner, const char* phrase) {
  if (!owner) return;
  // The event is not deleted here; it is passed on to the queue by pointer.
  auto* e = new CSpeakerEvent();
  EventSoundDesc d;
  d.name = phrase;
  e->SetPhrase(d);
  e->sender = e->target = owner->GetID();
  GetEventQueue()->Post(e);
}

CWanderBehavior::CWanderBehavior(const D3DXVECTOR3& c) : centre(c) {
  typeId = 11;
  className = "CWanderBehavior";
  wanderTimer.running = true;
  wanderTimer.autoCheck = true;
  wanderTimer.duration = 60.0f;
  wanderTimer.startTime = GetStepTime()->now;
}

CWanderBehavior::~CWanderBehavior() {
  delete toStay;
  delete move;
}

void CWanderBehavior::Start() {
  // Made by name (an entity description) the wander has no centre: it
  // roams around where it starts rather than the world's origin.
  if (owner && D3DXVec3Length(&centre) < 1.1920929e-7f) centre = owner->GetPosition();
  wanderTimer.autoCheck = true;
  wanderTimer.expired = false;
  wanderTimer.duration = 60.0f;
  wanderTimer.startTime = GetStepTime()->now;
  // The character's own wander time replaces the 60 seconds set above; without an RPG ability the
  // default stays.
  if (owner && owner->Ability<CRpgAb>(kRpgSlot))
    wanderTimer.Start(RpgParamByKey(owner, "Rpg::NPC_WanderTime", 60.0f));
  state = kNothing;
}

void CWanderBehavior::Say(const char* phrase) const { PostOwnerPhrase(owner, phrase); }

CMoveBehavior* NewWanderWalk(CEntity* owner, const D3DXVECTOR3& centre, float radius) {
  // The filter carries the request (owner and target) into the analysis and the result (chosen and
  // chosenIndex) out of it, so it has to stay alive until the path has been built.
  CWebAnalizerFilter_WanderPoint filter;
  filter.owner = owner;
  filter.target = centre;
  CWebAnalizer analyzer;
  analyzer.SetFilter(&filter);
  analyzer.SetOwner(owner);
  if (!owner || !owner->Ability<CRpgAb>(kRpgSlot)) return nullptr;
  analyzer.Analize(owner->GetPosition(), radius);
  // With no waypoint chosen the walk leads to the centre itself, so null is returned only for a
  // missing owner or RPG ability.
  if (!filter.chosen || filter.chosenIndex < 0) return new CMoveBehavior(centre, std::string());
  // Reserved: no other analysis picks the node for the next 5 seconds.
  if (filter.chosen->node >= 0) BusyWayPoint(uint32_t(filter.chosen->node), 5.0f);
  CPathTraking path;
  path.owner = owner;
  path.BuildFromAnalysis(&analyzer, filter.chosenIndex, true);
  return new CMoveBehavior(path);
}

void CWanderBehavior::PlanWalk() {
  delete move;
  // The default range of 20 gives a radius of 20 * 100 = 2000. The search spreads from the owner's
  // position, while the filter is given the centre as its target.
  move = NewWanderWalk(owner, centre, RpgParamByKey(owner, "Rpg::WPF_WebRange", 20.0f) * 100.0f);
  if (!move) return;
  move->Attach(owner);
  move->Start();
  state = kMove;
}

// The phrase is posted even when there is no animation. False tells Update that there is nothing
// to wait for, and the state is left unchanged.
bool CWanderBehavior::StartSearch() {
  Say("Wondering");
  const CAnimationHelper* helper = GetAnimationHelper();
  const AnimationMappingEntry* entry = helper ? helper->GetSearchAnimation(owner) : nullptr;
  if (!entry) return false;
  if (CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot)) animation->PlayAnimation(entry);
  state = kSearch;
  return true;
}

bool CWanderBehavior::StartNothingFound() {
  Say("NothingFound");
  const CAnimationHelper* helper = GetAnimationHelper();
  const AnimationMappingEntry* entry = helper ? helper->GetNothingFoundAnimation(owner) : nullptr;
  if (!entry) return false;
  if (CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot)) animation->PlayAnimation(entry);
  state = kNothingFound;
  return true;
}

// The target is the battle stance. Reaching kToStay is final: no path in Update leads back to
// walking.
void CWanderBehavior::StartToStay() {
  delete toStay;
  toStay = new CToStayBehavior(true);
  toStay->Attach(owner);
  toStay->Start();
  state = kToStay;
}

bool CWanderBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  // The timer is looked at only between activities, so a walk or search in progress is played to
  // its end. With 60 seconds allowed, a walk begun at second 58 that takes 10 seconds is
  // completed, and so is the search after it, before the expiry is acted on.
  if (state == kNothing) {
    bool expired = false;
    if (wanderTimer.running) {
      if (wanderTimer.autoCheck) wanderTimer.Update();
      expired = wanderTimer.expired;
    }
    if (expired) {
      if (!StartNothingFound()) StartToStay();
    } else {
      PlanWalk();
    }
  }
  // The switch also runs after the block above, so a walk or animation chosen there gets its first
  // step in this same update.
  switch (state) {
    case kSearch:
      if (AnimationStep()) state = kNothing;
      break;
    case kMove:
      if (move && move->Update() && !StartSearch()) state = kNothing;
      break;
    case kNothingFound:
      if (AnimationStep()) StartToStay();
      break;
    case kToStay:
      // The wander ends together with the stance change, which is at once when the entity is
      // already in its battle state.
      return toStay ? toStay->Update() : true;
    default:
      break;
  }
  return false;
}

// Takes ownership of the newer behaviour and deletes it whatever its class. Only its centre is
// taken over; the timer and the walk in progress go on.
void CWanderBehavior::Absorb(CBehavior* newer) {
  if (auto* n = dynamic_cast<CWanderBehavior*>(newer)) centre = n->centre;
  delete newer;
}

bool CWanderBehavior::HandleEvent(CEvent& event) {
  const EntityList* list = owner ? owner->GetList() : nullptr;
  const CEntity* sender = list ? list->GetByID(event.sender) : nullptr;
  // Events from the owner's own hostility group are left unhandled. A sender that the list does
  // not know is not filtered out here.
  if (sender && sender->hostilityGroup == owner->hostilityGroup) return false;
  // This test has to come before the cast, since only these two types are read as a CSoundEvent.
  if (event.type != kEventSound && event.type != kEventDangerous) return false;
  const auto& noise = static_cast<const CSoundEvent&>(event);
  const D3DXVECTOR3& p = owner->GetPosition();
  const float at[3] = {p.x, p.y, p.z};
  // A noise out of hearing still counts as handled, but brings neither a phrase nor a new centre.
  if (!owner->Ability<CBehaviorAb>(kBehaviorSlot) ||
      !IsInHearingRange(noise.source.position, noise.source.radius, at, 2.0f))
    return true;
  Say(event.type == kEventSound ? "UNDANGEROUS" : "Dangerous");
  // The current walk is not cut short; the new centre takes effect at the next PlanWalk.
  centre = D3DXVECTOR3(noise.source.position[0], noise.source.position[1], noise.source.position[2]);
  return true;
}

void CWanderBehavior::Reattach(CEntity* entity) {
  owner = entity;
  if (toStay) toStay->Reattach(entity);
  if (move) move->Reattach(entity);
}

void CWanderBehavior::DebugDisplay() { DrawLabelText("Wander"); }

void CWanderBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Vec(centre);
  ar.Timer(wanderTimer);
  ar.Int(state);
  if (ar.Loading() && (state < kNothing || state > kToStay)) ar.Refuse("a wander state out of range");
  ar.OptionalBehavior(toStay);
  ar.OptionalBehavior(move);
}
