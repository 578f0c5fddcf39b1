// Behaviour requests: a behaviour of a named type built with the arguments a
// script (or a brain) gives it, ready to hand to the behaviour ability. The
// behaviours that the program has take their arguments here; a type that
// the program does not have yet yields no behaviour, as the behaviour
// factory yields none for a name nobody registered.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3dx/d3dx_math.h"

class CBehavior;
class CEntity;

// What the behaviour constructors take; each request fills its own fields.
struct BehaviorRequest {
  D3DXVECTOR3 point{0.0f, 0.0f, 0.0f};
  std::string text;   // path, movement group, animation name, route or action
  std::string param;  // the action's parameter
  float value = 0.0f;           // range
  float timeLimit = 0.0f;       // animation time limit (seconds) ...
  bool hasTimeLimit = false;    // ... when set
  CEntity* target = nullptr;    // enemy, leader or action target
  int32_t flag = 0;             // animation group mode, stance flag
  bool teleport = false;        // the action puts the actor at its target
};

// A new behaviour of the factory type `name` ("Stay", "Move", ...) with the
// request's arguments, or null when the program has no such behaviour. The
// caller owns the result.
CBehavior* MakeRequestedBehavior(const std::string& name, const BehaviorRequest& request);

// The builder of one behaviour type from a request.
using BehaviorRequestMaker = CBehavior* (*)(const BehaviorRequest& request);
// Enters the builder of a type (the first entry of a name stays); behaviours
// whose constructors take script arguments enter theirs here. An entered
// builder serves before the program's own one of the name; where it yields
// no behaviour, the program's own builds it.
bool RegisterBehaviorRequest(const std::string& name, BehaviorRequestMaker maker);
// Enters the builders of the investigation behaviours (search, check,
// found corpse, fear) at start-up; a builder entered before under the same
// name stays.
void RegisterInvestigationRequests();

// The operations of single behaviours that scripts reach. Each answers
// false (and does nothing) when the program has no such behaviour yet.
// A battle behaviour (type 6) in its FIRE state.
bool IsBattleFiring(const CBehavior* battle);
// A battle behaviour (type 6) takes the entity as its enemy.
bool SetBattleEnemy(CBehavior* battle, CEntity* enemy);
// A battle behaviour (type 6) in its MOVE state.
bool IsBattleMoving(const CBehavior* battle);
// The battle's cover: the cover search within `radius` of the owner for a
// point out of the enemy's line of fire, and a new cover behaviour (type 13)
// against the enemy at the point found; null when none is found or the
// program has no cover behaviour yet. The caller owns the result.
CBehavior* MakeBattleCover(CEntity* owner, CEntity* enemy, float radius);
// Whether a cover behaviour (type 13) ended without reaching its point.
bool CoverMissed(const CBehavior* cover);
// A cover-attack behaviour (type 14) finds an attack animation against the
// point, or can attack it.
bool CoverAttackFindsAttack(CBehavior* coverAttack, const D3DXVECTOR3& target);
bool CoverAttackCanAttack(CBehavior* coverAttack, const D3DXVECTOR3& target);
// A cover point from which `attacker` can attack `enemy` at `target`.
bool FindCoverAttackPoint(CEntity* enemy, CEntity* attacker, const D3DXVECTOR3& target, D3DXVECTOR3* point);
// A helicopter behaviour (type 21) flies to the point (engine units).
bool HelicopterFlyTo(CBehavior* helicopter, const D3DXVECTOR3& point);
