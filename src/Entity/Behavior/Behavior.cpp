#include "Entity/Behavior/Behavior.h"

#include "Entity/Behavior/StayBehavior.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"

int CBehavior::OwnerID() const { return owner ? owner->GetID() : -1; }

void CBehavior::Serialize(EntityArchive& ar) {
  ar.Text(className);
  ar.Bool(interruptible);
  ar.Int(reserved);
  ar.Int(typeId);
}

BehaviorFactory& BehaviorFactory::Instance() {
  static BehaviorFactory factory;
  return factory;
}

// Only the behaviours that exist register; an entity description naming
// another one is told so by the behaviour ability.
void RegisterStartupBehaviors() {
  BehaviorFactory& f = BehaviorFactory::Instance();
  f.Register("Dummy", [](const XmlNode*) -> CBehavior* { return new CDummyBehavior(); });
  f.Register("Stay", [](const XmlNode*) -> CBehavior* { return new CStayBehavior(); });
}
