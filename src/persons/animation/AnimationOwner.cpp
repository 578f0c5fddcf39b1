/*
 * Looks the person and its model up afresh on each call, so the owner stores only an index, and
 * copies the person's place and heading into the owner.
 */
#include "persons/animation/AnimationOwner.h"

#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"

PersonRecord* AnimationOwner::Person() const {
  return person >= 0 && person < kPersonTableSize ? PersonTable[person] : nullptr;
}

ModelRecord* AnimationOwner::Model() const {
  const PersonRecord* p = Person();
  return p ? GetModel(p->modelIndex) : nullptr;
}

void AnimationOwner::FollowPerson() {
  if (const PersonRecord* p = Person()) {
    for (int i = 0; i < 3; ++i) position[i] = p->position[i];
    heading = p->heading;
  }
}
