// The entity: its description path and name, the abilities an enabled,
// disabled or player person gets, enabling, event routing under the
// behaviour lock, the update mask, the description's group and the
// brains and behaviours that do not exist yet, and the matrices.
#include <cmath>
#include <memory>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/RpgAb.h"
#include "EntityFixture.h"
#include "base/files/XmlTree.h"

// Builds entities from person records that MakePerson puts into the shared PersonTable, then
// checks what the constructor made of record, model path and description. Most tests follow one
// path: set up the record or call Describe first, construct the CEntity with its person index,
// then read back its abilities, flags or log rows. The order matters, because the path, the
// ability set and the description are settled during construction. Where calls have to be
// observed, recording abilities and a recording behaviour write rows to the shared Trace, which
// the tests clear between steps.
TEST_F(EntityTest, DescriptionPathAndNameFromTheModelFileOrTheOverride) {
  const struct {
    const char* model;
    const char* override;
    const char* path;
    const char* name;
  } cases[] = {
      {"models\\soldier.msh", "", "models\\soldier.xml", "soldier"},
      {"a/b.c.msh", "", "a/b.xml", "b"},
      {"x.msh", "", "x.xml", "x"},
      // Split at the last '/' when there is one, whatever backslashes precede it.
      {"a\\b/c.msh", "", "a\\b/c.xml", "c"},
      {"a/b\\c.msh", "", "a/b\\c.xml", "b\\c"},
      {"models/soldier.msh", "scripts/special.xml", "scripts/special.xml", "scripts/special.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    PersonRecord* p = MakePerson(0, c.model);
    // The copy stops one byte short of the field, so its last byte stays as MakePerson left it. An
    // empty override copies as zeros, and the path then comes from the model name.
    std::strncpy(p->DescriptionOverride, c.override, sizeof p->DescriptionOverride - 1);
    CEntity entity(p, 0);
    EXPECT_EQ(entity.GetDescriptionPath(), c.path);
    EXPECT_EQ(entity.GetName(), c.name);
  }
}

// The strings read slot 0 first, one digit per slot. In the player's "1001110011" the zeros at 1,
// 2, 6 and 7 are the four abilities it lacks, and the one at 5 is carrying, the single zero of a
// computer-controlled person.
TEST_F(EntityTest, AbilitiesOfEnabledDisabledAndPlayerPersons) {
  const auto slots = [](const CEntity& e) {
    std::string s;
    for (int i = 0; i < kAbilitySlotCount; ++i) s += e.GetAbility(i) ? '1' : '0';
    return s;
  };
  // Every slot but the carry ability for a computer-controlled person; the
  // player has carrying instead of animation, perception, ragdoll and
  // inventory.
  CEntity enabled(MakePerson(0, "models/guard.msh"), 0);
  EXPECT_EQ(slots(enabled), "1111101111");
  EXPECT_TRUE(enabled.IsActive());
  EXPECT_TRUE(enabled.IsEnabled());
  EXPECT_EQ(PersonTable[0]->EntityDriven, 1);
  EXPECT_EQ(PersonTable[0]->AiControl[1], 1);

  // The last two arguments of MakePerson are the enabled state and the player flag; left out, they
  // give an enabled person who is not the player.
  CEntity player(MakePerson(1, "models/hero.msh", 10, true, true), 1);
  EXPECT_EQ(slots(player), "1001110011");

  CEntity disabled(MakePerson(2, "models/guard.msh", 10, false), 2);
  EXPECT_EQ(slots(disabled), "0100000000");
  EXPECT_FALSE(disabled.IsActive());
  EXPECT_FALSE(disabled.IsEnabled());
  // A disabled person still gets its animation ability, set up but switched off, so that a later
  // Enable can reuse the same object.
  EXPECT_EQ(disabled.GetAbility(kAnimationSlot)->active, 0);
  EXPECT_EQ(disabled.GetAbility(kAnimationSlot)->initialised, 1);

  CEntity disabledPlayer(MakePerson(3, "models/hero.msh", 10, false, true), 3);
  // Nothing is left here: the one ability a disabled person keeps is animation, and a player has
  // none.
  EXPECT_EQ(slots(disabledPlayer), "0000000000");

  // The forced-disable flag turns an enabled person off first.
  PersonRecord* forced = MakePerson(4, "models/guard.msh");
  // The flag has to be set before the entity is built, since the constructor reads it and clears
  // the record's own enabled byte.
  forced->ForcedDisable = 1;
  CEntity off(forced, 4);
  EXPECT_EQ(forced->sceneByte128, 0);
  EXPECT_FALSE(off.IsActive());
}

TEST_F(EntityTest, EnableCreatesTheAbilitiesOnceAndDisableSwitchesThemOff) {
  CEntity entity(MakePerson(0, "models/guard.msh", 10, false), 0);
  // This pointer, and the RPG one below, are kept so that later checks can tell a reused ability
  // from a newly created one.
  CAbility* animation = entity.GetAbility(kAnimationSlot);
  entity.Enable();
  ASSERT_NE(entity.GetAbility(kRpgSlot), nullptr);
  CAbility* rpg = entity.GetAbility(kRpgSlot);
  EXPECT_EQ(entity.GetAbility(kAnimationSlot), animation) << "the kept animation ability stays";
  EXPECT_EQ(animation->active, 1);
  EXPECT_TRUE(entity.IsEnabled());
  entity.Enable();
  EXPECT_EQ(entity.GetAbility(kRpgSlot), rpg);
  entity.Disable();
  EXPECT_FALSE(entity.IsEnabled());
  EXPECT_EQ(rpg->active, 0);
  // Disabling twice and enabling once must leave the abilities on: the state is a plain switch,
  // not a count of calls.
  entity.Disable();
  entity.Enable();
  EXPECT_EQ(rpg->active, 1);
}

// Each row ends in the number of the event type, not in the 5 given to the behaviour's
// constructor; a question gives "event b 11". The lock alone lets a question through and stops
// damage, while passEvents opens it for damage and death requests but still not for a ping.
TEST_F(EntityTest, EventsUnderTheBehaviourLock) {
  CEntity entity(MakePerson(0, "models/guard.msh"), 0);
  auto* behavior = entity.Ability<CBehaviorAb>(kBehaviorSlot);
  ASSERT_NE(behavior, nullptr);
  behavior->SetBehaviorInstant(new RecordingBehavior("b", 5));
  const auto send = [&](int type) {
    // Clearing first makes an empty result mean that this event reached nobody; otherwise a row
    // from the previous send would be returned.
    Trace().clear();
    CEvent event;
    event.type = type;
    entity.SendEvent(event);
    return Trace().empty() ? std::string() : Trace().back();
  };
  EXPECT_EQ(send(kEventDamage), "event b 5");
  behavior->SetLocked(true);
  EXPECT_EQ(send(kEventQuestion), "event b 11") << "a question reaches the behaviour while locked";
  EXPECT_EQ(send(kEventDamage), "") << "damage reaches nobody while locked";
  EXPECT_EQ(send(kEventPing), "");
  behavior->passEvents = true;
  EXPECT_EQ(send(kEventDamage), "event b 5");
  EXPECT_EQ(send(kEventDeathRequest), "event b 4");
  EXPECT_EQ(send(kEventPing), "");
  // The lock is lifted and passEvents is still on, so the silence that follows can come only from
  // the entity being disabled.
  behavior->SetLocked(false);
  entity.Disable();
  EXPECT_EQ(send(kEventQuestion), "") << "a disabled entity hears nothing";
}

TEST_F(EntityTest, UpdateRunsTheAbilitiesOfTheMask) {
  CEntity entity(MakePerson(0, "models/guard.msh"), 0);
  // Every slot is replaced, the behaviour's included, so each ability call leaves a row and an
  // empty slot cannot hide a missing one.
  for (int slot = 0; slot < kAbilitySlotCount; ++slot) entity.SetAbility(slot, new RecordingAbility(slot));
  entity.Update(0);
  EXPECT_TRUE(Trace().empty());
  // Bit n of the mask runs slot n: 869 = 1 + 4 + 32 + 64 + 256 + 512, which is slots 0, 2, 5, 6, 8
  // and 9, run in ascending order.
  entity.Update(869);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"e0:0", "e0:2", "e0:5", "e0:6", "e0:8", "e0:9"}));
  Trace().clear();
  entity.PostStepAbilities();
  // The post-step takes no mask, so all ten slots answer, from 0 up to 9.
  ASSERT_EQ(Trace().size(), 10u);
  EXPECT_EQ(Trace().front(), "post e0:0");
  EXPECT_EQ(Trace().back(), "post e0:9");
}

