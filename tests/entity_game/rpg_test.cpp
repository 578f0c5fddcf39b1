// The RPG ability: the parameter defaults in their four forms, the setter
// forms with the conversions of the original platform, reading "RpgAb" at
// any depth, the interactive person, light smoothing, the light cut-off,
// the dead test and the weapon name.
#include <cfloat>
#include <climits>

#include "entity/abilities/InventoryAb.h"
#include "entity/abilities/RpgAb.h"
#include "EntityFixture.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "base/files/XmlTree.h"
#include "world/LevelText.h"

namespace {
// The caller owns the parsed tree and hands it to Free when done with it.
XmlNode* Tree(const std::string& xml) { return ParseXmlTree(xml, "rpg test"); }
// Accepts null. Destroy works on the node itself, so it has to run before the delete.
void Free(XmlNode* tree) {
  if (tree) tree->Destroy();
  delete tree;
}
}  // namespace

// Reads parameters of a freshly built CRpgAb, with no description loaded. One stored value is seen
// as float, int, bool and text, and the forms need not look alike: 0.2 has int 0 and bool false,
// so the bool follows the truncated int here, not the float.
TEST(RpgAbility, DefaultsInTheirFourForms) {
  CRpgAb rpg;
  const struct {
    int param;
    float f;
    int32_t i;
    bool b;
    const char* text;
    const char* name;
  } cases[] = {
      {kRpgHP, 100.0f, 100, true, "100", "Rpg::HP"},
      {12, 0.2f, 0, false, "0.200000", "Rpg::CC_SkinWidth"},
      {9, 0.3f, 0, false, "0.300000", "Rpg::CC_CapRadius"},
      // The largest float truncates to the int the processor gives for an
      // out-of-range value, which reads as true.
      {kRpgRagdollLifeTime, FLT_MAX, INT_MIN, true, nullptr, "Rpg::RagdollLifeTime"},
      {5, -1.0f, -1, true, "-1", "Rpg::InteractiveText"},
      {6, 0.0f, 0, false, "default", "Rpg::InteractiveCursorName"},
      {15, 1.0f, 1, true, "1", "Rpg::CC_CanPersonPush"},
      {8, 0.0f, 0, false, "0", ""},  // Ammo: a plain value without a name
      {kRpgLightModulate, 1.0f, 1, true, "1.000000", "Rpg::LightModulate"},
      {kRpgFoundCorpse, 0.0f, 0, false, "0", "Rpg::FoundCorpse"},
      {122, 5.0f, 5, true, "5.000000", "Rpg::PL_HitSoundRad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    const CVar& v = rpg.Param(c.param);
    EXPECT_EQ(v.floatValue, c.f);
    EXPECT_EQ(v.intValue, c.i);
    EXPECT_EQ(v.boolValue, c.b);
    // A null text in a row means that the printed form is not compared, as for FLT_MAX.
    if (c.text) {
      EXPECT_EQ(v.text, c.text);
    }
    EXPECT_EQ(v.name, c.name);
  }
  EXPECT_EQ(rpg.name, "CRpgAb");
}

// The table maps description keys to parameter indices. Its size is not the highest index plus
// one: 121 keys, yet an index of 122 is in use. LightModulate and FoundCorpse are parameters
// without a key, which is why a description cannot set them.
TEST(RpgAbility, KeyTableHoldsEveryKeyOnce) {
  const auto& table = RpgParamTable();
  EXPECT_EQ(table.size(), 121u);
  EXPECT_EQ(table.at("Ammo"), 8);
  EXPECT_EQ(table.at("HP"), 76);
  EXPECT_EQ(table.at("LinkDoorToDoor"), 120);
  EXPECT_EQ(table.at("PL_HitSoundRad"), 122);
  EXPECT_EQ(table.count("LightModulate"), 0u);
  EXPECT_EQ(table.count("FoundCorpse"), 0u);
}

// Each row is one fragment loaded into a fresh ability, so no value carries over between rows.
// Text that is no number is kept as text while its numeric forms become 0. A RagdollLifeTime of -1
// turns into FLT_MAX, but 0 stays 0. Attributes without a key, and those outside an RpgAb element,
// leave the defaults standing.
TEST(RpgAbility, DescriptionValuesAtAnyDepth) {
  const struct {
    const char* xml;
    int param;
    const char* text;
    float f;
    int32_t i;
    bool b;
  } cases[] = {
      {"<RpgAb HP=\"55.7\"/>", kRpgHP, "55.7", 55.7f, 55, true},
      {"<RpgAb HP=\"strong\"/>", kRpgHP, "strong", 0.0f, 0, false},
      {"<RpgAb RagdollLifeTime=\"-1\"/>", kRpgRagdollLifeTime, nullptr, FLT_MAX, INT_MIN, true},
      {"<RpgAb RagdollLifeTime=\"0\"/>", kRpgRagdollLifeTime, "0", 0.0f, 0, false},
      {"<RpgAb LightModulate=\"0.2\" FoundCorpse=\"1\"/>", kRpgLightModulate, "1.000000", 1.0f, 1, true},
      {"<RpgAb Ammo=\"12\"/>", 8, "12", 12.0f, 12, true},
      {"<RpgAb><a><b PL_FwdSpeed=\"7\"/></a></RpgAb>", 19, "7", 7.0f, 7, true},
      {"<RpgAb HP=\"1\"><more HP=\"2\"/></RpgAb>", kRpgHP, "2", 2.0f, 2, true},  // a later one wins
      {"<RpgAb hp=\"3\"/>", kRpgHP, "100", 100.0f, 100, true},  // keys are case-sensitive
      {"<Other HP=\"4\"/>", kRpgHP, "100", 100.0f, 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    // The fragment is wrapped in an entity element, so RpgAb is found below the root and not as
    // the root itself.
    XmlNode* tree = Tree(std::string("<entity>") + c.xml + "</entity>");
    ASSERT_NE(tree, nullptr);
    CRpgAb rpg;
    rpg.LoadFromXml(tree);
    const CVar& v = rpg.Param(c.param);
    if (c.text) {
      EXPECT_EQ(v.text, c.text);
    }
    EXPECT_EQ(v.floatValue, c.f);
    EXPECT_EQ(v.intValue, c.i);
    EXPECT_EQ(v.boolValue, c.b);
    Free(tree);
  }
  CRpgAb rpg;
  // A null tree is accepted and the defaults remain.
  rpg.LoadFromXml(nullptr);
  EXPECT_EQ(rpg.Param(kRpgFoundCorpse).boolValue, false);
  // The forms of the setters.
  rpg.SetParamBool(3, true);
  EXPECT_EQ(rpg.Param(3).text, "1");
  EXPECT_EQ(rpg.Param(3).floatValue, 1.0f);
  // Each setter rewrites all the forms, so nothing of the earlier "1" survives.
  rpg.SetParamInt(3, -7);
  EXPECT_EQ(rpg.Param(3).text, "-7");
  // The int form drops the fraction towards zero, -2.9 to -2, while the text keeps six decimals.
  rpg.SetParamFloat(3, -2.9f);
  EXPECT_EQ(rpg.Param(3).intValue, -2);
  EXPECT_EQ(rpg.Param(3).text, "-2.900000");
  // -3e9 lies below the smallest int, -2147483648, and gives the same INT_MIN as the too large
  // FLT_MAX does.
  rpg.SetParamFloat(3, -3e9f);
  EXPECT_EQ(rpg.Param(3).intValue, INT_MIN);
}

// Loading InteractivePerson="1" empties both mover slots of the owning entity, and "0" leaves them
// filled. The movers must therefore be in place before the load, or the check for the first value
// would prove nothing.
TEST_F(EntityTest, AnInteractivePersonLosesItsMovers) {
  for (const char* value : {"1", "0"}) {
    SCOPED_TRACE(value);
    CEntity entity(MakePerson(0, "models/guard.msh"), 0);
    entity.SetAbility(kMoverSlot, new RecordingAbility(kMoverSlot));
    entity.SetAbility(kMoverPostUpdateSlot, new RecordingAbility(kMoverPostUpdateSlot));
    XmlNode* tree = Tree(std::string("<entity><RpgAb InteractivePerson=\"") + value + "\"/></entity>");
    entity.GetAbility(kRpgSlot)->LoadFromXml(tree);
    const bool kept = value[0] == '0';
    EXPECT_EQ(entity.GetAbility(kMoverSlot) != nullptr, kept);
    EXPECT_EQ(entity.GetAbility(kMoverPostUpdateSlot) != nullptr, kept);
    Free(tree);
  }
}

// The level moves in a straight line at 0.5 a second: with steps of 1/60 s each update adds 1/120.
// From 0.4 to 0.9 takes 60 updates. The loop checks the first 59, which end near 0.892, and the
// later updates must stop at the goal.
TEST_F(EntityTest, LightLevelIsSmoothedWithoutOvershoot) {
  CEntity entity(MakePerson(0, "models/guard.msh"), 0);
  auto* rpg = entity.Ability<CRpgAb>(kRpgSlot);
  rpg->SetParamFloat(kRpgLightModulate, 0.4f);
  // This sets only the goal. The visible LightModulate value follows in Update, one step at a
  // time.
  rpg->SetLightLevel(0.9f);
  GetStepTime()->step = 1.0f / 60.0f;
  float last = 0.4f;
  for (int i = 0; i < 59; ++i) {
    rpg->Update();
    const float now = rpg->Param(kRpgLightModulate).floatValue;
    EXPECT_NEAR(now - last, 1.0f / 120.0f, 1e-5f);
    last = now;
  }
  for (int i = 0; i < 5; ++i) rpg->Update();
  EXPECT_FLOAT_EQ(rpg->Param(kRpgLightModulate).floatValue, 0.9f);
  // The float comparison above tolerates a few units in the last place, so this one rules out even
  // a tiny overshoot.
  EXPECT_LE(rpg->Param(kRpgLightModulate).floatValue, 0.9f);
  rpg->Deactivate();
  rpg->SetLightLevel(0.5f);
  rpg->Update();
  EXPECT_FLOAT_EQ(rpg->Param(kRpgLightModulate).floatValue, 0.9f) << "an inactive ability stays";
}

TEST(RpgAbility, LightCutOffDeadTestAndWeaponName) {
  // The cut-off is a global shared with other tests, so it is put back once the light checks are
  // done. Those checks use EXPECT, which does not leave the test early, so the restore is reached.
  const float saved = LevelSettings.lightCutoff;
  LevelSettings.lightCutoff = 0.3f;
  CRpgAb rpg;
  rpg.SetLightLevel(0.29f);
  EXPECT_EQ(rpg.GetLightLevel(), 0.0f);
  // A level equal to the cut-off is kept; only one below it, such as 0.29, reads as 0.
  rpg.SetLightLevel(0.3f);
  EXPECT_EQ(rpg.GetLightLevel(), 0.3f);
  LevelSettings.lightCutoff = saved;
  EXPECT_FALSE(rpg.IsDead());
  rpg.SetParamFloat(kRpgHP, 0.0f);
  EXPECT_TRUE(rpg.IsDead());
  // Dead means HP of 0 or less in the float form. 1e-30 truncates to int 0 and still counts as
  // alive, so the int form would not do for this test.
  rpg.SetParamFloat(kRpgHP, 1e-30f);
  EXPECT_FALSE(rpg.IsDead());
  rpg.SetParamFloat(kRpgHP, -5.0f);
  EXPECT_TRUE(rpg.IsDead());
  EXPECT_EQ(rpg.GetWeaponName(), "nowpn");
  rpg.SetWeaponOverride("pistol");
  EXPECT_EQ(rpg.GetWeaponName(), "pistol");
}

// The weapon name: the override, else the inventory's current item, else
// "nowpn".
TEST(RpgAbility, WeaponNameAsksTheInventory) {
  // The ability reaches the inventory through its entity, so both have to sit in slots of the same
  // one.
  CEntity entity;
  auto* rpg = new CRpgAb();
  entity.SetAbility(kRpgSlot, rpg);
  EXPECT_EQ(rpg->GetWeaponName(), "nowpn") << "no inventory";
  auto* inventory = new CInventoryAb();
  entity.SetAbility(kInventorySlot, inventory);
  EXPECT_EQ(rpg->GetWeaponName(), "nowpn") << "an empty inventory";
  InventoryItem pistol;
  pistol.name = "pistol";
  // The item is entered under its name first, since SetCurrentItem refers to it by that key.
  inventory->items["pistol"] = pistol;
  inventory->SetCurrentItem("pistol");
  EXPECT_EQ(rpg->GetWeaponName(), "pistol") << "the pistol in hand";
  rpg->SetWeaponOverride("knife");
  EXPECT_EQ(rpg->GetWeaponName(), "knife") << "the override comes first";
}

// The description is registered before Init, and the entity then starts with its HP of 80 instead
// of the default 100. HP and MaxHP are changed by hand afterwards, so that a reload shows which
// values it overwrites.
TEST_F(EntityTest, AbreloadAppliesTheDescriptionOverTheCurrentValues) {
  Describe("models/guard.xml", "<entity><RpgAb HP=\"80\"/></entity>");
  MakePerson(0, "models/guard.msh");
  game()->Init();
  CEntity* entity = game()->m_pEM->GetByID(0);
  ASSERT_NE(entity, nullptr);
  auto* rpg = entity->Ability<CRpgAb>(kRpgSlot);
  EXPECT_EQ(rpg->Param(kRpgHP).intValue, 80);
  rpg->SetParamInt(kRpgHP, 10);
  rpg->SetParamInt(kRpgMaxHP, 500);
  // Without an argument the command returns 0 and changes nothing.
  EXPECT_EQ(ConsoleCmdAbreload("abreload", ""), 0.0f);
  EXPECT_EQ(rpg->Param(kRpgHP).intValue, 10);
  EXPECT_EQ(ConsoleCmdAbreload("abreload", "rpg"), 1.0f);
  EXPECT_EQ(rpg->Param(kRpgHP).intValue, 80);
  EXPECT_EQ(rpg->Param(kRpgMaxHP).intValue, 500) << "values the description does not name stay";
  // The word is compared in any case, as the console hands it over (after
  // the command's space); other words do nothing.
  const struct {
    const char* argument;
    bool applies;
  } cases[] = {{" RPG", true}, {" Rpg", true}, {"rpg", true}, {" rpg ", true},
               {" rpgx", false}, {" xrpg", false}, {" rpg hp", false}};
  for (const auto& c : cases) {
    // HP goes back to 10 in every round, otherwise the 80 of an earlier reload would hide a word
    // that does nothing.
    rpg->SetParamInt(kRpgHP, 10);
    // The result is 1 for an unknown word too, so only HP tells whether the reload took place. The
    // whole argument counts apart from outer spaces: " rpg " applies, " rpg hp" does not.
    EXPECT_EQ(ConsoleCmdAbreload("abreload", c.argument), 1.0f) << c.argument;
    EXPECT_EQ(rpg->Param(kRpgHP).intValue, c.applies ? 80 : 10) << "argument \"" << c.argument << "\"";
  }
  game()->Release();
}
