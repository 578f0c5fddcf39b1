// The AI behaviour factory and the behaviour names registered at start-up.
// The behaviour classes themselves are not written yet: each registered name
// creates a stand-in of the right base class that remembers its name.
#pragma once

#include <string>

#include "core/NameFactory.h"

// The owning entity's description that a behaviour is built from.
class CEntityDesc;

// Base class of the AI behaviours.
class CBehavior {
 public:
  virtual ~CBehavior() = default;
};

// Stand-in created for every registered behaviour name until its class exists.
class PlaceholderBehavior : public CBehavior {
 public:
  explicit PlaceholderBehavior(const char* name) : name(name) {}
  std::string name;
};

// Behaviour creators by name; the map is created on first use.
class BehaviorFactory : public NameFactory<CBehavior, CEntityDesc*> {
 public:
  static BehaviorFactory& Instance();
};

// Registers the 26 behaviour names of the game in their fixed order.
void RegisterStartupBehaviors();
