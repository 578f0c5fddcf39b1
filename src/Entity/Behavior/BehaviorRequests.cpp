#include "Entity/Behavior/BehaviorRequests.h"

#include <map>
#include <vector>

#include "Entity/Behavior/BattleBehavior.h"
#include "Entity/Behavior/Behavior.h"
#include "Entity/Behavior/CoverAttackBehavior.h"
#include "Entity/Behavior/CoverBehavior.h"
#include "Entity/Behavior/FightBehavior.h"
#include "Entity/Brain/AIObjectRegistry.h"
#include "core/XmlTree.h"
// The investigation behaviours: requested with a point, or the entity feared.
#include "Entity/Behavior/CheckBehavior.h"
#include "Entity/Behavior/FearBehavior.h"
#include "Entity/Behavior/SearchBehavior.h"

// The AI's behaviours that take script arguments, where the program has them.
#include "Entity/Behavior/HelicopterBehavior.h"
#if __has_include("Entity/Behavior/MoveBehavior.h")
#include "Entity/Behavior/MoveBehavior.h"
#define ENGINE_HAS_MOVE_BEHAVIOR 1
#endif
#if __has_include("Entity/Behavior/ToStayBehavior.h")
#include "Entity/Behavior/ToStayBehavior.h"
#define ENGINE_HAS_TOSTAY_BEHAVIOR 1
#endif
#if __has_include("Entity/Behavior/AnimationBehavior.h")
#include "Entity/Behavior/AnimationBehavior.h"
#define ENGINE_HAS_ANIMATION_BEHAVIOR 1
#endif
#include "Entity/Behavior/ActionBehavior.h"
#include "Entity/Behavior/TeamMateBehavior.h"

namespace {

AIObjCoverPoint* FreeCoverMarkerAt(const D3DXVECTOR3& point) {
  const AIObjectRegistry* registry = GetAIObjectRegistry();
  std::vector<SpecAIObject*> found;
  if (!registry || !registry->FindInRadius(AIObjectType::CoverPoint, point, 1.0f, found)) return nullptr;
  for (SpecAIObject* object : found)
    if (auto* marker = dynamic_cast<AIObjCoverPoint*>(object))
      if (!marker->occupied) return marker;
  return nullptr;
}

using MakerMap = std::map<std::string, BehaviorRequestMaker>;

MakerMap BuiltInMakers() {
  MakerMap makers;
  makers["Battle"] = [](const BehaviorRequest& r) -> CBehavior* { return new CBattleBehavior(r.target); };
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
  // The cover attack takes the free cover marker standing at the point (the
  // searches answer markers by their position); none there: no marker, and
  // the behaviour ends at its first update.
  makers["CoverAttack"] = [](const BehaviorRequest& r) -> CBehavior* {
    return new CCoverAttackBehavior(FreeCoverMarkerAt(r.point));
  };
  makers["Fight"] = [](const BehaviorRequest& r) -> CBehavior* { return new CFightBehavior(r.target, r.point); };
  // The action takes its target, action name, movement style and whether it
  // puts the actor at the target; the team-mate its leader (null: the player).
  makers["Action"] = [](const BehaviorRequest& r) -> CBehavior* {
    auto* action = new CActionBehavior(r.target, r.text, r.param);
    action->teleport = r.teleport;
    return action;
  };
  makers["TeamMate"] = [](const BehaviorRequest& r) -> CBehavior* { return new CTeamMateBehavior(r.target); };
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

// Builders entered at run time; they serve before the program's own.
MakerMap& EnteredMakers() {
  static MakerMap makers;
  return makers;
}

bool RegisterBehaviorRequest(const std::string& name, BehaviorRequestMaker maker) {
  return maker && EnteredMakers().emplace(name, maker).second;
}

void RegisterInvestigationRequests() {
  RegisterBehaviorRequest("Search", [](const BehaviorRequest& r) -> CBehavior* { return new CSearchBehavior(r.point); });
  RegisterBehaviorRequest("Check", [](const BehaviorRequest& r) -> CBehavior* { return new CCheckBehavior(r.point); });
  RegisterBehaviorRequest("FoundCorpse",
                          [](const BehaviorRequest& r) -> CBehavior* { return new CFoundCorpseBehavior(r.point); });
  RegisterBehaviorRequest("Fear", [](const BehaviorRequest& r) -> CBehavior* { return new CFearBehavior(r.target); });
}

CBehavior* MakeRequestedBehavior(const std::string& name, const BehaviorRequest& request) {
  const auto entered = EnteredMakers().find(name);
  if (entered != EnteredMakers().end())
    if (CBehavior* made = entered->second(request)) return made;
  const auto it = Makers().find(name);
  if (it != Makers().end()) return it->second(request);
  if (name == "Stay" || name == "Patrol" || name == "Helicopter") return FromFactory(name, request);
  // A behaviour whose constructor takes the request's arguments and that
  // has entered no builder: a factory creator would drop the arguments.
  return nullptr;
}

bool IsBattleFiring(const CBehavior* battle) {
  const auto* b = dynamic_cast<const CBattleBehavior*>(battle);
  return b && b->GetState() == CBattleBehavior::FIRE;
}

bool SetBattleEnemy(CBehavior* battle, CEntity* enemy) {
  auto* b = dynamic_cast<CBattleBehavior*>(battle);
  if (!b) return false;
  b->SetEnemy(enemy);
  return true;
}

bool IsBattleMoving(const CBehavior* battle) {
  const auto* b = dynamic_cast<const CBattleBehavior*>(battle);
  return b && b->GetState() == CBattleBehavior::MOVE;
}

CBehavior* MakeBattleCover(CEntity* owner, CEntity* enemy, float radius) {
  CoverSearchResult found;
  found.owner = owner;
  found.enemy = enemy;
  if (!owner || !enemy || !FindCoverPoint(found, radius)) return nullptr;
  return new CCoverBehavior(enemy, found.marker);
}

bool CoverMissed(const CBehavior* cover) {
  const auto* c = dynamic_cast<const CCoverBehavior*>(cover);
  return c && c->coverMissed;
}


// The helicopter takes the script's order to fly to a point.
bool HelicopterFlyTo(CBehavior* helicopter, const D3DXVECTOR3& point) {
  auto* h = dynamic_cast<CHelicopterBehavior*>(helicopter);
  if (!h) return false;
  h->FlyTo(point);  // without a path there it hovers and plans again
  return true;
}

bool CoverAttackFindsAttack(CBehavior* coverAttack, const D3DXVECTOR3& target) {
  auto* b = dynamic_cast<CCoverAttackBehavior*>(coverAttack);
  return b && b->FindAttackAnimation(target);
}
bool CoverAttackCanAttack(CBehavior* coverAttack, const D3DXVECTOR3& target) {
  auto* b = dynamic_cast<CCoverAttackBehavior*>(coverAttack);
  return b && b->CanAttack(target);
}
bool FindCoverAttackPoint(CEntity* enemy, CEntity* attacker, const D3DXVECTOR3& target, D3DXVECTOR3* point) {
  const AIObjCoverPoint* marker = FindCoverAttackPoint(enemy, attacker, target);
  if (!marker) return false;
  if (point) *point = marker->position;
  return true;
}
