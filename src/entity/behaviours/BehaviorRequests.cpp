#include "entity/behaviours/BehaviorRequests.h"

#include <map>

#include "entity/behaviours/Behavior.h"
#include "base/files/XmlTree.h"

// The AI's behaviours that take script arguments, where the program has them.
#if __has_include("entity/behaviours/MoveBehavior.h")
#include "entity/behaviours/MoveBehavior.h"
#define ENGINE_HAS_MOVE_BEHAVIOR 1
#endif
#if __has_include("entity/behaviours/ToStayBehavior.h")
#include "entity/behaviours/ToStayBehavior.h"
#define ENGINE_HAS_TOSTAY_BEHAVIOR 1
#endif
#include "entity/behaviours/ActionBehavior.h"
#if __has_include("entity/behaviours/AnimationBehavior.h")
#include "entity/behaviours/AnimationBehavior.h"
#define ENGINE_HAS_ANIMATION_BEHAVIOR 1
#endif

namespace {

using MakerMap = std::map<std::string, BehaviorRequestMaker>;

MakerMap BuiltInMakers() {
  MakerMap makers;
#ifdef ENGINE_HAS_MOVE_BEHAVIOR
  makers["Move"] = [](const BehaviorRequest& r) -> CBehavior* { return new CMoveBehavior(r.point, r.text); };
#endif
#ifdef ENGINE_HAS_TOSTAY_BEHAVIOR
  makers["ToStay"] = [](const BehaviorRequest& r) -> CBehavior* { return new CToStayBehavior(r.flag != 0); };
#endif
#ifdef ENGINE_HAS_ANIMATION_BEHAVIOR
  // Group mode plays from the named group without end; the animation
  // behaviour has no time limit, so a limit is not applied.
  makers["Animation"] = [](const BehaviorRequest& r) -> CBehavior* {
    return new CAnimationBehavior(r.text, r.flag != 0);
  };
#endif
  // The target, the action's name, its movement style and whether the actor
  // is put at the target instead of walking there.
  makers["Action"] = [](const BehaviorRequest& r) -> CBehavior* {
    auto* action = new CActionBehavior(r.target, r.text, r.param);
    action->teleport = r.teleport;
    return action;
  };
  return makers;
}

MakerMap& Makers() {
  static MakerMap makers = BuiltInMakers();
  return makers;
}

// Types whose factory creator builds the whole request: Stay takes nothing,
// Patrol reads its route from the node's "path".
CBehavior* FromFactory(const std::string& name, const BehaviorRequest& request) {
  XmlNode node("behavior");
  if (name == "Patrol") node.AddAttribute("path", request.text);
  CBehavior* made = BehaviorFactory::Instance().Create(name, &node);
  node.Destroy();
  return made;
}

}  // namespace

bool RegisterBehaviorRequest(const std::string& name, BehaviorRequestMaker maker) {
  return maker && Makers().emplace(name, maker).second;
}

CBehavior* MakeRequestedBehavior(const std::string& name, const BehaviorRequest& request) {
  const auto it = Makers().find(name);
  if (it != Makers().end()) return it->second(request);
  if (name == "Stay" || name == "Patrol") return FromFactory(name, request);
  // A behaviour whose constructor takes the request's arguments and that
  // has entered no builder: a factory creator would drop the arguments.
  return nullptr;
}

// The battle and helicopter behaviours come with the AI: until then no
// behaviour of their types exists, and nothing answers.
bool IsBattleFiring(const CBehavior*) { return false; }
bool HelicopterFlyTo(CBehavior*, const D3DXVECTOR3&) { return false; }
