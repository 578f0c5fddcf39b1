// What the units of the entity script functions share.
#pragma once

class CEntity;
class EntityList;

namespace entityscript {

// The game object's entity list, or null.
EntityList* ScriptEntityList();
// The inventory of a usable entity draws its weapon (the item whose slot is
// nearest to 999) or puts it away (nearest to 0); nothing without one.
void SelectBattleItem(CEntity* entity, bool battle);

}  // namespace entityscript
