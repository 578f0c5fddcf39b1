// The event queue and its event kinds, the brain factory and catalogue, and
// the brain ability: brains from the description, their order of updates
// and event offers, removal by type, and the event routing of the entity.
#include <cfloat>
#include <cmath>

extern "C" {
#include <lua.h>
}

#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/BrainAb.h"
#include "entity/brains/Brain.h"
#include "entity/brains/DoorSlotBrains.h"
#include "entity/brains/EventQueue.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "entity/control/GameMgr.h"
#include "EntityFixture.h"
#include "entity/control/EntityList.h"
#include "core/ConsoleVars.h"
#include "base/files/XmlTree.h"

namespace {

// A brain that notes its updates and events; "handles" events when its
// element says so, and flags itself for removal after `runs` updates.
class TestBrain : public CBrain {
 public:
  TestBrain(int type, const std::string& label, bool handles, int runs)
      : m_label(label), m_handles(handles), m_runs(runs) {
    // The type is set per object, so this one class can stand in for whichever brain type the
    // lookups, removal and event routing look for.
    brainType = type;
    className = "TestBrain";
  }
  void Update() override {
    Trace().push_back("update " + m_label);
    // The count is lowered only while positive, so 0 means the brain never flags itself, and 1
    // means it does so in its first update.
    if (m_runs > 0 && --m_runs == 0) removeFlag = true;
  }
  bool OnEvent(CEvent& event) override {
    // An entry such as "head e0 5" reads as label, owner's id, event type number.
    Trace().push_back(m_label + " e" + Id(owner) + " " + std::to_string(event.type));
    // Only sound events use up the count, so a damage event in between does not shorten the chain.
    // The new event is aimed at the owner and handed over to the queue, hence no delete here.
    if (m_post && event.type == kEventSound) {
      --m_post;
      auto* again = new CSoundEvent();
      again->target = owner->GetID();
      GetEventQueue()->Post(again);
    }
    return m_handles;
  }
  // How many more sound events the brain will post in reply; tests set it directly, and 0 keeps it
  // silent.
  int m_post = 0;

 private:
  std::string m_label;
  bool m_handles;
  int m_runs;
};

// The fallback serves both a null element and a missing attribute, so callers need no check of
// their own.
std::string Attr(const XmlNode* e, const char* name, const char* fallback) {
  const XmlAttribute* a = e ? e->FindAttribute(name) : nullptr;
  return a ? a->GetValue() : fallback;
}

// Missing attributes give type 11, label "t", events not handled and no limit on updates. Only the
// exact text "1" turns handling on.
CBrain* MakeTestBrain(const XmlNode* e) {
  return new TestBrain(std::atoi(Attr(e, "type", "11").c_str()), Attr(e, "label", "t"), Attr(e, "handles", "0") == "1",
                       std::atoi(Attr(e, "runs", "0").c_str()));
}

struct RegisterTestBrain {
  // Runs while the global below is constructed, before the tests start, so the TestBrain element
  // is already known when the first description is read.
  RegisterTestBrain() { GetBrainFactory().Register("TestBrain", &MakeTestBrain); }
} g_register;

class BrainsEvents : public EntityTest {
 protected:
  void TearDown() override {
    // Tests switch these globals. Restoring them here also covers a test that an ASSERT ended
    // early; with ai left at 0, later tests would see no events delivered.
    cv::ai = 1;
    cv::unvisible = 0;
    EntityTest::TearDown();
  }
  CBrainAb* Brains(CEntity* e) { return e->Ability<CBrainAb>(kBrainSlot); }
};

TEST_F(BrainsEvents, BrainsComeFromTheDescriptionInOrderWithTheDuplicateRow) {
  // The description has to be in place before the entity is made, because the constructor builds
  // the brains from it.
  Describe("models/guard.xml",
           "<entity><BrainAb><TestBrain type=\"11\" label=\"a\"/><Unknown/><Head/>"
           "<TestBrain type=\"20\" label=\"b\"/><TestBrain type=\"11\" label=\"c\"/></BrainAb></entity>");
  // Counted beforehand so that only the increase is checked. The second type 11 brain adds one row
  // but is kept all the same.
  const size_t dup = LogRows("duplaicate brain loaded");
  CEntity entity(MakePerson(0, "models/guard.msh"), 0);
  CBrainAb* brains = Brains(&entity);
  ASSERT_NE(brains, nullptr);
  ASSERT_EQ(brains->Brains().size(), 3u) << "unknown elements and kinds not built yet are skipped";
  EXPECT_EQ(LogRows("duplaicate brain loaded"), dup + 1);
  EXPECT_EQ(LogRows("brains [Head] are not available yet"), 1u);
  EXPECT_EQ(brains->GetBrain(11), brains->Brains()[0]) << "lookups by type find the first";
  EXPECT_EQ(brains->Brains()[1]->owner, &entity);
  // The first update after creation runs no brain; later ones run all in order.
  Trace().clear();
  // The argument is a mask of ability slots; with only the brain bit set, no other ability can add
  // to the trace.
  entity.Update(1u << kBrainSlot);
  EXPECT_TRUE(Trace().empty());
  entity.Update(1u << kBrainSlot);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"update a", "update b", "update c"}));
  // Removing a type removes every brain of it.
  brains->RemoveBrains(11);
  // "a" and "c" share type 11 and both go, which leaves "b". Removing type 4, which no brain has,
  // then changes nothing.
  ASSERT_EQ(brains->Brains().size(), 1u);
  EXPECT_EQ(brains->Brains()[0]->brainType, 20);
  brains->RemoveBrains(4);
  EXPECT_EQ(brains->Brains().size(), 1u);
}

