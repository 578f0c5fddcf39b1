#include "Entity/Behavior/ObjectBehaviorList.h"

#include "LUA/Control/EntityList.h"
#include "LUA/Control/GameMgr.h"

// Asks the game object afresh on each call, so no pointer is cached here.
ObjectBehaviorList* ObjectBehaviorList::Get() {
  EntityList* list = game()->m_pEM;
  return list ? list->GetObjectBehaviors() : nullptr;
}