TEST_F(EntityTest, DescriptionGroupAndWhatDoesNotExistYet) {
  Describe("models/guard.xml",
           "<entity group=\"7\"><BrainAb><Head/><Speaker/></BrainAb>"
           "<BehaviorAb><default type=\"Battle\"><behavior/></default></BehaviorAb></entity>");
  // The counts are taken before the entity exists, because the log may already hold such rows; the
  // checks then ask for exactly one more. Despite its name, patrol counts the rows about Battle.
  const size_t brains = LogRows("brains [Head Speaker] are not available yet");
  const size_t patrol = LogRows("behaviour [Battle] is not available yet");
  CEntity entity(MakePerson(0, "models/guard.msh"), 0);
  ASSERT_NE(entity.GetDescription(), nullptr);
  EXPECT_EQ(entity.hostilityGroup, 7);
  EXPECT_EQ(LogRows("brains [Head Speaker] are not available yet"), brains + 1);
  EXPECT_EQ(LogRows("behaviour [Battle] is not available yet"), patrol + 1);
  // Its first update gives it the Stay behaviour.
  auto* behavior = entity.Ability<CBehaviorAb>(kBehaviorSlot);
  EXPECT_EQ(behavior->GetDefault(), nullptr);
  // A mask with just the behaviour's bit is enough to trigger the fallback; construction alone
  // leaves the default null.
  entity.Update(1u << kBehaviorSlot);
  ASSERT_NE(behavior->GetDefault(), nullptr);
  EXPECT_EQ(behavior->GetDefault()->className, "CStayBehavior");

  Describe("models/other.xml", "<entity group=\"many\"/>");
  CEntity other(MakePerson(1, "models/other.msh"), 1);
  // A group that is not a number gives -1, the same value as an entity without a description.
  EXPECT_EQ(other.hostilityGroup, -1);
  // A broken description leaves the entity on its defaults.
  Describe("models/broken.xml", "<entity><RpgAb HP=\"5\"></entity>");
  CEntity broken(MakePerson(2, "models/broken.msh"), 2);
  EXPECT_EQ(broken.GetDescription(), nullptr);
  // The unclosed RpgAb makes the whole tree fail to parse, so its HP of 5 must not get through and
  // the default of 100 stays.
  EXPECT_EQ(broken.Ability<CRpgAb>(kRpgSlot)->Param(kRpgHP).intValue, 100);
  CEntity missing(MakePerson(3, "models/nobody.msh"), 3);
  EXPECT_EQ(missing.GetDescription(), nullptr);
  EXPECT_EQ(missing.hostilityGroup, -1);
  // A description path that leaves the game folder is not read.
  PersonRecord* outside = MakePerson(4, "models/guard.msh");
  // strncpy pads with zeros up to the count, so it writes all 100 bytes and the field must be at
  // least that long.
  std::strncpy(outside->DescriptionOverride, "../models/guard.xml", 100);
  CEntity escaped(outside, 4);
  EXPECT_EQ(escaped.GetDescription(), nullptr);
}

