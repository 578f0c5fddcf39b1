#include "persons/CollisionPersons.h"

std::vector<CollisionPersonFields> CollisionPersons;
int8_t CollisionGroupRelations[64][64];
std::vector<CollisionPersonCall> CollisionPersonCalls;
std::vector<ModelCollisionInfo> ModelCollisionInfos;

CollisionPersonFields* GetCollisionPerson(int32_t p) {
  if (p < 0 || static_cast<size_t>(p) >= CollisionPersons.size()) return nullptr;
  return &CollisionPersons[static_cast<size_t>(p)];
}

int32_t GetGroupRelation(int32_t person, int32_t other) {
  const CollisionPersonFields* a = GetCollisionPerson(person);
  const CollisionPersonFields* b = GetCollisionPerson(other);
  if (!a || !b) return 0;
  if (a->currentGroup == b->currentGroup) return 1;
  if (a->currentGroup < 0 || a->currentGroup >= 64 || b->currentGroup < 0 || b->currentGroup >= 64) return 0;
  return CollisionGroupRelations[a->currentGroup][b->currentGroup];
}

bool PersonGroupNoContact(int32_t) { return false; }

void PlayPersonIdle(int32_t person) {
  CollisionPersonCalls.push_back({CollisionPersonCall::kIdle, person, -1});
}

void PlayPersonSound(int32_t list, int32_t person, int32_t, int32_t) {
  CollisionPersonCalls.push_back({CollisionPersonCall::kSound, person, list});
}

bool TryPersonSideStepEitherWay(int32_t person) {
  CollisionPersonCalls.push_back({CollisionPersonCall::kSideStepEitherWay, person, -1});
  return false;
}

const ModelCollisionInfo* GetModelCollisionInfo(int32_t model) {
  if (model < 0 || static_cast<size_t>(model) >= ModelCollisionInfos.size()) return nullptr;
  return &ModelCollisionInfos[static_cast<size_t>(model)];
}