TEST_F(BrainsEvents, ABrainFlaggedInItsUpdateGoesAtTheEndOfThatPass) {
  CEntity entity(MakePerson(0, "models/guard.msh"), 0);
  CBrainAb* brains = Brains(&entity);
  brains->AddBrain(new TestBrain(1, "a", false, 1));
  brains->AddBrain(new TestBrain(2, "b", false, 0));
  // Set by hand because the first update would otherwise run no brain, and the two passes below
  // would not line up with the trace.
  brains->started = true;
  Trace().clear();
  entity.Update(1u << kBrainSlot);
  entity.Update(1u << kBrainSlot);
  // "a" flags itself in the first pass, yet "b" still runs in that pass; the second pass has only
  // "b".
  EXPECT_EQ(Trace(), (std::vector<std::string>{"update a", "update b", "update b"}));
  // Inactive: only the spine, slot and (under a lock that passes events)
  // damage brains run.
  brains->AddBrain(new TestBrain(kBrainTypeDamage, "damage", false, 0));
  brains->AddBrain(new TestBrain(kBrainTypeSpine, "spine", false, 0));
  brains->Deactivate();
  auto* behavior = entity.Ability<CBehaviorAb>(kBehaviorSlot);
  behavior->SetLocked(true);
  Trace().clear();
  brains->Update();
  behavior->passEvents = true;
  brains->Update();
  // The first update runs the spine brain alone, the second also the damage brain. The spine comes
  // first although it was added last, so an inactive pass does not follow the order of adding. "b"
  // runs in neither.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"update spine", "update spine", "update damage"}));
  behavior->SetLocked(false);
}

TEST_F(BrainsEvents, AHandledEventStopsAtItsBrain) {
  CEntity entity(MakePerson(0, "models/guard.msh"), 0);
  auto* behavior = entity.Ability<CBehaviorAb>(kBehaviorSlot);
  behavior->SetBehaviorInstant(new RecordingBehavior("beh", 5));
  CBrainAb* brains = Brains(&entity);
  brains->AddBrain(new TestBrain(2, "a", false, 0));
  brains->AddBrain(new TestBrain(kBrainTypeHead, "head", true, 0));
  brains->AddBrain(new TestBrain(3, "c", false, 0));
  Trace().clear();
  CDamageEvent damage;
  // Delivered directly to the entity, without the queue, so the trace can be read at once and the
  // same event object can be sent again later.
  entity.SendEvent(damage);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"a e0 5", "head e0 5"}));
  brains->RemoveBrains(kBrainTypeHead);
  Trace().clear();
  entity.SendEvent(damage);
  // With no brain handling it, the event passes through the brains in order and reaches the
  // running behaviour last.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"a e0 5", "c e0 5", "event beh 5"}));
  // Held by a script: pings reach only the head brain, speech only the speaker.
  brains->AddBrain(new TestBrain(kBrainTypeHead, "head", false, 0));
  brains->AddBrain(new TestBrain(kBrainTypeSpeaker, "speaker", false, 0));
  behavior->SetLocked(true);
  Trace().clear();
  CPingEvent ping;
  entity.SendEvent(ping);
  CSpeakerEvent speech;
  entity.SendEvent(speech);
  entity.SendEvent(damage);
  // Three events were sent but only two entries appear: under this lock the damage event reaches
  // neither a brain nor the behaviour.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"head e0 9", "speaker e0 3"}));
  behavior->SetLocked(false);
}

