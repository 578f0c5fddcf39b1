// The entity archive: entities, their abilities and behaviours written and
// read back, and damaged files refused with the entities left as they were.
#include <random>
#include <sstream>

#include "EntityFixture.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/BrainAb.h"
#include "entity/abilities/InventoryAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/abilities/PlayerCarryAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/StayBehavior.h"
#include "entity/brains/DamageBrain.h"
#include "entity/EntitySaveArchive.h"
#include "entity/control/EntityList.h"

namespace {

// Splits on whitespace alone, so a token's index is its place in the written sequence and one
// value can be swapped without knowing byte offsets. A string value containing a space would count
// as several tokens and shift every index after it.
std::vector<std::string> Tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}
// Puts one space after each token, the last included. The original line breaks and spacing are not
// restored, only the order of the values.
std::string Join(const std::vector<std::string>& tokens) {
  std::string out;
  for (const std::string& t : tokens) out += t + " ";
  return out;
}

// The list holds entities 0 and 2 with slot 1 left empty, so the saved active IDs differ from a
// plain count. Entity 2 is the player. The tests change or damage this state and compare the
// result with the values set here.
class EntityArchiveTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    RegisterStartupBehaviors();
    MakePerson(0, "models/a.msh");
    MakePerson(2, "models/hero.msh", 10, true, true);
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    CEntity* a = list->GetByID(0);
    a->hostilityGroup = 3;
    auto* rpg = new CRpgAb();
    rpg->SetParamFloat(kRpgHP, 42.0f);
    rpg->weaponOverride = "knife";
    a->SetAbility(kRpgSlot, rpg);
    auto* perception = new CPerceptionAb();
    // Only the ID is set, not an entity pointer, so a correct GetTarget() after a load shows that
    // the target was looked up in the list.
    perception->targetID = 2;
    perception->targetIsPlayer = true;
    perception->viewTable["gun"].distance = 33.0f;
    a->SetAbility(kPerceptionSlot, perception);
    auto* mover = new CMoverAb();
    mover->pushCount = 4;
    mover->active = 0;
    a->SetAbility(kMoverSlot, mover);
    auto* behaviors = new CBehaviorAb();
    behaviors->locked = true;
    a->SetAbility(kBehaviorSlot, behaviors);
    // The ability is attached to entity 0 before it receives its behaviour, and the behaviour's
    // owner is compared with that entity after the load.
    behaviors->SetBehaviorInstant(new CStayBehavior());
    list->GetByID(2)->SetAbility(kBrainSlot, new CBrainAb());
    auto* carry = new CPlayerCarryAb();
    carry->state = CPlayerCarryAb::kHolding;
    carry->carriedObject = 1;  // a level object without a body here
    carry->grabTimer.Start(5.0f);
    // Overwrites the measured time after Start, giving a timer that has run 2 of its 5 seconds
    // without stepping the clock.
    carry->grabTimer.elapsed = 2.0f;
    list->GetByID(2)->SetAbility(kPlayerCarrySlot, carry);
    auto* inventory = new CInventoryAb();
    InventoryItem pistol;
    pistol.name = "pistol";
    pistol.damage = 12;
    pistol.fxScale = 0.5f;
    inventory->items["pistol"] = pistol;
    inventory->currentName = "pistol";
    list->GetByID(2)->SetAbility(kInventorySlot, inventory);
  }
  void TearDown() override {
    // The entities were attached to the records of PersonTable, so they are destroyed before the
    // base fixture tears its own state down.
    list.reset();
    EntityTest::TearDown();
  }
  std::string Saved() { return SavedEntities(*list); }
  // The text comes from memory. The name passed along is the one the damaged-file test counts in
  // the log, so the two must stay equal.
  bool Load(const std::string& text) { return LoadEntities(*list, text, "l02/test.emsav"); }
  std::unique_ptr<EntityList> list;
};

