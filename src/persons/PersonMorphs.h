// Face morphs of a person: 16 morph slots per person, each started with a
// target value and a force flag. The morph animation is not built yet:
// started morphs are kept in a list that the tests read.
#pragma once

#include <vector>

constexpr int kPersonMorphSlots = 16;

struct PersonMorphStart {
  int person;
  int slot;
  float value;
  int force;
};

// Starts morph slot `slot` of the person; false for a slot outside 0..15.
bool StartPersonMorph(int person, int slot, float value, int force);
std::vector<PersonMorphStart> TakePersonMorphStarts();