TEST_F(EntityTest, WorldMatrixAndPhysicsMatrices) {
  CEntity entity(MakePerson(0, "models/guard.msh"), 0);
  entity.SetYaw(0.7f);
  entity.SetPosition(D3DXVECTOR3(100, 20, -300));
  const D3DXMATRIX w = entity.GetWorldMatrix();
  D3DXMATRIX expected;
  D3DXMatrixRotationY(&expected, 0.7f);
  // Just the upper 3x3 part is compared, because the expected matrix is a pure rotation and the
  // position sits in the fourth row.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(w.m[r][c], expected.m[r][c]);
  EXPECT_FLOAT_EQ(w._41, 100.0f);
  EXPECT_FLOAT_EQ(w._43, -300.0f);
  PhysicsMatrix physics;
  ToPhysicsMatrix(physics, w);
  // Physics lengths are a hundredth of the game's: x = 100 becomes 1.0, and FromPhysicsMatrix has
  // to multiply it back.
  EXPECT_FLOAT_EQ(physics.translation[0], 1.0f);
  EXPECT_FLOAT_EQ(physics.rotation[1], w._21) << "the rotation is the transpose";
  D3DXMATRIX back;
  FromPhysicsMatrix(back, physics);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(back.m[r][c], w.m[r][c], 1e-4f) << r << "," << c;
}
