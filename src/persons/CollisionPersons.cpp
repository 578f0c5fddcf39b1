/*
 * Range-checked lookups into global tables that start empty, so an index outside a table gives
 * null. Playing a sound just appends a record of the call.
 */
#include "persons/CollisionPersons.h"

std::vector<CollisionPersonFields> CollisionPersons;
std::vector<CollisionPersonCall> CollisionPersonCalls;
std::vector<ModelCollisionInfo> ModelCollisionInfos;

CollisionPersonFields* GetCollisionPerson(int32_t p) {
  // The pointer is valid until the vector reallocates, so fetch it again after the table grows.
  if (p < 0 || static_cast<size_t>(p) >= CollisionPersons.size()) return nullptr;
  return &CollisionPersons[static_cast<size_t>(p)];
}

bool PersonGroupNoContact(int32_t) { return false; }


void PlayPersonSound(int32_t list, int32_t person, int32_t, int32_t) {
  CollisionPersonCalls.push_back({CollisionPersonCall::kSound, person, list});
}


const ModelCollisionInfo* GetModelCollisionInfo(int32_t model) {
  if (model < 0 || static_cast<size_t>(model) >= ModelCollisionInfos.size()) return nullptr;
  return &ModelCollisionInfos[static_cast<size_t>(model)];
}
