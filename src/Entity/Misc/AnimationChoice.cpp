/*
 * Looks up an entity's idle animation by name; an owner without a mapping gets null, so callers
 * must check.
 */
#include "Entity/Misc/AnimationChoice.h"

#include "persons/AnimationMapping.h"
#include "persons/AnimationOwner.h"

const AnimationMappingEntry* GetStayAnimation(const AnimationOwner& owner) {
  if (!owner.mapping) return nullptr;
  if (const AnimationMappingEntry* idle = owner.mapping->FindByName("idle")) return idle;
  return owner.mapping->FindByName("stay");
}