TEST_F(BrainsEvents, BroadcastsTargetsAndTheUnheardPlayer) {
  MakePerson(0, "models/a.msh");
  // Person 1 is the player, on which the unheard noise below depends.
  MakePerson(1, "models/hero.msh", 10, true, true);
  MakePerson(2, "models/b.msh");
  EntityList list(PersonCount);
  list.Attach(PersonTable);
  for (int id : {0, 1, 2}) Brains(list.GetByID(id))->AddBrain(new TestBrain(7, "b", false, 0));
  // Builds a sound event or, for any other type passed in, a damage event. The cast gives both
  // branches of the conditional a common pointer type, which two unrelated derived pointers would
  // lack.
  const auto post = [](int type, int sender, int target) {
    CEvent* e = type == kEventSound ? static_cast<CEvent*>(new CSoundEvent()) : new CDamageEvent();
    e->sender = sender;
    e->target = target;
    GetEventQueue()->Post(e);
  };
  Trace().clear();
  post(kEventSound, 0, -1);  // broadcast: everyone but the sender
  post(kEventDamage, 2, 2);  // targeted at its own sender
  GetEventQueue()->Dispatch(&list);
  // The queue order holds: the sound (0) goes to persons 1 and 2 before the damage (5) arrives.
  // Person 2 receives that one although it is the sender, since the sender is left out of
  // broadcasts only.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"b e1 0", "b e2 0", "b e2 5"}));
  EXPECT_EQ(GetEventQueue()->Size(), 0u);
  cv::unvisible = 1;
  Trace().clear();
  post(kEventSound, 1, -1);   // the player's noise is unheard
  post(kEventDamage, 1, -1);  // other kinds still reach everyone
  GetEventQueue()->Dispatch(&list);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"b e0 5", "b e2 5"}));
  cv::unvisible = 0;
  cv::ai = 0;
  Trace().clear();
  // No sender and no target, so nobody would be left out; only the ai switch can explain the empty
  // trace.
  post(kEventDamage, -1, -1);
  GetEventQueue()->Dispatch(&list);
  EXPECT_TRUE(Trace().empty()) << "with ai off nothing is delivered";
  EXPECT_EQ(GetEventQueue()->Size(), 0u) << "and the queue is empty after the step";
}

TEST_F(BrainsEvents, EventsPostedDuringDispatchComeInTheSamePassUpToTheCap) {
  MakePerson(0, "models/a.msh");
  EntityList list(PersonCount);
  list.Attach(PersonTable);
  auto* echo = new TestBrain(7, "echo", false, 0);
  // Two replies in all: the first sound queues one behind the waiting damage event, that reply
  // queues the second, and the second finds the count at 0. This gives the types 0, 5, 0, 0.
  echo->m_post = 2;
  Brains(list.GetByID(0))->AddBrain(echo);
  Trace().clear();
  auto* first = new CSoundEvent();
  first->target = 0;
  GetEventQueue()->Post(first);
  auto* second = new CDamageEvent();
  second->target = 0;
  GetEventQueue()->Post(second);
  GetEventQueue()->Dispatch(&list);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"echo e0 0", "echo e0 5", "echo e0 0", "echo e0 0"}));
  // A handler that always posts again is stopped at the cap with a row.
  echo->m_post = 1 << 30;
  Trace().clear();
  auto* loop = new CSoundEvent();
  loop->target = 0;
  GetEventQueue()->Post(loop);
  GetEventQueue()->Dispatch(&list);
  // The reply count of 1 << 30 lies far above the cap, so the cap alone ends the loop.
  EXPECT_EQ(Trace().size(), kMaxEventsPerDispatch);
  EXPECT_EQ(LogRows("event dispatch stopped after 10000 events"), 1u);
  // The last delivered event had posted one more; it is dropped rather than kept for the next
  // dispatch.
  EXPECT_EQ(GetEventQueue()->Size(), 0u);
}

