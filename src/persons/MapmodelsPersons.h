// Person state that a moving level object reads to carry its riders: the
// object each person rides and whether the person is in its own movement.
// Minimal home until the person code exists: a table indexed by person table
// slot, whose records' positions are moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PersonRideState {
  int32_t ridingObject = -1;  // level object the person stands on, -1 none
  uint8_t ownMovement = 0;    // the person is in its own movement state
};
extern std::vector<PersonRideState> PersonRideStates;
// Person p's state (made when missing), null for a negative index.
PersonRideState* GetPersonRideState(int32_t p);
