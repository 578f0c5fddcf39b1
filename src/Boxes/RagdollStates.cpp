/*
 * Keeps four atomic values for each person slot, so a single read or write is indivisible between
 * threads, but the four of a slot are not changed together. Getters read a person outside the
 * table as 0 or false, and setters drop the write.
 */
#include "Boxes/RagdollStates.h"

#include <atomic>

namespace {
constexpr int kSlots = 256;
struct States {
  std::atomic<int> active{0};
  std::atomic<uint8_t> available{0}, never{0}, dying{0};
};
States g_states[kSlots];

// Valid slots are 0 to 255; -1 and 256 both fail.
bool InRange(int person) { return person >= 0 && person < kSlots; }
}  // namespace

int PersonRagdollActive(int person) { return InRange(person) ? g_states[person].active.load() : 0; }
void SetPersonRagdollActive(int person, int state) {
  if (InRange(person)) g_states[person].active = state;
}
bool PersonRagdollAvailable(int person) { return InRange(person) && g_states[person].available.load() != 0; }
void SetPersonRagdollAvailable(int person, bool available) {
  if (InRange(person)) g_states[person].available = available ? 1 : 0;
}
bool PersonNoRagdoll(int person) { return InRange(person) && g_states[person].never.load() != 0; }
void SetPersonNoRagdoll(int person, bool never) {
  if (InRange(person)) g_states[person].never = never ? 1 : 0;
}
bool PersonDying(int person) { return InRange(person) && g_states[person].dying.load() != 0; }
void SetPersonDying(int person, bool dying) {
  if (InRange(person)) g_states[person].dying = dying ? 1 : 0;
}
void ClearPersonRagdollStates() {
  // Cleared value by value, so a concurrent reader can meet a half-cleared slot.
  for (States& s : g_states) {
    s.active = 0;
    s.available = 0;
    s.never = 0;
    s.dying = 0;
  }
}
