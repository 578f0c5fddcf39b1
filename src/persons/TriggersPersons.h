// The persons as the level triggers and their actions see them: the person
// table's records (position, heading, group, hit points, in-use and dead
// flags live there, read and written in place), the person fields the
// triggers set that the person record does not lay out yet, and the person
// operations they call.
#pragma once

#include <cstdint>
#include <vector>

#include "persons/PersonControl.h"
#include "persons/PersonTable.h"

struct TriggerPersonFields {
  // The person's record in the person table (set by GetTriggerPerson).
  PersonRecord* record = nullptr;
  // Eligibility (a person is tested by a trigger zone when in use, enabled,
  // drawn, not dead and not excluded; in use and dead are the record's).
  uint8_t enabled = 1, drawn = 1, excluded = 0;
  float savedPosition[3] = {0, 0, 0};
  // Animation.
  float layer1Frame = 0.0f, layer2Frame = 0.0f;
  uint8_t animationEventFlags[2] = {0, 0};
  uint8_t animationBaseOverride = 0;
  int32_t animationBaseOverrideValue = 0;
  // Movement.
  int32_t stance = 0;  // 1 crouching
  uint8_t scriptedMove = 0, run = 0, movementStage = 0;
  float moveTarget[3] = {0, 0, 0};
  int32_t boundObject = -1;  // level object the person rides
  // Groups (the group itself is the record's).
  int32_t squadValue = 0, groupLink = -1;
  // Items.
  int32_t weaponAmmo = 0;
  int32_t attachedEmitters[128];
  // Flags only the person update reads.
  uint8_t behaviourFlag48 = 0, behaviourFlag89 = 0, secondBehaviourFlag = 0;
  uint8_t walkDoneFlag95 = 0;  // code 26 and 88 advance at once while set
  uint8_t flag30 = 0, flag125 = 0, flag128 = 0, flag129 = 0, flag135 = 0;
  uint8_t zoneFlag = 0;
  float zoneCentre[3] = {0, 0, 0};
  float zoneRadius = 0.0f;
  int32_t linkedTrigger[2] = {-1, -1};
  float linkedTriggerDistance[2] = {0, 0};
  uint8_t linkedTriggerFlag[2] = {0, 0};
  uint8_t timedFlag = 0;
  float timedStart = 0.0f, timedDuration = 0.0f;
  int32_t scriptValue121 = 0, scriptValue132 = 0;
  uint8_t attackPerson = 0;
  int32_t attackPersonTarget = -1;
  uint8_t attackObject = 0;
  int32_t attackObjectTarget = -1;

  TriggerPersonFields() {
    for (int32_t& e : attachedEmitters) e = -1;
  }
};

// The triggers' fields of each person table slot (index = slot); emptied when
// a scene is read, grown as persons are addressed.
extern std::vector<TriggerPersonFields> TriggerPersons;
// The person count.
int32_t GetPersonCount();
// Person p below the person count whose record exists, or null; its record
// pointer is the slot's record.
TriggerPersonFields* GetTriggerPerson(int32_t p);
// Forgets the triggers' fields of every slot (a new scene's persons).
void ResetTriggerPersons();

// Person operations the actions call (the person control functions are in
// persons/PersonControl.h).
void StartPersonAnimationDirect(int32_t person, int32_t animation, float speed);
void SharePersonGroupValue(int32_t person);
void StopPersonWeaponEmitters(int32_t person, int32_t handSlot);
// The person's death impulse (direction, strength, point).
void ApplyPersonImpulse(int32_t person, const float direction[3], float strength, const float point[3]);
// Tells the entity list that the person of this index died.
void NotifyPersonDied(int32_t person);
