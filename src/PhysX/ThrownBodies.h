// Dynamic bodies made from a model at a pose and thrown with an impulse
// (a weapon or part let go by a person). The dynamic bodies are not built
// yet: requests are kept in a list that the tests read.
#pragma once

#include <vector>

struct ThrownBodyRequest {
  int model = -1;
  float pose[16] = {};
  float scale[3] = {1, 1, 1};
  int actorGroup = 2;
  float impulse[3] = {0, 0, 0};
  float angularImpulse[3] = {0, 0, 0};
  float life = 0.0f;  // seconds
  bool keep = false;  // never removed
};

void CreateThrownBody(const ThrownBodyRequest& request);
std::vector<ThrownBodyRequest> TakeThrownBodies();
