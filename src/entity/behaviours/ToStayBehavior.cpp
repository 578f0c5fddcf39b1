#include "entity/behaviours/ToStayBehavior.h"

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/Entity.h"
#include "entity/EntitySaveArchive.h"
#include "entity/helpers/AnimationHelper.h"

void CToStayBehavior::Apply(bool battle) {
  // The inventory ability, once an entity carries one, makes its highest
  // (battle) or lowest (normal) slot's item current here.
  owner->Ability<CRpgAb>(kRpgSlot)->battle = battle;
}

void CToStayBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Bool(targetBattle);
  ar.Int(state);
  if (ar.Loading() && (state < NOTHING || state > TO_BATTLE)) ar.Refuse("a stance change state out of range");
}

bool CToStayBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  CRpgAb* rpg = owner->Ability<CRpgAb>(kRpgSlot);
  if (!rpg) return true;
  CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot);
  const CAnimationHelper* helper = GetAnimationHelper();
  if (state == NOTHING) {
    const bool toBattle = targetBattle != 0;
    if (rpg->battle == toBattle) return true;
    // Towards battle the weapon is drawn first, so both directions ask for
    // the drawn weapon's transition.
    if (toBattle) Apply(true);
    const AnimationMappingEntry* entry = helper ? helper->GetToStayAnimation(owner, true) : nullptr;
    if (!entry) {
      Apply(toBattle);
      state = NOTHING;
      return true;
    }
    if (animation) animation->PlayAnimation(entry);
    state = toBattle ? TO_BATTLE : TO_NORMAL;
  }
  if (state == TO_NORMAL || state == TO_BATTLE) {
    if (!AnimationStepOrDone()) return false;
    Apply(state == TO_BATTLE);
    state = NOTHING;
    return true;
  }
  return false;
}
