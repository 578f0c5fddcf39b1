/*
 * Finds the running level's object behaviour list through the game manager's entity list.
 */
#include "entity/behaviours/ObjectBehaviorList.h"

#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"

ObjectBehaviorList* ObjectBehaviorList::Get() {
  EntityList* list = game()->m_pEM;
  return list ? list->GetObjectBehaviors() : nullptr;
}
