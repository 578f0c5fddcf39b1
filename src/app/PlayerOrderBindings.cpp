/*
 * Connects the player orders to the entity system by filling a PlayerOrderHooks record with
 * functions, so that its users can work with integer IDs. Hooks that take an entity ID look the
 * entity up at the time of the call, and queries about a missing one answer with a plain value
 * such as false or -1. Most orders go to the script API, while a fight goes straight to the
 * behaviour ability. BindPlayerOrderHooks must run before the hooks are used, and it also sets the
 * hook for the cursor's hint text.
 */
#include "app/PlayerOrderBindings.h"

#include <type_traits>
#include <vector>

#include "entity/Entity.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/BrainAb.h"
#include "entity/abilities/InventoryAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/Behavior.h"
#include "entity/behaviours/BehaviorRequests.h"
#include "entity/brains/Brain.h"
#include "entity/brains/EventQueue.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/helpers/WaypointSearch.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "game/PlayerController.h"
#include "game/PlayerOrderHooks.h"
#include "game/interface/InterfaceHooks.h"
#include "persons/animation/AnimationMapping.h"
#include "physics/ragdolls/Ragdoll.h"
#include "platform/physx/physx.h"
#include "persons/PersonTable.h"
#if __has_include("entity/behaviours/ActionBehavior.h")
#include "entity/behaviours/ActionBehavior.h"
// Without the header this stays undefined, and ActionTarget answers -1 for every ID.
#define ENGINE_HAS_ACTION_BEHAVIOR 1
#endif

namespace {

// The game's entity of the ID (none for -1).
CEntity* OrderEntity(int id) { return entityscript::GetEntityByID(uint32_t(id)); }

CBehaviorAb* Behaviors(int id) {
  CEntity* e = OrderEntity(id);
  return e ? e->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
}

// Callers must check for null: a missing entity and one without the behaviour ability both end
// that way.
CBehavior* CurrentBehavior(int id) {
  CBehaviorAb* ab = Behaviors(id);
  if (!ab) return nullptr;
  return ab->GetRunning();
}

// The entity an action behaviour works on, by whichever accessor it offers.
template <class A>
auto TargetOf(A* a, int) -> decltype(a->GetTarget(), (CEntity*)nullptr) {
  return a->GetTarget();
}
// The 0 passed by ActionTarget picks the overload. The int version matches exactly and wins if the
// type has GetTarget; otherwise it drops out, and this one, which needs an int to long conversion,
// is next.
template <class A>
auto TargetOf(A* a, long) -> decltype(a->target, (CEntity*)nullptr) {
  return a->target;
}
// An ellipsis ranks last, so this is chosen only when the type offers neither accessor.
template <class A>
CEntity* TargetOf(A*, ...) {
  return nullptr;
}

int ActionTarget(int id) {
#ifdef ENGINE_HAS_ACTION_BEHAVIOR
  // The cast gives null both for no behaviour and for one that is not an action, so each of them
  // answers -1.
  auto* action = dynamic_cast<CActionBehavior*>(CurrentBehavior(id));
  CEntity* target = action ? TargetOf(action, 0) : nullptr;
  return target ? target->GetID() : -1;
#else
  (void)id;
  return -1;
#endif
}

}  // namespace

