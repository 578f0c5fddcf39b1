/*
 * Keeps an entity in its "stay" animation: Start plays it, Update replays it once the current one
 * finishes, and nothing is played without an animation ability or a mapping entry.
 */
#include "Entity/Behavior/StayBehavior.h"

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Entity.h"

void CStayBehavior::PlayStay() {
  CAnimationAb* animation = owner ? owner->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  if (!animation) return;
  if (const AnimationMappingEntry* entry = animation->FindGroupEntry("stay")) animation->PlayAnimation(entry);
}

void CStayBehavior::Start() { PlayStay(); }

bool CStayBehavior::Update() {
  CAnimationAb* animation = owner ? owner->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  if (animation && animation->IsAnimationFinished()) PlayStay();
  return false;
}
