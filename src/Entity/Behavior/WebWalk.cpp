/*
 * Plans a walk in a fixed order: prepare the filter, flood the web, reserve the chosen node, build
 * the path and hand the caller a new CMoveBehavior to own.
 */
#include "Entity/Behavior/WebWalk.h"

#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Entity.h"
#include "Entity/Misc/WaypointSearch.h"
#include "Entity/Misc/WebAnalizer.h"

WebWalkPlan PlanWebWalk(CEntity* owner, CWebAnalizerFilter& filter, const D3DXVECTOR3& target, float radius,
                        CMoveBehavior** move) {
  *move = nullptr;
  // Both are set before Analize runs, since the filter's choice is read from chosen and
  // chosenIndex right after it.
  filter.owner = owner;
  filter.target = target;
  CWebAnalizer analyzer;
  analyzer.SetFilter(&filter);
  analyzer.SetOwner(owner);
  if (!owner || !owner->Ability<CRpgAb>(kRpgSlot)) return WebWalkPlan::kNoRpg;
  analyzer.Analize(owner->GetPosition(), radius);
  if (!filter.chosen || filter.chosenIndex < 0) return WebWalkPlan::kNoNode;
  if (filter.chosen->node >= 0) BusyWayPoint(uint32_t(filter.chosen->node), 5.0f);
  CPathTraking path;
  path.owner = owner;
  path.BuildFromAnalysis(&analyzer, filter.chosenIndex, true);
  *move = new CMoveBehavior(path);
  return WebWalkPlan::kWalk;
}
