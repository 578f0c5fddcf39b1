#include "persons/PersonMorphs.h"

#include "core/RecordedCalls.h"

namespace {
RecordedCalls<PersonMorphStart> g_starts;
}

bool StartPersonMorph(int person, int slot, float value, int force) {
  // A negative slot from content would index before the morph arrays.
  if (slot < 0 || slot >= kPersonMorphSlots) return false;
  g_starts.Add({person, slot, value, force});
  return true;
}

std::vector<PersonMorphStart> TakePersonMorphStarts() { return g_starts.Take(); }
