/*
 * Gives behaviours their shared parts: the animation step, the debug label, the base of the saved
 * record and the factory that the catalogue's creators are entered into.
 */
#include "entity/behaviours/Behavior.h"

#include "entity/abilities/AnimationAb.h"
#include "entity/behaviours/BehaviorCatalogue.h"
#include "entity/Entity.h"
#include "entity/EntitySaveArchive.h"
#include "core/DebugQueues.h"
#include "base/math/MathUtil.h"

int CBehavior::OwnerID() const { return owner ? owner->GetID() : -1; }

namespace {
// Yields -1 without an animation ability, 0 while the animation plays and 1 when it has finished.
// The two callers differ on -1 alone: AnimationStep tests for 1 and reads it as unfinished,
// AnimationStepOrDone tests for not 0 and reads it as done.
int AnimationStepOf(CEntity* owner) {
  CAnimationAb* animation = owner ? owner->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  if (!animation) return -1;
  animation->ApplyRootMotion();
  return animation->IsAnimationFinished() ? 1 : 0;
}
}  // namespace

bool CBehavior::AnimationStep() { return AnimationStepOf(owner) == 1; }

bool CBehavior::AnimationStepOrDone() { return AnimationStepOf(owner) != 0; }

void CBehavior::DrawLabelText(const std::string& text) const {
  if (!owner) return;
  const D3DXVECTOR3& p = owner->GetPosition();
  DrawScriptText2(text, D3DXVECTOR3(p.x, p.y + 200.0f, p.z), Vec3ToColor(D3DXVECTOR3(0.5f, 0.5f, 0.0f)), 1);
}

void CBehavior::Serialize(EntityArchive& ar) {
  // The order of these calls is the record's layout, for saving and loading alike.
  ar.Text(className);
  ar.Bool(interruptible);
  ar.Int(reserved);
  ar.Int(typeId);
}

BehaviorFactory& BehaviorFactory::Instance() {
  static BehaviorFactory factory;
  return factory;
}

// Every behaviour of the catalogue that exists registers under its factory
// name, in the catalogue's order.
void RegisterStartupBehaviors() {
  BehaviorFactory& f = BehaviorFactory::Instance();
  for (const BehaviorCatalogueRow& row : BehaviorCatalogue())
    if (row.factoryName && row.creator) f.Register(row.factoryName, row.creator);
}
