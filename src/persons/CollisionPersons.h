// Persons and models as the persons' floor probe sees them: the fields of the
// person records and of the model records that the probe reads and writes,
// and the person operations it calls. Minimal home until the person and model
// code exists: the fields live in tables of their own (indexed by person
// slot and by model index) that the person code, the loaders or tests fill;
// the operations are weak definitions that record their calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "persons/PersonControl.h"

struct CollisionPersonFields {
  int32_t kind = 0;
  uint8_t inUse = 0;  // in play
  uint8_t active = 1;
  uint8_t shown = 1;
  uint8_t dead = 0;
  uint8_t special = 0;
  int32_t specialValue = 0;
  uint8_t excludedByte = 0;   // the two exclusion values
  int32_t excludedValue = 0;
  float position[3] = {0, 0, 0};
  float boxCentre[3] = {0, 0, 0};  // collision box centre, relative to the position
  float boxHalf[3] = {0, 0, 0};    // collision box half extents
  uint8_t scriptedWalk = 0;
  uint8_t run = 0;
  uint8_t behaviourFlag48 = 0;
  int32_t targetPerson = -1;
  uint8_t keepBase = 0;
  uint32_t animationBase = 0;
  float contactRange = 0;
  int32_t model = -1;
  uint8_t useOverrideGroups = 0;
  int32_t overrideSet = 0;
  int32_t currentGroup = 0;
  uint8_t movementStage = 0;
  uint8_t waypointAdvance = 0;
  uint8_t secondVoice = 0;
  uint8_t stepAside = 0;
  float contactVoiceTime = 0;  // SceneClock seconds
  int32_t voiceList = -1;      // first voice list (sound list id)
  int32_t secondVoiceList = -1;
};
// Indexed by person slot.
extern std::vector<CollisionPersonFields> CollisionPersons;
// Person p of the table, or null.
CollisionPersonFields* GetCollisionPerson(int32_t p);

// Whether the entry of the person's current group in its model's group table
// (or its override table) has its no-contact byte set.
bool PersonGroupNoContact(int32_t person);
// Plays a random sound of the sound list for the person.
void PlayPersonSound(int32_t list, int32_t person, int32_t a, int32_t b);

// Calls of the operations above, in order (the minimal forms record them).
struct CollisionPersonCall {
  enum Kind { kIdle, kSound, kStepAside, kSideStepEitherWay, kStepBack } kind;
  int32_t person;
  int32_t list;
};
extern std::vector<CollisionPersonCall> CollisionPersonCalls;

// Collision fields of a model record (the flags of each collision box).
struct ModelCollisionBoxFlags {
  uint8_t enabled = 1;
  uint8_t ownMaterial = 0;  // the box's own surface material is used
  int32_t material = 0;
  uint8_t special = 0;
};
struct ModelCollisionInfo {
  int32_t collisionClass = 0;
  uint8_t hasCollisionModel = 0;  // a linked collision model
  uint8_t noCollision = 0;        // marked as without collision
  uint8_t hidden = 0;
  int32_t surfaceMaterial = 0;
  std::vector<ModelCollisionBoxFlags> boxes;
  // Triangles of the collision model as index triples into its vertices;
  // empty: the vertices are a plain triangle list.
  std::vector<uint32_t> collisionTriangles;
};
// Indexed by model table index.
extern std::vector<ModelCollisionInfo> ModelCollisionInfos;
// The collision fields of a model, null for an unknown model.
const ModelCollisionInfo* GetModelCollisionInfo(int32_t model);
