// The behaviour catalogue: what each registered name creates, the names the
// factory holds, the script enum's names, and an entity description that
// names a behaviour the program does not have (a log row, the default
// stays). Also the small behaviours' first updates: without a person every
// behaviour finishes at once; ToStay switches the battle flag.
#include <set>

#include "../entity_game/EntityFixture.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/BehaviorCatalogue.h"
#include "entity/behaviours/LookAtBehavior.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/behaviours/StayBehavior.h"
#include "entity/behaviours/ToStayBehavior.h"
#include "base/files/XmlTree.h"

namespace {

// The catalogue row is the single source for both sides: its name goes to the factory, and its
// other fields are what the made object must show. A row with a creator must also have a factory
// name, or the non-null check below fails.
TEST(BehaviorCatalogueTest, EveryRegisteredNameCreatesItsClassWithItsTypeId) {
  std::set<int> ids;
  std::set<std::string> names;
  for (const BehaviorCatalogueRow& row : BehaviorCatalogue()) {
    SCOPED_TRACE(row.className);
    EXPECT_TRUE(ids.insert(row.typeId).second) << "type ids are unique";
    if (row.factoryName) names.insert(row.factoryName);
    // A row without a factory name gives a null pointer here, so the factory is never asked for a
    // null name.
    std::unique_ptr<CBehavior> made(row.factoryName ? BehaviorFactory::Instance().Create(row.factoryName, nullptr)
                                                    : nullptr);
    // A row may carry a name yet have no creator; the factory must then return null. Its name has
    // already been counted above, before this skip.
    if (!row.creator) {
      EXPECT_EQ(made, nullptr);
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->className, row.className);
    EXPECT_EQ(made->typeId, row.typeId);
    // The flag is turned into a bool first, so a nonzero value other than 1 would also count as
    // interruptible.
    EXPECT_EQ(made->interruptible != 0, !row.stopsQueue);
    EXPECT_EQ(made->reserved, -1);
  }
  EXPECT_EQ(names.size(), 26u) << "every class but the cover behaviour has a factory name";
  // "Invalide" is a name in the script enum (-1), but no behaviour can be made from it. The
  // lower-case spellings must not match either.
  for (const char* absent : {"Cover", "cover", "battle", "stay", "Invalide"})
    EXPECT_EQ(BehaviorFactory::Instance().Create(absent, nullptr), nullptr) << absent;
}

TEST(BehaviorCatalogueTest, TheCreatorsUseTheirDefaults) {
  // The casts in this test are unchecked; they rely on each name giving the class that the test
  // above verifies through className.
  std::unique_ptr<CBehavior> look(BehaviorFactory::Instance().Create("LookAt", nullptr));
  EXPECT_EQ(static_cast<CLookAtBehavior*>(look.get())->mode, int32_t(CLookAtBehavior::HEADING));
  EXPECT_EQ(static_cast<CLookAtBehavior*>(look.get())->heading, 0.0f);
  EXPECT_EQ(static_cast<CLookAtBehavior*>(look.get())->targetID, -1);
  std::unique_ptr<CBehavior> toStay(BehaviorFactory::Instance().Create("ToStay", nullptr));
  // 1 means that a ToStay made by name alone switches the battle flag on.
  EXPECT_EQ(static_cast<CToStayBehavior*>(toStay.get())->targetBattle, 1);
  std::unique_ptr<CBehavior> move(BehaviorFactory::Instance().Create("Move", nullptr));
  auto* m = static_cast<CMoveBehavior*>(move.get());
  EXPECT_EQ(m->moveVariant, -1);
  EXPECT_EQ(m->targetPoint, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(m->tolerance, 0.0f);
  EXPECT_TRUE(m->style.empty());
  // Only the range is fixed for this timer, both ends included; the third one must be exactly 1.5
  // and not yet running.
  EXPECT_GE(m->secondTimer.duration, 4.0f);
  EXPECT_LE(m->secondTimer.duration, 7.0f);
  EXPECT_EQ(m->thirdTimer.duration, 1.5f);
  EXPECT_FALSE(m->thirdTimer.running);
}

TEST(BehaviorCatalogueTest, TheScriptEnumHoldsTheScriptNamesAndTheFourExtraValues) {
  std::map<std::string, int> names;
  for (const BehaviorScriptName& n : BehaviorScriptNames()) names[n.name] = n.value;
  // The whole map is compared, so an extra name fails as surely as a changed number. The gaps are
  // part of the contract: 3, 10 and 11, for example, have no script name.
  const std::map<std::string, int> expected = {
      {"Invalide", -1},      {"Dummy", 0},           {"Stay", 1},          {"Move", 2},
      {"Patrol", 4},         {"PatrolAtPoint", 5},   {"Battle", 6},        {"Search", 7},
      {"ToStay", 8},         {"Animation", 9},       {"Check", 12},        {"Die", 15},
      {"Helicopter", 21},    {"HelicopterDie", 22},  {"TeamMate", 24},     {"RobotBattle", 25},
      {"RobotFrozen", 26},   {"CriticalDamage", 27}, {"FoundCorpse", 28},  {"InteractiveObject", 29}};
  EXPECT_EQ(names, expected);
}

class BehaviorDescriptionTest : public EntityTest {
 protected:
  // Each call builds a new entity, so a default left by an earlier case cannot pass for the result
  // of this one. A failed assertion here leaves only Load, which is why the tests check Default()
  // for null themselves.
  void Load(const std::string& inner) {
    entity = std::make_unique<CEntity>(MakePerson(0, "models/guard.msh"), 0);
    XmlNode* tree = ParseXmlTree("<entity><BehaviorAb>" + inner + "</BehaviorAb></entity>", "behaviour test");
    ASSERT_NE(tree, nullptr);
    entity->Ability<CBehaviorAb>(kBehaviorSlot)->LoadFromXml(tree);
    tree->Destroy();
    delete tree;
  }
  const CBehavior* Default() { return entity->Ability<CBehaviorAb>(kBehaviorSlot)->GetDefault(); }
  std::unique_ptr<CEntity> entity;
};

TEST_F(BehaviorDescriptionTest, AnUnknownOrMissingBehaviourLogsOneRowAndTheDefaultStays) {
  struct Case {
    const char* name;
    const char* row;  // the log text, null for none
  };
  // The first two names are unknown, "cover" because of its spelling in the catalogue's eyes;
  // "Battle" is recognised but cannot be made, and so has its own text.
  const Case cases[] = {
      {"NoSuchThing", "behaviour [NoSuchThing] does not exist, the default stays"},
      {"cover", "behaviour [cover] does not exist, the default stays"},
      {"Battle", "behaviour [Battle] is not available yet, the default stays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The valid "Mine" comes first, so a bad second entry that cleared or replaced the default
    // would show.
    Load(std::string("<default type=\"Mine\"><behavior/></default><default type=\"") + c.name +
         "\"><behavior/></default>");
    ASSERT_NE(Default(), nullptr);
    EXPECT_EQ(Default()->className, "CMineBehavior") << "the earlier default stays";
    // The three texts differ, so rows logged by earlier cases do not add to this count.
    EXPECT_EQ(LogRows(c.row), 1u);
  }
}

TEST_F(BehaviorDescriptionTest, TheSecondValidDefaultReplacesTheFirst) {
  Load("<default type=\"Mine\"><behavior/></default><default type=\"ToStay\"><behavior/></default>");
  ASSERT_NE(Default(), nullptr);
  EXPECT_EQ(Default()->className, "CToStayBehavior");
  // 0 is the ID of the person that Load creates.
  EXPECT_EQ(Default()->OwnerID(), 0) << "attached";
}

// Without its person (removed from the level) every behaviour ends at its
// first update and touches nothing.
TEST(SmallBehaviorsTest, WithoutAPersonEveryBehaviourFinishesAtOnce) {
  CEntity ghost;
  for (const BehaviorCatalogueRow& row : BehaviorCatalogue()) {
    if (!row.creator) continue;
    SCOPED_TRACE(row.className);
    // The creator is called directly, not through the factory. The entity is declared outside the
    // loop and so outlives each behaviour attached to it.
    std::unique_ptr<CBehavior> b(row.creator(nullptr));
    b->Attach(&ghost);
    b->Start();
    EXPECT_TRUE(b->Update());
  }
}

class ToStayTest : public EntityTest {};

TEST_F(ToStayTest, TheBattleFlagSwitchesAtOnceWithoutATransitionAnimation) {
  CEntity e(MakePerson(0, "models/guard.msh"), 0);
  CRpgAb* rpg = e.Ability<CRpgAb>(kRpgSlot);
  ASSERT_NE(rpg, nullptr);
  struct Case {
    bool before, target;
  };
  // The four pairs cover both switches and both cases where the flag already has the target value;
  // these must finish at once too.
  for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(std::to_string(c.before) + " to " + std::to_string(c.target));
    // The flag is set by hand in each pass, because the previous pass has left its own target in
    // it.
    rpg->battle = c.before;
    CToStayBehavior b(c.target);
    b.Attach(&e);
    b.Start();
    EXPECT_TRUE(b.Update()) << "finished in its first update";
    EXPECT_EQ(rpg->battle, c.target);
    EXPECT_EQ(b.state, int32_t(CToStayBehavior::NOTHING));
  }
}

TEST_F(ToStayTest, StayAndDummyNeverFinishWhileThePersonIsThere) {
  CEntity e(MakePerson(0, "models/guard.msh"), 0);
  CStayBehavior stay;
  CMineBehavior mine;
  CDummyBehavior dummy;
  // The casts give the three pointers one common type, which the braced list needs. The behaviours
  // are driven directly, without the ability's queue, so all three can share one entity.
  for (CBehavior* b : {static_cast<CBehavior*>(&stay), static_cast<CBehavior*>(&mine),
                       static_cast<CBehavior*>(&dummy)}) {
    b->Attach(&e);
    b->Start();
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(b->Update()) << b->className;
  }
  EXPECT_EQ(stay.state, 1) << "without an animation to end it stays in its playing state";
}

}  // namespace
