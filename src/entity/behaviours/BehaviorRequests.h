// Behaviour requests: a behaviour of a named type built with the arguments a
// script (or a brain) gives it, ready to hand to the behaviour ability. The
// behaviours that the program has take their arguments here; a type that
// the program does not have yet yields no behaviour, as the behaviour
// factory yields none for a name nobody registered.
#pragma once

#include <cstdint>
#include <string>

#include "base/winapi/d3dx_math.h"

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
// whose constructors take script arguments enter theirs here.
bool RegisterBehaviorRequest(const std::string& name, BehaviorRequestMaker maker);

// The operations of single behaviours that scripts reach. Each answers
// false (and does nothing) when the program has no such behaviour yet.
// A battle behaviour (type 6) in its FIRE state.
bool IsBattleFiring(const CBehavior* battle);
// A helicopter behaviour (type 21) flies to the point (engine units).
bool HelicopterFlyTo(CBehavior* helicopter, const D3DXVECTOR3& point);
