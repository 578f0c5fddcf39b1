/*
 * Two constant tables pair names with creators, and the register functions enter them in their
 * factories in table order. Each creator makes a placeholder that carries its own name. The
 * register calls have to come before the first lookup by name.
 */
#include "Entity/Brain/GlobalsBrains.h"

namespace {

struct EventRegistration {
  const char* name;
  EventFactory::Creator creator;
};
struct BrainRegistration {
  const char* name;
  BrainFactory::Creator creator;
};

// EVENT(Ping) expands to the name "Ping" and a creator of PlaceholderEvent("Ping"), so name and
// object cannot drift apart.
#define EVENT(n) \
  { #n, []() -> CEvent* { return new PlaceholderEvent(#n); } }
const EventRegistration kEvents[] = {
    EVENT(Damage),   EVENT(DeathRequest), EVENT(EnemySpoted), EVENT(InteractiveObject),
    EVENT(Ping),     EVENT(PositionIO),   EVENT(Question),    EVENT(Sound),
    EVENT(Dangerous), EVENT(Speaker),     EVENT(Suffer),      EVENT(Wander),
};
#undef EVENT

#define BRAIN(n) \
  { #n, [](TiXmlElement*) -> CBrain* { return new PlaceholderBrain(#n); } }
const BrainRegistration kBrains[] = {
    BRAIN(CoverAttack),  BRAIN(Damage),      BRAIN(DangerousSound),   BRAIN(Die),
    BRAIN(DoorBrain),    BRAIN(EnemySpotted), BRAIN(Fear),            BRAIN(FireOnSeen),
    BRAIN(FoundCorpse),  BRAIN(Head),        BRAIN(HelicopterDie),    BRAIN(Light),
    BRAIN(Marker),       BRAIN(Slot),        BRAIN(Speaker),          BRAIN(Spine),
    BRAIN(Suffer),       BRAIN(Teeth),       BRAIN(UnDangerousSound), BRAIN(Wander),
    BRAIN(MissileLauncher), BRAIN(SimpleTurret),
};
#undef BRAIN

}  // namespace

BrainFactory& GetBrainFactory() {
  // Being local, the factory is built at the first call, whatever the order of static
  // initialisation.
  static BrainFactory factory;
  return factory;
}

EventFactory& EventFactory::Instance() {
  static EventFactory factory;
  return factory;
}

void RegisterStartupEvents() {
  for (const EventRegistration& r : kEvents) EventFactory::Instance().Register(r.name, r.creator);
}

void RegisterStartupBrains() {
  for (const BrainRegistration& r : kBrains) GetBrainFactory().Register(r.name, r.creator);
}