TEST_F(EntityArchiveTest, EntitiesAbilitiesAndBehavioursComeBack) {
  const std::string file = Saved();
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test. 22 is the length of the signature word that follows.
  EXPECT_EQ(file.rfind("22 serialization::archive", 0), 0u);
  // Indices of none are written as unsigned 32-bit values.
  EXPECT_NE(file.find("4294967295"), std::string::npos);

  // Everything changes; the load brings the saved state back.
  GetStepTime()->now = 10.0f;
  CEntity* before = list->GetByID(0);
  before->hostilityGroup = 9;
  before->Ability<CRpgAb>(kRpgSlot)->SetParamFloat(kRpgHP, 1.0f);
  // Removing the whole ability, not just changing its fields, means the load has to create the
  // mover again.
  before->DeleteAbility(kMoverSlot);
  ASSERT_TRUE(Load(file));

  // Looked up again instead of reusing the earlier pointer, since a successful load may replace
  // the entity.
  CEntity* a = list->GetByID(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(list->ActiveIDs(), (std::vector<int>{0, 2}));
  EXPECT_EQ(a->hostilityGroup, 3);
  EXPECT_EQ(a->GetList(), list.get());
  EXPECT_FLOAT_EQ(a->GetPosition().x, 0.0f);
  auto* rpg = a->Ability<CRpgAb>(kRpgSlot);
  ASSERT_NE(rpg, nullptr);
  EXPECT_FLOAT_EQ(rpg->Param(kRpgHP).floatValue, 42.0f);
  EXPECT_EQ(rpg->weaponOverride, "knife");
  auto* perception = a->Ability<CPerceptionAb>(kPerceptionSlot);
  ASSERT_NE(perception, nullptr);
  // The watched player is found again through the list.
  EXPECT_EQ(perception->GetTarget(), list->GetByID(2));
  EXPECT_EQ(list->GetPlayer(), list->GetByID(2));
  EXPECT_FLOAT_EQ(perception->viewTable["gun"].distance, 33.0f);
  auto* mover = a->Ability<CMoverAb>(kMoverSlot);
  ASSERT_NE(mover, nullptr);
  EXPECT_EQ(mover->pushCount, 4);
  // SetUp leaves this index and the next at none. Written as unsigned 32-bit, -1 becomes
  // 4294967295, and it must read back as -1 and not as a large index.
  EXPECT_EQ(mover->waterIndex, -1);
  EXPECT_EQ(mover->attachedShapeIndex, -1);
  EXPECT_NE(a->Ability<CAnimationAb>(kAnimationSlot), nullptr);
  auto* behaviors = a->Ability<CBehaviorAb>(kBehaviorSlot);
  ASSERT_NE(behaviors, nullptr);
  EXPECT_TRUE(behaviors->locked);
  ASSERT_NE(dynamic_cast<CStayBehavior*>(behaviors->GetCurrent()), nullptr);
  EXPECT_EQ(behaviors->GetCurrent()->owner, a);
  EXPECT_EQ(behaviors->GetCurrent()->typeId, 1);
  EXPECT_EQ(behaviors->GetNext(), nullptr);
  ASSERT_NE(list->GetByID(2)->Ability<CBrainAb>(kBrainSlot), nullptr);
  // A timer goes on from the game time of the load with what it had measured;
  // a carried object without a body is let go.
  auto* carry = list->GetByID(2)->Ability<CPlayerCarryAb>(kPlayerCarrySlot);
  ASSERT_NE(carry, nullptr);
  EXPECT_EQ(carry->state, CPlayerCarryAb::kHolding);
  // SetUp stored object 1. Only the object is dropped; the state still reads kHolding.
  EXPECT_EQ(carry->carriedObject, -1);
  EXPECT_EQ(carry->GetCarriedActor(), nullptr);
  EXPECT_FLOAT_EQ(carry->grabTimer.duration, 5.0f);
  // With the clock at 10 and 2 seconds already measured, the start time becomes 8, so 3 of the 5
  // seconds remain.
  EXPECT_FLOAT_EQ(carry->grabTimer.startTime, GetStepTime()->now - 2.0f);
  auto* inventory = list->GetByID(2)->Ability<CInventoryAb>(kInventorySlot);
  ASSERT_NE(inventory, nullptr);
  EXPECT_EQ(inventory->name, "CInventoryAb");
  // Counted before the item is read, because operator[] on a missing key would insert a default
  // item and hide the loss.
  ASSERT_EQ(inventory->items.count("pistol"), 1u);
  EXPECT_EQ(inventory->items["pistol"].damage, 12);
  EXPECT_FLOAT_EQ(inventory->items["pistol"].fxScale, 0.5f);
}

TEST_F(EntityArchiveTest, ALevelWithoutEntitiesLoadsEmptySlots) {
  // Never attached, but sized like the level's person count, since a file with a different number
  // of slots is refused. Loading it must remove both entities of the filled list and the player
  // with them.
  EntityList empty(PersonCount);
  std::ostringstream out;
  ASSERT_TRUE(empty.Save(out));
  std::istringstream in(out.str());
  ASSERT_TRUE(list->Load(in, "empty.emsav"));
  EXPECT_EQ(list->GetActiveCount(), 0u);
  EXPECT_EQ(list->GetPlayer(), nullptr);
}

// Damaged files: each refused with a log row naming it, the entities left
// as they were, nothing read out of bounds (the suite also runs under
// AddressSanitizer).
TEST_F(EntityArchiveTest, DamagedFilesAreRefusedAndTheEntitiesStay) {
  const std::string file = Saved();
  const std::vector<std::string> tokens = Tokens(file);
  // header: [0] signature length, [1] signature, [2] library version,
  // [3] active count, [4] [5] IDs, [6] slots, [7] entity class, [8] tracking, [9] version.
  ASSERT_GT(tokens.size(), 10u);
  // Anchors the token layout: if the header changes, the test stops here instead of damaging the
  // wrong values.
  ASSERT_EQ(tokens[3], "2");
  struct Case {
    const char* what;
    size_t token;
    const char* value;
  };
  // Undamaged, the two IDs are 0 and 2 and the slot count is 3. Putting 0 in token 5 gives 0, 0,
  // so a repeated ID counts as not ascending; 4 slots is one too many.
  const Case cases[] = {
      {"library version newer", 2, "99"},
      {"active count past the end", 3, "100000"},
      {"active ID outside the slots", 5, "300"},
      {"IDs not ascending", 5, "0"},
      {"more slots than persons", 6, "100000"},
      {"one slot more than the level's persons", 6, "4"},
      {"entity class unknown", 7, "57"},
      {"class version 1", 9, "1"},
      {"signature", 1, "serialization::archivX"},
  };
  CEntity* a = list->GetByID(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> damaged = tokens;
    damaged[c.token] = c.value;
    // Rows from earlier cases stay in the log, so the count is taken afresh and must grow by
    // exactly one.
    const size_t rows = LogRows("l02/test.emsav");
    EXPECT_FALSE(Load(Join(damaged)));
    EXPECT_EQ(LogRows("l02/test.emsav"), rows + 1);
    // Compares the pointer, not only the contents: a refused load must not even swap the entity
    // for an equal copy.
    EXPECT_EQ(list->GetByID(0), a);
    EXPECT_EQ(a->hostilityGroup, 3);
  }
  // Cut anywhere before its last value: refused.
  for (size_t cut = 0; cut + 2 < file.size(); cut += 3) {
    SCOPED_TRACE(cut);
    // The first cut gives an empty text. The loop stops short of the final characters, where a cut
    // could still leave a complete last value.
    EXPECT_FALSE(Load(file.substr(0, cut)));
    EXPECT_EQ(list->GetByID(0), a);
  }
  // Bytes changed at random: refused or read whole, never a crash.
  std::mt19937 random(7);
  // The fixed seed repeats the same number sequence on every run. Each round starts from the
  // undamaged text, but the list keeps whatever an accepted load put there, so the entity pointer
  // taken earlier is no longer used.
  for (int i = 0; i < 300; ++i) {
    std::string damaged = file;
    for (int k = 0; k < 3; ++k)
      damaged[random() % damaged.size()] = "0123456789 -x\n"[random() % 14];
    // The result is ignored on purpose: a changed digit can still form a valid file, so either
    // outcome is allowed.
    Load(damaged);
  }
}

}  // namespace

