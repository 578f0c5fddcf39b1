// Dynamic bodies made from a model at a pose and thrown with an impulse (a
// weapon or part let go by a person): a crack-piece body of the model in
// the physics world's crack-piece list, so that the draw pass over the
// bodies follows, draws and finally removes it.
#pragma once

#include "persons/PersonsHooks.h"  // ThrownBodyRequest

class GameDynamicBody;

// The body, listed; null without a physics world or when the model gives
// no actor.
GameDynamicBody* CreateThrownBody(const ThrownBodyRequest& request);
