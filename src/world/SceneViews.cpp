#include "world/SceneViews.h"

#include <cstring>
#include <string>

#include "PhysX/TriggersPhysics.h"
#include "persons/PersonTable.h"
#include "persons/TriggersPersons.h"
#include "render/TriggersRender.h"
#include "sound/TriggersSound.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

void PublishSceneTables() {
  TriggerPersons.clear();
  for (int32_t i = 0; i < PersonCount && i < kPersonTableSize; ++i) {
    TriggerPersonFields fields;
    if (const PersonRecord* p = PersonTable[i]) {
      fields.inUse = p->inUse;
      fields.dead = p->dead;
      std::memcpy(fields.position, p->position, sizeof fields.position);
      std::memcpy(fields.savedPosition, p->position, sizeof fields.savedPosition);
      fields.heading = p->heading;
      fields.group = p->group;
      fields.health = p->hitPoints;
      fields.maxHealth = p->maxHitPoints;
    } else {
      fields.inUse = 0;
    }
    TriggerPersons.push_back(fields);
  }
}