// A damage brain's events not yet applied come back in order, each with
// its description, as damage events without a sender or target.
TEST_F(EntityArchiveTest, TheDamageBrainsEventsComeBack) {
  RegisterDamageBrains();
  auto* brains = list->GetByID(2)->Ability<CBrainAb>(kBrainSlot);
  ASSERT_NE(brains, nullptr);
  auto* damage = new CDamageBrain();
  const struct {
    float amount;
    int32_t kind;
    int32_t bone;
    float hit;
    const char* weapon;
  } events[] = {{12.5f, 2, 7, 30.0f, "pistol"}, {3.0f, 5, -1, -4.0f, "knife"}};
  for (const auto& e : events) {
    CDamageEvent event;
    // Sender, target and type get values that must not come back: after the load they read -1, -1
    // and kEventDamage, while the description keeps its own values.
    event.sender = 0;
    event.target = 2;
    event.type = 99;
    event.desc.damage = e.amount;
    event.desc.kind = e.kind;
    event.desc.bone = e.bone;
    event.desc.hitPosition[1] = e.hit;
    event.desc.name = e.weapon;
    damage->collected.push_back(event);
  }
  brains->brains.push_back(damage);
  const std::string file = Saved();
  // Emptied after saving, so the two events found later can only come from the file.
  damage->collected.clear();
  ASSERT_TRUE(Load(file));
  // Fetched again because the load may have replaced the ability, and the brain pointer from
  // before the load is not used any more either.
  brains = list->GetByID(2)->Ability<CBrainAb>(kBrainSlot);
  ASSERT_NE(brains, nullptr);
  auto* loaded = dynamic_cast<CDamageBrain*>(brains->GetBrain(kBrainTypeDamage));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->collected.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const CDamageEvent& e = loaded->collected[i];
    EXPECT_EQ(e.type, kEventDamage);
    EXPECT_EQ(e.sender, -1);
    EXPECT_EQ(e.target, -1);
    EXPECT_FLOAT_EQ(e.desc.damage, events[i].amount);
    EXPECT_EQ(e.desc.kind, events[i].kind);
    EXPECT_EQ(e.desc.bone, events[i].bone);
    EXPECT_FLOAT_EQ(e.desc.hitPosition[1], events[i].hit);
    EXPECT_EQ(e.desc.name, events[i].weapon);
  }
}
