/*
 * Fills the behaviour factory from one static table, pairing each name with a creator that ignores
 * the entity description and returns a PlaceholderBehavior carrying that name.
 */
#include "Entity/Behavior/GlobalsBehaviors.h"

namespace {

struct Registration {
  const char* name;
  BehaviorFactory::Creator creator;
};

#define BEHAVIOR(n) \
  { #n, [](CEntityDesc*) -> CBehavior* { return new PlaceholderBehavior(#n); } }
const Registration kBehaviors[] = {
    BEHAVIOR(Action),     BEHAVIOR(Animation),     BEHAVIOR(AnimationSuffer), BEHAVIOR(Battle),
    BEHAVIOR(Check),      BEHAVIOR(CriticalDamage), BEHAVIOR(Die),            BEHAVIOR(Dummy),
    BEHAVIOR(Fear),       BEHAVIOR(Fight),         BEHAVIOR(FoundCorpse),     BEHAVIOR(LookAt),
    BEHAVIOR(Move),       BEHAVIOR(PatrolAtPoint), BEHAVIOR(Patrol),          BEHAVIOR(Search),
    BEHAVIOR(Stay),       BEHAVIOR(ToStay),        BEHAVIOR(Wander),          BEHAVIOR(Helicopter),
    BEHAVIOR(HelicopterDie), BEHAVIOR(Player),     BEHAVIOR(TeamMate),        BEHAVIOR(CoverAttack),
    BEHAVIOR(HoverBot),   BEHAVIOR(Mine),
};
#undef BEHAVIOR

}  // namespace

BehaviorFactory& BehaviorFactory::Instance() {
  static BehaviorFactory factory;
  return factory;
}

void RegisterStartupBehaviors() {
  for (const Registration& r : kBehaviors) BehaviorFactory::Instance().Register(r.name, r.creator);
}
