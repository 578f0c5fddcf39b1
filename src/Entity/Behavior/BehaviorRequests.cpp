#include "Entity/Behavior/BehaviorRequests.h"

#include <map>

#include "Entity/Behavior/Behavior.h"
#include "core/XmlTree.h"

namespace {

std::map<std::string, BehaviorRequestMaker>& Makers() {
  static std::map<std::string, BehaviorRequestMaker> makers;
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