TEST(EventKinds, PayloadsFactoryAndHearingRange) {
  EventSoundDesc phrase;
  phrase.name = "FOUNDTARGET";
  CSpeakerEvent speech;
  speech.SetPhrase(phrase);
  // SetPhrase stores the name in lower case. The radius was not set above and comes out as 4000.
  EXPECT_EQ(speech.phrase.name, "foundtarget");
  EXPECT_EQ(speech.phrase.radius, 4000.0f);

  // The factory hands over a raw pointer that the caller has to delete, hence the unique_ptr.
  std::unique_ptr<CEvent> damage(GetEventFactory().Create("Damage"));
  ASSERT_NE(damage, nullptr);
  EXPECT_EQ(damage->type, kEventDamage);
  // The cast is unchecked; the type check just before it is what tells that the payload is a
  // damage description.
  auto* desc = static_cast<CDamageEvent::TDesc*>(damage->GetData());
  EXPECT_EQ(desc->kind, 5);
  EXPECT_EQ(desc->bone, -1);
  EXPECT_FLOAT_EQ(desc->factor, 0.7f);
  EXPECT_EQ(GetEventFactory().Create("damage"), nullptr) << "keys are case-sensitive";

  const CDeathRequestEvent::TDamageDesc plain = DefaultDeathDesc();
  EXPECT_EQ(plain.bone, -1);
  EXPECT_EQ(plain.pushStrength, 400.0f);
  EXPECT_FLOAT_EQ(plain.factor, 0.7f);

  const float a[3] = {0, 0, 0};
  const float near[3] = {2000.0f, 0, 0};
  const float far[3] = {2000.1f, 0, 0};
  // A range of 20 reaches 2000 position units, limit included, so 2000.1 is just outside. In the
  // last case the second argument, 0.5, widens the reach enough to take that point in.
  EXPECT_TRUE(IsInHearingRange(a, 0.0f, near, 20.0f));
  EXPECT_FALSE(IsInHearingRange(a, 0.0f, far, 20.0f));
  EXPECT_TRUE(IsInHearingRange(a, 0.5f, far, 20.0f));

  size_t count = 0;
  const BrainCatalogueEntry* catalogue = BrainCatalogue(&count);
  EXPECT_EQ(count, 22u);
  EXPECT_STREQ(FindBrainCatalogueEntry("DoorBrain")->className, "CDoorBrain");
  EXPECT_EQ(FindBrainCatalogueEntry("DoorBrain")->type, 30);
  // Names have to match in full; a part of one gives null.
  EXPECT_EQ(FindBrainCatalogueEntry("Door"), nullptr);
  (void)catalogue;
}

}  // namespace

// Script functions on persons and their entities.
#include "entity/control/GameMgr.h"
#include "scripts/scripts.h"

