#include "Boxes/RagdollStates.h"

#include <atomic>

namespace {
std::atomic<int> g_states[256];
}

int PersonRagdollActive(int person) { return person >= 0 && person < 256 ? g_states[person].load() : 0; }

void SetPersonRagdollActiveForTest(int person, int state) {
  if (person >= 0 && person < 256) g_states[person] = state;
}
