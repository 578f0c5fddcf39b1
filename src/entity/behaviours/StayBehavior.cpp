/*
 * Steps the idle and dummy behaviours and stores their state. A stay alternates between choosing
 * an idle animation in state 0 and waiting for its end in state 1.
 */
#include "entity/behaviours/StayBehavior.h"

#include "entity/abilities/AnimationAb.h"
#include "entity/Entity.h"
#include "entity/EntitySaveArchive.h"
#include "entity/helpers/AnimationHelper.h"

void CStayBehavior::StartIdleAnimation() {
  const CAnimationHelper* helper = GetAnimationHelper();
  const AnimationMappingEntry* entry = helper ? helper->GetStayAnimation(owner) : nullptr;
  // A missing animation leaves the current one playing.
  if (CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot)) animation->PlayAnimation(entry);
  state = 1;
}

// Returns true only when the owner or its person is gone. A newly started animation gets its first
// step in the same call.
bool CStayBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  if (state == 0) StartIdleAnimation();
  // A new idle animation is chosen at the update after this one ended.
  if (state == 1 && AnimationStep()) state = 0;
  return false;
}

void CStayBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Int(state);
  // Update acts on 0 and 1 alone; with another value no idle animation would ever be chosen again.
  if (ar.Loading() && state != 0 && state != 1) ar.Refuse("a stay state out of range");
}

void CDummyBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Int(value);
}

bool CDummyBehavior::Update() { return !owner || !owner->GetPersRecord(); }
