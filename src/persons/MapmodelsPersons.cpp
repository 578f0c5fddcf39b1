/*
 * Looking up slots 0 to 4095 grows the table, which can invalidate earlier pointers.
 */
#include "persons/MapmodelsPersons.h"

std::vector<PersonRideState> PersonRideStates;

PersonRideState* GetPersonRideState(int32_t p) {
  if (p < 0 || p > 4095) return nullptr;
  if (size_t(p) >= PersonRideStates.size()) PersonRideStates.resize(size_t(p) + 1);
  return &PersonRideStates[size_t(p)];
}
