/*
 * Gives behaviours their shared base helpers, an owner lookup and an animation step, and holds the
 * single factory that startup fills with creators keyed by behaviour name.
 */
#include "Entity/Behavior/Behavior.h"

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Behavior/AnimationBehavior.h"
#include "Entity/Behavior/DieBehavior.h"
#include "Entity/Behavior/StayBehavior.h"
#include "Entity/Entity.h"

int CBehavior::OwnerID() const { return owner ? owner->GetID() : -1; }

// Root motion is applied before the finished check, so the update that ends the animation still
// moves the owner. Without an owner or animation ability it returns false, the same answer as for
// an animation still running.
bool CBehavior::AnimationStep() {
  CAnimationAb* animation = owner ? owner->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  if (!animation) return false;
  animation->ApplyRootMotion();
  return animation->IsAnimationFinished();
}

BehaviorFactory& BehaviorFactory::Instance() {
  // Built on the first call, so it exists whenever something registers.
  static BehaviorFactory factory;
  return factory;
}

// Only the behaviours that exist register; an entity description naming
// another one is told so by the behaviour ability.
void RegisterStartupBehaviors() {
  BehaviorFactory& f = BehaviorFactory::Instance();
  // These creators ignore the XML node, so its attributes have no effect on the new behaviour.
  f.Register("Dummy", [](const XmlNode*) -> CBehavior* { return new CDummyBehavior(); });
  f.Register("Stay", [](const XmlNode*) -> CBehavior* { return new CStayBehavior(); });
  f.Register("Animation", [](const XmlNode*) -> CBehavior* { return new CAnimationBehavior(); });
  f.Register("AnimationSuffer", [](const XmlNode*) -> CBehavior* { return new CAnimationSufferBehavior(); });
  f.Register("Die", [](const XmlNode*) -> CBehavior* { return new CDieBehavior(nullptr); });
  f.Register("CriticalDamage", [](const XmlNode*) -> CBehavior* { return new CCriticalDamageBehavior(); });
}
