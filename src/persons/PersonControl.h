// Person control as the level world's floor probe calls it: the group
// relation of two persons, the no-contact entry of a person's group, the idle
// animation, the person voices and the evasive moves. Stand-in until the
// person control is built: the relation table is the 64 x 64 table the
// groups are looked up in, the operations do nothing a caller could notice
// beyond the record below (kept for tests, bounded).
#pragma once

#include <cstdint>

#include "core/RecordedCalls.h"

// Reloads the group relation table from the named file (the table keeps
// its values here).
void LoadGroupRelations(const char* name);
// The group relation table (64 x 64) of the persons' relation groups;
// negative values are hostile.
extern int8_t GroupRelations[64][64];
// The relation of two persons from their relation groups: 0 when either is
// not in the person table or its group is outside the table, 1 for the same
// group, else the table's entry.
int32_t GetGroupRelation(int32_t person, int32_t other);
// Whether the entry of the person's current group in its model's group table
// (or its override table) has its no-contact byte set.
bool PersonGroupNoContact(int32_t person);
void PlayPersonIdle(int32_t person);
// Plays a random sound of the sound list for the person.
void PlayPersonSound(int32_t list, int32_t person, int32_t a, int32_t b);
// Evasive moves; true when one started.
bool TryPersonSideStepEitherWay(int32_t person);

// What reached the operations above, in order.
struct PersonControlCall {
  enum Kind { kIdle, kSound, kSideStepEitherWay } kind;
  int32_t person;
  int32_t list;
};
extern RecordedCalls<PersonControlCall> PersonControlCalls;