void BindPlayerOrderHooks() {
  PlayerOrderHooks h;
  h.heroId = [] {
    GameMgr* g = game();
    // A missing game, entity manager or player gives 0 here, while other hooks use -1 for no
    // entity.
    const CEntity* player = g && g->m_pEM ? g->m_pEM->GetPlayer() : nullptr;
    return player ? int(player->GetID()) : 0;
  };
  h.exists = [](int id) { return OrderEntity(id) != nullptr; };
  h.position = [](int id, float out[3]) {
    CEntity* e = OrderEntity(id);
    // On false, out keeps what the caller had in it.
    if (!e) return false;
    const D3DXVECTOR3& p = e->GetPosition();
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
    return true;
  };
  h.ask = [](int id, int kind, int asker, float answer[3]) {
    CEntity* e = OrderEntity(id);
    if (!e) return false;
    CQuestionEvent question;
    question.sender = asker;
    question.target = id;
    question.record.question = kind;
    // The answer is read from the record right after this call, so the receiver has to fill it in
    // before SendEvent returns.
    e->SendEvent(question);
    // Copied whether or not the question was answered, so the caller must look at the result
    // before using the position.
    for (int i = 0; i < 3; ++i) answer[i] = question.record.answerPosition[i];
    return question.record.answered != 0;
  };
  h.behaviorType = [](int id) {
    CBehavior* b = CurrentBehavior(id);
    return b ? b->typeId : -1;
  };
  h.actionTarget = ActionTarget;
  h.animation = [](int id, OrderAnimationState* out) {
    CEntity* e = OrderEntity(id);
    auto* ab = e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
    const AnimationMappingEntry* entry = ab ? ab->CurrentEntry() : nullptr;
    // No entity, no animation ability and no current entry all end here, with out unchanged.
    if (!entry) return false;
    out->name = entry->name;
    out->ignoreAction = entry->ignoreAction;
    out->notVisible = entry->notVisible;
    return true;
  };
  // Orders go the way the scripts' requests go (the style is the move's
  // group and the action's parameter).
  h.move = [](int id, const float point[3], const std::string& style) {
    entityscript::EntityMove(OrderEntity(id), Vec3(point[0], point[1], point[2]), style);
  };
  h.action = [](int id, int target, const std::string& action, const std::string& style) {
    entityscript::EntityAction(OrderEntity(id), OrderEntity(target), action, style);
  };
  h.stayInstant = [](int id) { entityscript::EntityInstantStay(OrderEntity(id)); };
  h.playAnimation = [](int id, const std::string& name) { entityscript::EntityAnimation(OrderEntity(id), name); };
  h.stay = [](int id) { entityscript::EntityStay(OrderEntity(id)); };
  h.entityOfActor = [](const NxActor* actor) {
    // Persons' bodies carry their person's link; a person's entity has the
    // person's index as its ID.
    const auto* link = actor ? static_cast<const RagdollBodyLink*>(actor->userData) : nullptr;
    // The order matters: the link is tested for null before its kind is read, and the person index
    // is used only when the kind matches. It must then lie between 0 and kPersonTableSize - 1.
    if (!link || link->kind != kRagdollLinkKind || link->person < 0 || link->person >= kPersonTableSize) return -1;
    CEntity* e = OrderEntity(link->person);
    // An entity with that ID but no person record is turned away as well.
    return e && e->GetPersRecord() ? e->GetID() : -1;
  };
  h.interaction = [](int id, OrderInteraction* out) {
    CEntity* e = OrderEntity(id);
    CRpgAb* rpg = e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr;
    if (!rpg) return false;
    const std::map<std::string, int>& table = RpgParamTable();
    // A name that the table lacks gives null, and the fields below then take their defaults: not
    // usable, hint line -1, empty cursor name. The hook still returns true, since false means
    // there is no RPG ability to ask.
    const auto param = [&](const char* key) -> const CVar* {
      const auto it = table.find(key);
      return it == table.end() ? nullptr : &rpg->Param(it->second);
    };
    const CVar* usable = param("InteractivePerson");
    const CVar* text = param("InteractiveText");
    const CVar* cursor = param("InteractiveCursorName");
    out->usable = usable && usable->boolValue;
    out->hintLine = text ? text->intValue : -1;
    out->cursorName = cursor ? cursor->text : std::string();
    return true;
  };
  h.isDoor = [](int id) {
    CEntity* e = OrderEntity(id);
    CBrainAb* brains = e ? e->Ability<CBrainAb>(kBrainSlot) : nullptr;
    return brains && brains->GetBrain(kBrainTypeDoor) != nullptr;
  };
  h.hasActionAnimation = [](int id, int other, const std::string& action) {
    CEntity* e = OrderEntity(id);
    CEntity* o = OrderEntity(other);
    CAnimationHelper* helper = GetAnimationHelper();
    return e && o && helper && helper->GetActionAnimationName(e, o, action) != nullptr;
  };
  h.hasItem = [](int id, const std::string& item) {
    CEntity* e = OrderEntity(id);
    CInventoryAb* inventory = e ? e->Ability<CInventoryAb>(kInventorySlot) : nullptr;
    return inventory && inventory->HasItem(item);
  };
  h.fight = [](int id, int target, const float point[3]) {
    CBehaviorAb* ab = Behaviors(id);
    BehaviorRequest r;
    r.target = OrderEntity(target);
    r.point = D3DXVECTOR3(point[0], point[1], point[2]);
    // Made only when there is an ability to hand it to; otherwise a behaviour would be created
    // that nothing takes.
    CBehavior* fight = ab ? MakeRequestedBehavior("Fight", r) : nullptr;
    if (!fight) return false;
    ab->SetBehaviorInstant(fight);
    return true;
  };
  h.setLocked = [](int id, bool locked) {
    if (CBehaviorAb* ab = Behaviors(id)) ab->SetLocked(locked);
  };
  h.pathExists = [](int32_t from, int32_t to) {
    // Tested before the casts, because -1 as uint32_t would become 4294967295.
    if (from < 0 || to < 0) return false;
    AStartPathFinder finder;
    // FindPath needs somewhere to put the route; only its result is used here.
    std::vector<uint32_t> path;
    return finder.FindPath(uint32_t(from), uint32_t(to), path);
  };
  SetPlayerOrderHooks(h);
  // The selected item's hint names the usable entity under the cursor.
  SetCursorEntityTextHook([]() -> int32_t {
    const int32_t id = PlayerController::Get().entityUnderCursor;
    OrderInteraction interaction;
    // Fetches the registered hooks at the time of the call, since the local h is gone by then.
    const PlayerOrderHooks& hooks = GetPlayerOrderHooks();
    // Each test guards the next one. The -1 for no hint is the same value that interaction gives
    // when the entity has no text parameter.
    if (id < 0 || !hooks.interaction || !hooks.interaction(id, &interaction)) return -1;
    return interaction.hintLine;
  });
}
