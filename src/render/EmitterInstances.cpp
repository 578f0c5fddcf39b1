/*
 * Keeps emitter states in a vector whose positions are the indices handed out; loading checks only
 * that the name is not empty.
 */
#include "render/EmitterInstances.h"

#include <cstddef>
#include <vector>

namespace {
std::vector<EmitterInstanceState> Instances;
}

int32_t LoadEmitterInstance(const char* file) {
  if (!file || !*file) return -1;
  // Growing the vector can move the states, so pointers from GetEmitterInstanceState must not be
  // kept across a load.
  Instances.emplace_back();
  return int32_t(Instances.size()) - 1;
}

EmitterInstanceState* GetEmitterInstanceState(int32_t index) {
  if (index < 0 || size_t(index) >= Instances.size()) return nullptr;
  return &Instances[size_t(index)];
}

void RefreshEmitterInstance(int32_t index) {
  if (EmitterInstanceState* e = GetEmitterInstanceState(index)) e->Refreshes++;
}

void ClearEmitterInstanceStates() { Instances.clear(); }
