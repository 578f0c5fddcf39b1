/*
 * Holds the fixed slot table; a reset assigns every slot a default-constructed value.
 */
#include "render/GrassModelSlots.h"

GrassModelSlot GrassModelSlots[kGrassModelSlotCount];

void ResetGrassModelSlots() {
  for (GrassModelSlot& s : GrassModelSlots) s = GrassModelSlot();
}
