// Script functions that request behaviours: each builds one behaviour with
// the script's arguments and hands it to the entity's behaviour ability,
// queued or made current at once; a few act on the behaviours already there.
#include "entity/abilities/BehaviorAb.h"
#include "entity/behaviours/ActionBehavior.h"
#include "entity/behaviours/Behavior.h"
#include "entity/behaviours/BehaviorRequests.h"
#include "entity/brains/EventQueue.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "base/log/LogMgr.h"

namespace entityscript {

namespace {

// EntityHelicopterMove compares a behaviour's typeId with this number before it passes the
// behaviour to HelicopterFlyTo, so a behaviour of another type never reaches that call.
constexpr int kHelicopterType = 21;

// Null stands for a nil entity, one without a person record and one without the behaviour ability
// alike, so callers have a single pointer to test.
CBehaviorAb* BehaviorsOf(CEntity* entity) {
  CEntity* e = Usable(entity);
  return e ? e->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
}

// Builds the behaviour and hands it over; a type the program lacks requests nothing.
void Request(CEntity* entity, const char* type, const BehaviorRequest& request, bool instant) {
  // The ability is looked up before anything is built, so no behaviour is created that nobody
  // would take. Once built, the behaviour goes to the ability as a raw pointer; this function
  // neither keeps nor deletes it.
  CBehaviorAb* ab = BehaviorsOf(entity);
  if (!ab) return;
  CBehavior* behavior = MakeRequestedBehavior(type, request);
  if (!behavior) return;
  if (instant)
    ab->SetBehaviorInstant(behavior);
  else
    ab->SetBehavior(behavior);
}

// Fields that are not set here keep the defaults of BehaviorRequest. EntityMove and
// EntityPatrolAtPoint add their own fields to the result before they send it.
BehaviorRequest At(const Vec3& point) {
  BehaviorRequest r;
  r.point = point;
  return r;
}

// The mode travels in flag: 0 when the name is that of an animation, 1 when EntityAnimationGroup
// asks for a group.
BehaviorRequest Animation(const std::string& name, int groupMode) {
  BehaviorRequest r;
  r.text = name;
  r.flag = groupMode;
  return r;
}

// The limit has its own marker, so a limit of 0 still arrives as a limit that was given, unlike a
// request from Animation() alone.
BehaviorRequest TimedAnimation(const std::string& name, float timeLimit) {
  BehaviorRequest r = Animation(name, 0);
  r.timeLimit = timeLimit;
  r.hasTimeLimit = true;
  return r;
}

// The target is stored unchecked, so each EntityAction overload tests it with Usable before
// calling this.
BehaviorRequest Action(CEntity* target, const std::string& action, const std::string& param, bool teleport) {
  BehaviorRequest r;
  r.target = target;
  r.text = action;
  r.param = param;
  r.teleport = teleport;
  return r;
}

}  // namespace

void EntityStay(CEntity* entity) { Request(entity, "Stay", BehaviorRequest(), false); }
void EntityInstantStay(CEntity* entity) { Request(entity, "Stay", BehaviorRequest(), true); }

void EntityMove(CEntity* entity, const Vec3& point, const std::string& group) {
  BehaviorRequest r = At(point);
  r.text = group;
  Request(entity, "Move", r, false);
}
// The flag has no effect: true and false both queue the same move with an empty group.
void EntityMove(CEntity* entity, const Vec3& point, bool) { EntityMove(entity, point, std::string()); }

void EntitySearch(CEntity* entity, const Vec3& point) { Request(entity, "Search", At(point), false); }
void EntityCheck(CEntity* entity, const Vec3& point) { Request(entity, "Check", At(point), false); }

void EntityAction(CEntity* actor, CEntity* target, const std::string& action) {
  // Request checks only the actor, so an unusable target has to be stopped here, or it would
  // travel inside the request.
  if (!Usable(target)) return;
  Request(actor, "Action", Action(target, action, std::string(), false), false);
}
void EntityAction(CEntity* actor, CEntity* target, const std::string& action, const std::string& param) {
  if (!Usable(target)) return;
  Request(actor, "Action", Action(target, action, param, false), false);
}
void EntityAction(CEntity* actor, CEntity* target, const std::string& action, bool walk) {
  if (!Usable(target)) return;
  // The script says whether to walk while the request says whether to teleport, hence the
  // negation: walk = false gives teleport = true. The other two overloads pass teleport = false,
  // which equals walk = true.
  Request(actor, "Action", Action(target, action, std::string(), !walk), false);
}

// No behaviour is built here. The actor is sent a question event that carries the old and new
// target and action, and all three entities must be usable or nothing is sent.
void ChangeAction(CEntity* actor, CEntity* oldTarget, CEntity* newTarget, const std::string& oldAction,
                  const std::string& newAction) {
  CEntity* a = Usable(actor);
  if (!a || !Usable(oldTarget) || !Usable(newTarget)) return;
  ActionChangeRecord change;
  change.oldTarget = oldTarget;
  change.oldAction = oldAction;
  change.newTarget = newTarget;
  change.newAction = newAction;
  CQuestionEvent question;
  question.target = a->GetID();
  question.record.question = kQuestionChangeAction;
  // The event holds only the address of a local record, which is gone when this function returns.
  // Whoever handles the question must copy what it needs and not keep the pointer.
  question.record.argument = &change;
  a->SendEvent(question);
}

void EntityPatrol(CEntity* entity, const std::string& path) {
  BehaviorRequest r;
  r.text = path;
  Request(entity, "Patrol", r, false);
}

void EntityPatrolAtPoint(CEntity* entity, const Vec3& point, float range) {
  BehaviorRequest r = At(point);
  // The request takes a hundredth of the script's number: a range of 250 is sent as 2.5. The point
  // is passed on unscaled.
  r.value = range * 0.01f;
  Request(entity, "PatrolAtPoint", r, false);
}

void EntityToStay(CEntity* entity, const char*) {
  BehaviorRequest r;
  r.flag = 1;  // into the battle stance, whatever the name
  Request(entity, "ToStay", r, false);
}

void EntityBattle(CEntity* entity, CEntity* enemy) {
  BehaviorRequest r;
  // An unusable enemy does not cancel the request, as an unusable leader does in EntityTeamMate;
  // the battle is then requested with a null target.
  r.target = Usable(enemy);
  Request(entity, "Battle", r, false);
}

void EntityTeamMate(CEntity* entity, CEntity* leader) {
  if (!Usable(leader)) return;
  BehaviorRequest r;
  r.target = leader;
  Request(entity, "TeamMate", r, false);
}

void EntityCoverAttack(CEntity* entity, const Vec3& point) { Request(entity, "CoverAttack", At(point), false); }

void EntityAnimation(CEntity* entity, const std::string& name) {
  Request(entity, "Animation", Animation(name, 0), false);
}
void EntityAnimation(CEntity* entity, const std::string& name, float timeLimit) {
  Request(entity, "Animation", TimedAnimation(name, timeLimit), false);
}
void EntityInstantAnimation(CEntity* entity, const std::string& name) {
  Request(entity, "Animation", Animation(name, 0), true);
}
void EntityInstantAnimation(CEntity* entity, const std::string& name, float timeLimit) {
  Request(entity, "Animation", TimedAnimation(name, timeLimit), true);
}
void EntityAnimationGroup(CEntity* entity, const std::string& name) {
  Request(entity, "Animation", Animation(name, 1), false);
}

void EntityHelicopter(CEntity* entity, const std::string& route) {
  BehaviorRequest r;
  r.text = route;
  Request(entity, "Helicopter", r, false);
}

// This steers the running behaviour instead of queuing a new one, so EntityHelicopter's behaviour
// must already be the running one. The tests go from left to right: a null behaviour is never
// read, and one of another type is never given the point. The message is logged for either case
// and also when HelicopterFlyTo returns false. The entity can be read there because BehaviorsOf
// has already ruled out null.
void EntityHelicopterMove(CEntity* entity, const Vec3& point) {
  CBehaviorAb* ab = BehaviorsOf(entity);
  if (!ab) return;
  CBehavior* b = ab->GetRunning();
  if (!b || b->typeId != kHelicopterType || !HelicopterFlyTo(b, point))
    ENGINE_LOG(3, "у entity ( %i ) отсутствует поведение Behavior::Helicopter", entity->GetID());
}

void SetAsDefaultBehavior(CEntity* entity) {
  if (CBehaviorAb* ab = BehaviorsOf(entity)) ab->SetAsDefault();
}

}  // namespace entityscript
