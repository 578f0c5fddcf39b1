// Behaviours the brains request, as recording behaviours of the right type
// that note "request <name> <x>" or "request <name> e<target>" in the trace
// (where the program has no such behaviour yet, these stand for it). They
// are made only while a test has switched them on; otherwise the request
// yields nothing, as it does in the program.
#pragma once

#include <string>

#include "Entity/Behavior/BehaviorRequests.h"
#include "EntityFixture.h"

inline bool& RequestedBehaviorsOn() {
  static bool on = false;
  return on;
}

inline CBehavior* RequestedBehavior(const char* name, int type, const BehaviorRequest& r) {
  if (!RequestedBehaviorsOn()) return nullptr;
  const std::string label = std::string(name) + (r.target ? " e" + Id(r.target) : " " + std::to_string(int(r.point.x)));
  Trace().push_back("request " + label);
  return new RecordingBehavior(label, type);
}

struct RegisterRequestedBehaviors {
  RegisterRequestedBehaviors() {
    RegisterBehaviorRequest("Search", [](const BehaviorRequest& r) { return RequestedBehavior("Search", 7, r); });
    RegisterBehaviorRequest("Check", [](const BehaviorRequest& r) { return RequestedBehavior("Check", 12, r); });
    RegisterBehaviorRequest("Battle", [](const BehaviorRequest& r) { return RequestedBehavior("Battle", 6, r); });
    RegisterBehaviorRequest("Fear", [](const BehaviorRequest& r) { return RequestedBehavior("Fear", 16, r); });
  }
};
inline RegisterRequestedBehaviors g_requestedBehaviors;

// Switches the recording behaviours on for one test's life.
struct RequestedBehaviorsScope {
  RequestedBehaviorsScope() { RequestedBehaviorsOn() = true; }
  ~RequestedBehaviorsScope() { RequestedBehaviorsOn() = false; }
};
