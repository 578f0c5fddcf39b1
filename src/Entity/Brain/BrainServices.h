// Operations of single brains that scripts reach: the door brain's lock and
// the slot brain's textures. The door and slot brains come with the AI's
// brain rules; until then no brain of their types exists and these do
// nothing.
#pragma once

#include <cstdint>
#include <string>

class CBrain;

// Only the person with that ID may open the door; -1 lets anyone.
void DoorBrainSetLockPerson(CBrain* door, int32_t person);
// The named slot's texture, loaded by name, goes on the given part of the
// owner's person.
void SlotBrainSetSlotTexture(CBrain* slot, const std::string& name, const std::string& texture, int32_t part);
