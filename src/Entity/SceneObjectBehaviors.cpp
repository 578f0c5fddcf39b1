/*
 * Get returns null, so callers must test the list before using it, and NotifyDraw has no effect.
 */
#include "Entity/SceneObjectBehaviors.h"

ObjectBehaviorList* ObjectBehaviorList::Get() { return nullptr; }
void ObjectBehaviorList::NotifyDraw(int) {}
