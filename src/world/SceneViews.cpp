#include "world/SceneViews.h"

#include "persons/TriggersPersons.h"

void PublishSceneTables() {
  // The persons' own fields are in their records; only the triggers' extra
  // fields start afresh with the new scene's persons.
  ResetTriggerPersons();
}