namespace {

// Runs a piece of Lua in the shared state and returns its one result as text, so numbers and
// errors can be compared alike. The returned string is built before the guard is destroyed, so the
// text is copied while it is still on the Lua stack.
std::string Lua(const std::string& code) {
  lua_State* L = GetOrCreateLuaState();
  LuaStackGuard guard(L);
  // On failure the message lies on top of the stack; the prefix keeps it from being taken for a
  // result.
  if (RunLuaText(L, code.data(), code.size()) != 0) return std::string("error: ") + lua_tostring(L, -1);
  lua_getglobal(L, "tostring");
  // lua_call wants the function below its argument, but tostring was pushed above the result, so
  // it is moved under it.
  lua_insert(L, -2);
  lua_call(L, 1, 1);
  return lua_tostring(L, -1);
}

TEST_F(BrainsEvents, PersonScriptFunctionsReachPersonsEntitiesAndTheQueue) {
  // Index 1 of the position is the height; the three heights 0, 80 and 120 lie on both sides of
  // the limit of 90 used by the zone check.
  MakePerson(0, "models/a.msh")->position[1] = 0.0f;
  MakePerson(1, "models/b.msh", 3)->position[1] = 80.0f;
  MakePerson(2, "models/c.msh", 3)->position[1] = 120.0f;
  EntityList list(PersonCount);
  list.Attach(PersonTable);
  // The script functions find entities through this global pointer, so the local list takes its
  // place for the test.
  EntityList* saved = game()->m_pEM;
  game()->m_pEM = &list;
  GetEventQueue()->Clear();
  EXPECT_EQ(Lua("return personKill(1)"), "-1") << "person 1 has no entity";
  EXPECT_EQ(GetEventQueue()->Size(), 0u);
  // Killing only queues a damage event. It is not dispatched here, so person 0 still counts as
  // alive further down.
  EXPECT_EQ(Lua("return personKill(0)"), "1");
  int kills = 0;
  GetEventQueue()->ForEach([&](const CEvent& e) {
    // A failed ASSERT leaves only the lambda, not the test; the count would then stay short and
    // fail the check after the loop.
    ASSERT_EQ(e.type, kEventDamage);
    const auto& d = static_cast<const CDamageEvent&>(e).desc;
    EXPECT_EQ(e.target, 0);
    EXPECT_EQ(e.sender, -1);
    EXPECT_EQ(d.damage, FLT_MAX);
    EXPECT_EQ(d.kind, 5);
    ++kills;
  });
  EXPECT_EQ(kills, 1);
  GetEventQueue()->Clear();
  EXPECT_EQ(Lua("return getPersToPersDist(0, 0)"), "0");
  // There is no person 3, and -1 marks that, as 0 is a valid distance.
  EXPECT_EQ(Lua("return getPersToPersDist(0, 3)"), "-1");
  EXPECT_EQ(Lua("return getPersToPersDistSq(0, 1)"), "16400");  // 100 along x, 80 up
  // Person 1 is about 128 away and 80 higher, within both limits. Person 2 is 120 higher, so it
  // fails on height whatever the radius. Person 1 has no entity, so persons alone are enough for
  // these functions.
  EXPECT_EQ(Lua("return isPersonInPersonZone(0, 1, 1000)"), "1");
  EXPECT_EQ(Lua("return isPersonInPersonZone(0, 2, 1000)"), "0") << "more than 90 apart vertically";
  EXPECT_EQ(Lua("return isPersonDead(0)"), "0");
  // A health of exactly 0 already counts as dead.
  EXPECT_EQ(Lua("return setPersonHealth(0, 0)"), "1");
  EXPECT_EQ(Lua("return isPersonDead(0)"), "1");
  EXPECT_EQ(Lua("return getPersonHealth(1)"), "-1");
  // Has to happen before the local list is destroyed, or the global would point to a dead object.
  game()->m_pEM = saved;
}

}  // namespace

// The script's door lock reaches a door brain, and never a brain that only
// carries the door's type number (as a damaged save could give one).
TEST_F(BrainsEvents, TheDoorLockReachesOnlyADoorBrain) {
  MakePerson(0, "models/door.msh");
  MakePerson(1, "models/door2.msh");
  // The persons are made first, so that both have an entity to look up afterwards.
  game()->Init();
  CEntity* door = game()->m_pEM->GetByID(0);
  CEntity* other = game()->m_pEM->GetByID(1);
  ASSERT_TRUE(door && other);
  auto* brain = new CDoorBrain();
  // Put straight into the ability's list, which owns it from here on; the local pointer only
  // serves to read the lock back.
  Brains(door)->brains.push_back(brain);
  auto* plain = new CBrain();
  // A plain CBrain has no lockPerson. Casting it by its type number alone would write past the
  // object, so the setter has to check the real class.
  plain->brainType = kBrainTypeDoor;
  Brains(other)->brains.push_back(plain);
  entityscript::SetDoorLockByPerson(door, 7);
  EXPECT_EQ(brain->lockPerson, 7);
  // -1 takes the place of person 7 and stands for no lock.
  entityscript::SetDoorLockByPerson(door, -1);
  EXPECT_EQ(brain->lockPerson, -1);
  entityscript::SetDoorLockByPerson(other, 7);  // nothing, and no crash
  // This entity was given no slot brain here, and the next call gets no entity at all; both have
  // to return quietly.
  entityscript::SetSlotTexture(other, "head", "textures/x.dds", 0);
  entityscript::SetDoorLockByPerson(nullptr, 7);
  game()->Release();
}

