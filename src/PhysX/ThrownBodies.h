// Dynamic bodies made from a model at a pose and thrown with an impulse (a
// weapon or part let go by a person): a crack-piece body of the model in
// the physics world's crack-piece list, so that the draw pass over the
// bodies follows, draws and finally removes it.
#pragma once

class GameDynamicBody;

struct ThrownBodyRequest {
  int model = -1;
  float pose[16] = {};  // world matrix, engine units
  float scale[3] = {1, 1, 1};
  int actorGroup = 2;   // collision group of the body's shapes
  float impulse[3] = {0, 0, 0};
  float angularImpulse[3] = {0, 0, 0};
  float life = 0.0f;  // seconds
  bool keep = false;  // never removed
};

// The body, listed; null without a physics world or when the model gives
// no actor.
GameDynamicBody* CreateThrownBody(const ThrownBodyRequest& request);
