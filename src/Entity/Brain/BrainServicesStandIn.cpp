// Stand-in until the door and slot brains are built: no brain of their
// types is ever made, so nothing reaches these.
#include "Entity/Brain/BrainServices.h"

void DoorBrainSetLockPerson(CBrain*, int32_t) {}
void SlotBrainSetSlotTexture(CBrain*, const std::string&, const std::string&, int32_t) {}
