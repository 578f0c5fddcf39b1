// A walk over the waypoint web to the node a point filter chooses: the
// common first step of the behaviours that go somewhere to look or hide.
#pragma once

#include "platform/d3dx/d3dx_math.h"

class CEntity;
class CMoveBehavior;
class CWebAnalizerFilter;

enum class WebWalkPlan {
  kNoRpg,   // the owner has no RPG ability: nothing was analysed
  kNoNode,  // the filter chose no node
  kWalk,    // `move` holds a new walk (not attached, not started)
};

// Floods the web from the owner's position within `radius` (engine units)
// with the filter, whose owner and target are set here. A chosen node is
// reserved for 5 seconds, so other persons pick other ones, and the walk
// follows a smoothed path to it.
WebWalkPlan PlanWebWalk(CEntity* owner, CWebAnalizerFilter& filter, const D3DXVECTOR3& target, float radius,
                        CMoveBehavior** move);
