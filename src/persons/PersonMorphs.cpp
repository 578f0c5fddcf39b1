#include "persons/PersonMorphs.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::vector<PersonMorphStart> g_starts;
}  // namespace

bool StartPersonMorph(int person, int slot, float value, int force) {
  // A negative slot from content would index before the morph arrays.
  if (slot < 0 || slot >= kPersonMorphSlots) return false;
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_starts.size() < 4096) g_starts.push_back({person, slot, value, force});
  return true;
}

std::vector<PersonMorphStart> TakePersonMorphStarts() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::vector<PersonMorphStart> out;
  out.swap(g_starts);
  return out;
}
