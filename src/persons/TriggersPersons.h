// The persons as the level triggers and their actions see them: the fields the
// triggers read and write, and the person operations they call. Until the
// person subsystem exists, the fields live in a small table of their own
// (TriggerPersons) that the scene loader or tests fill.
#pragma once

#include <cstdint>
#include <vector>

struct TriggerPersonHandSlot {
  int32_t tool = 0;
  uint8_t flag = 0;
};

struct TriggerPersonFields {
  // Eligibility (a person is tested by a trigger zone when in use, enabled,
  // drawn, not dead and not excluded).
  uint8_t inUse = 1, enabled = 1, drawn = 1, dead = 0, excluded = 0;
  float position[3] = {0, 0, 0};
  float heading = 0.0f;
  float savedPosition[3] = {0, 0, 0};
  float health = 100.0f, maxHealth = 100.0f;
  // Animation.
  uint32_t animationBase = 0;
  int32_t layer1Animation = 0, layer2Animation = 0;
  float layer1Frame = 0.0f, layer2Frame = 0.0f;
  uint8_t animationEventFlags[2] = {0, 0};
  uint8_t animationBaseOverride = 0;
  int32_t animationBaseOverrideValue = 0;
  uint8_t scriptedPose = 0;
  // Movement.
  int32_t stance = 0;  // 1 crouching
  uint8_t scriptedMove = 0, run = 0, movementStage = 0;
  float moveTarget[3] = {0, 0, 0};
  int32_t boundObject = -1;  // level object the person rides
  // Groups.
  int32_t squadValue = 0, group = 0, groupLink = -1;
  // Items.
  TriggerPersonHandSlot hands[5];
  int32_t heldWeaponModel = -1;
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
  int32_t targetPerson = -1;
  uint8_t attackPerson = 0;
  int32_t attackPersonTarget = -1;
  uint8_t attackObject = 0;
  int32_t attackObjectTarget = -1;

  TriggerPersonFields() {
    for (int32_t& e : attachedEmitters) e = -1;
  }
};

// The person table as the triggers see it (index = person table slot).
extern std::vector<TriggerPersonFields> TriggerPersons;
// The person count.
int32_t GetPersonCount();
// Person p below the person count, or null.
TriggerPersonFields* GetTriggerPerson(int32_t p);

// Person operations the actions call.
void StartPersonAnimationDirect(int32_t person, int32_t animation, float speed);
bool SetPersonAnimationIfPresent(int32_t person, int32_t animation, int32_t flag, float blend, int32_t layerMode);
bool SetPersonAnimation(int32_t person, int32_t animation, int32_t flag, float blend, int32_t layerMode, int32_t a,
                        int32_t b);
void TurnPersonToPoint(int32_t person, const float point[3]);
void MovePersonToPoint(int32_t person, const float point[3], int32_t a, uint8_t mode, int32_t b);
void MovePersonToWaypoint(int32_t person, int32_t waypoint, float speed, uint8_t mode, float a, float b);
bool PersonMoveToWaypointDone(int32_t person, int32_t waypoint);
int32_t GetPersonStance(int32_t person);
void TryPersonSideStep(int32_t person);
void TryPersonStepBack(int32_t person);
void TryPersonStepAside(int32_t person, int32_t side);
void SwapPersonSlots(int32_t a, int32_t b);
void SharePersonGroupValue(int32_t person);
void SetGroupRelation(int32_t a, int32_t b, int32_t relation);
int32_t FindPersonItemSlot(int32_t person, int32_t tool);  // -1 when absent
void DropPersonItem(int32_t person, int32_t handSlot);
void StopPersonWeaponEmitters(int32_t person, int32_t handSlot);
// The person's death impulse (direction, strength, point).
void ApplyPersonImpulse(int32_t person, const float direction[3], float strength, const float point[3]);
// Tells the entity list that the person of this index died.
void NotifyPersonDied(int32_t person);

// SetModelCollisionBoxEnabled and GetModelCollisionBoxEnabled: the model's
// colliders (persons/ModelTable.h).
#include "persons/ModelTable.h"