// Slots read from the brain's element: flags read as truncated numbers,
// damage bones and inventory drops apart from the parts; the enable-slot
// question switches every slot of its name and goes on to later brains; a
// texture for a part without a loaded model changes nothing.
TEST_F(BrainsEvents, SlotsAreReadSwitchedByNameAndTexturedSafely) {
  // Truncation makes enable "1.5" a 1 (on) and "0.9" a 0 (off), and likewise fatal "0.9" a 0. The
  // second head is kept as a slot of its own, which the switching by name below relies on.
  XmlNode* tree = ParseXmlTree(
      "<Slot><head enable=\"1.5\"><a model=\"models/head.msh\" fatal=\"0.9\" mapping=\"m\"/>"
      "<damage_bones x=\"Bip01 Head\" y=\"Bip01 Neck\"/><inventory_drop helmet=\"2\"/>"
      "<b model=\"models/hat.msh\" fatal=\"1\"/></head>"
      "<arm enable=\"0.9\"/><head/></Slot>",
      "slots");
  ASSERT_NE(tree, nullptr);
  CSlotBrain brain;
  brain.LoadSlots(tree);
  // The tree goes before the slots are checked, so they must hold copies of its text and no
  // pointers into it.
  tree->Destroy();
  delete tree;
  ASSERT_EQ(brain.slots.size(), 3u);
  const CSlotBrain::TSlot& head = brain.slots[0];
  EXPECT_TRUE(head.enabled);
  ASSERT_EQ(head.parts.size(), 2u);
  EXPECT_EQ(head.parts[0].model, "models/head.msh");
  EXPECT_FALSE(head.parts[0].fatal);
  EXPECT_EQ(head.parts[0].mapping, "m");
  EXPECT_TRUE(head.parts[1].fatal);
  // -1 means that no model is loaded; reading the slots only stores the model's name.
  EXPECT_EQ(head.parts[0].modelIndex, -1);
  // The attribute names x and y do not matter; the values are kept in the order they are written.
  EXPECT_EQ(head.damageBones, (std::vector<std::string>{"Bip01 Head", "Bip01 Neck"}));
  EXPECT_EQ(head.inventoryDrop.at("helmet"), 2);
  EXPECT_FALSE(brain.slots[1].enabled);
  // The rows build on each other, each starting from the slots as the row before left them, so
  // their order matters. Question 10 switches: state 1 turns on, 0 and 2 turn off. Question 9 and
  // an unknown name change nothing.
  const struct {
    const char* name;
    int question;
    int state;
    bool head, arm, head2;
  } cases[] = {{"head", 10, 0, false, false, false},
               {"arm", 10, 1, false, true, false},
               {"head", 10, 1, true, true, true},
               {"head", 9, 0, true, true, true},
               {"nobody", 10, 0, true, true, true},
               {"arm", 10, 2, true, false, true}};
  for (const auto& c : cases) {
    CQuestionEvent q;
    q.record.question = c.question;
    q.record.answerText = c.name;
    q.record.state = c.state;
    // False together with answered still at 0 lets the brains after this one see the question as
    // well.
    EXPECT_FALSE(brain.OnEvent(q)) << "the question goes on";
    EXPECT_EQ(q.record.answered, 0);
    EXPECT_EQ(brain.slots[0].enabled, c.head) << c.name << " " << c.question << " " << c.state;
    EXPECT_EQ(brain.slots[1].enabled, c.arm) << c.name << " " << c.question << " " << c.state;
    EXPECT_EQ(brain.slots[2].enabled, c.head2) << c.name << " " << c.question << " " << c.state;
  }
  brain.SetSlotTexture("head", "textures/x.dds", 0);  // no model loaded: nothing
  // No slot has this name, so the search ends without a match and nothing is changed.
  brain.SetSlotTexture("nobody", "textures/x.dds", 0);
}
