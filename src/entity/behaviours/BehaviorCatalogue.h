// The catalogue of entity behaviours: per behaviour class its type id, its
// class name, the name it is created by from entity descriptions (none for
// the cover behaviour, which only the battle behaviour makes), its name in
// the script enum "BehaviorType" (none for some), whether it holds back
// queued requests while it runs, and its creator. A behaviour whose class
// is not in the program yet has no creator: a description naming it gets a
// log row and keeps its default behaviour.
#pragma once

#include <string>
#include <vector>

#include "entity/behaviours/Behavior.h"

struct BehaviorCatalogueRow {
  int typeId;
  const char* className;
  const char* factoryName;  // null: not creatable by name
  const char* scriptName;   // null: no script name
  bool stopsQueue;
  CBehavior* (*creator)(const XmlNode*);
};

// The catalogue in type id order.
const std::vector<BehaviorCatalogueRow>& BehaviorCatalogue();
// The row whose factory name is exactly `name`, or null.
const BehaviorCatalogueRow* FindBehaviorRow(const std::string& name);

struct BehaviorScriptName {
  const char* name;
  int value;
};
// Every name of the script enum "BehaviorType" with its value.
const std::vector<BehaviorScriptName>& BehaviorScriptNames();

// A play-once or looping animation behaviour for another behaviour's use
// (a door passage).
CBehavior* NewAnimationBehavior(const std::string& name, bool loop);
