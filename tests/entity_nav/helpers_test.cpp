/*
 * Checks the entity helpers with plain tests, without a physics world or a scene. Most cases sit
 * in small tables of inputs and expected answers, so a new case is usually a new row. Random
 * numbers are passed in by the tests, which makes each draw repeatable. The sound test goes
 * further: it builds two entities on person records and feeds them XML parsed from strings, then
 * draws from the stored sets by the same shared-end ranges as the plain weighted draw.
 */
#include <gtest/gtest.h>

#include "entity/helpers/AnimationHelper.h"
#include "entity/helpers/SectorAI.h"

namespace {

TEST(HelpersTest, WeightedDrawUsesSharedEndRanges) {
  struct Case {
    std::vector<int> weights;
    std::vector<int> winnerByRandom;  // for r = 0, 1, ...
  };
  // The random number runs from 0 to the sum of the weights inclusive, so a row needs one winner
  // more than that sum. For {1, 3} the draws are 0 to 4; 1 lies in both ranges and goes to the
  // earlier entry.
  const Case cases[] = {
      {{1, 1}, {0, 0, 1}},           // the first wins two draws of three
      {{1, 3}, {0, 0, 1, 1, 1}},     // [0,1] and [1,4]
      {{0, 5}, {0, 1, 1, 1, 1, 1}},  // weight 0 still wins its single point
      {{0, 0}, {0}},                 // all zero: the first always
      {{-3, 2}, {0, 1, 1}},          // negative weights count as 0
  };
  for (const Case& c : cases)
    for (size_t r = 0; r < c.winnerByRandom.size(); ++r)
      EXPECT_EQ(ChooseByWeight(c.weights.data(), int(c.weights.size()), int(r)), c.winnerByRandom[r]) << r;
  // With no entries there is no index to give, so the answer is -1 whatever the random number.
  EXPECT_EQ(ChooseByWeight(nullptr, 0, 5), -1);
}

TEST(HelpersTest, SectorContainment) {
  SectorAI table;
  BattleSector s;  // defaults: 20 degrees either side, 0 to 1500 units
  // Facing +x: heading 0 gives the axis (1, 0, 0).
  struct Case {
    const char* name;
    D3DXVECTOR3 point;
    bool inside;
  };
  const float rad20 = 20.0f * 3.14159265f / 180.0f;
  // Height is left out of the test, and the far distance itself still counts as inside. The factor
  // 0.999 scales both coordinates alike, so that point stays on the 20 degree edge and only comes
  // nearer, to 999 units. The point outside the wedge lies at about 26.6 degrees.
  const Case cases[] = {
      {"ahead", {1000, 0, 0}, true},
      {"at any height", {1000, 5000, 0}, true},
      {"exactly at the far distance", {1500, 0, 0}, true},
      {"a little beyond", {1501, 0, 0}, false},
      {"on the edge", {1000 * std::cos(rad20) * 0.999f, 0, 1000 * std::sin(rad20) * 0.999f}, true},
      {"outside the wedge", {1000, 0, 500}, false},
      {"behind", {-1000, 0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(table.Contains(s, c.point), c.inside) << c.name;
  // Axis at compass angle 350, target at 10: difference 20, inside.
  table.heading = 10.0f * 3.14159265f / 180.0f;  // axis (cos, 0, -sin): compass 350
  EXPECT_NEAR(CompassAngle(std::cos(table.heading), -std::sin(table.heading)), 350.0f, 0.01f);
  // The difference has to wrap at 360: from 350 to 9.9 is 19.9 degrees, while plain subtraction
  // would give 340.1 and put the point outside. Using 9.9 instead of 10 keeps rounding at the edge
  // from deciding the result.
  const float t = 9.9f * 3.14159265f / 180.0f;
  EXPECT_TRUE(table.Contains(s, D3DXVECTOR3(1000 * std::cos(t), 0, 1000 * std::sin(t))));
}

// The second argument is z, and angles grow from +x towards +z without going negative, so (0, -1)
// gives 270 and not -90.
TEST(HelpersTest, CompassAngleQuadrants) {
  EXPECT_NEAR(CompassAngle(1, 0), 0.0f, 1e-4f);
  EXPECT_NEAR(CompassAngle(0, 1), 90.0f, 1e-3f);
  EXPECT_NEAR(CompassAngle(-1, 0), 180.0f, 1e-4f);
  EXPECT_NEAR(CompassAngle(0, -1), 270.0f, 1e-3f);
  EXPECT_NEAR(CompassAngle(1, -1), 315.0f, 1e-3f);
}

TEST(HelpersTest, LookupsWithoutAnEntityAnswerNothing) {
  CAnimationHelper helper;
  EXPECT_EQ(helper.GetStayAnimation(nullptr), nullptr);
  EXPECT_EQ(helper.ChooseMoveSet(nullptr, ""), 0);
  // The caller owns the returned table and has to delete it.
  SectorAI* hide = helper.CreateHideAttackSectors(nullptr, "low");
  ASSERT_NE(hide, nullptr);  // the hide table exists even without sectors
  EXPECT_TRUE(hide->sectors.empty());
  EXPECT_FALSE(hide->rereadOnWeaponChange);
  delete hide;
  EXPECT_EQ(helper.CreateCoverAttackSectors(nullptr, "low", "left"), nullptr);
}

}  // namespace

#include <cstring>
#include <memory>

#include "entity/Entity.h"
#include "entity/helpers/AudioHelper.h"
#include "entity/helpers/EntityConfigLoader.h"
#include "base/files/XmlTree.h"
#include "persons/PersonTable.h"

namespace {

// The model path occupies the start of the person record and is filled in before the entity is
// built on it. The caller owns the entity only, not the record.
std::unique_ptr<CEntity> MakeEntity(int slot, const char* model) {
  PersonRecord* p = AllocatePersonSlot(slot);
  std::strncpy(reinterpret_cast<char*>(p), model, 127);
  return std::make_unique<CEntity>(p, slot);
}

TEST(HelpersTest, SoundSetsAreReadOncePerEntityName) {
  CAudioHelper audio;
  auto a = MakeEntity(0, "models/guard.msh");
  auto b = MakeEntity(1, "models/guard.msh");
  ASSERT_EQ(a->GetName(), b->GetName());
  std::unique_ptr<XmlNode> first(ParseXmlTree(
      "<root><Sound><Death><s name=\"a.wav\" prob=\"0\"/><s name=\"b.wav\" prob=\"5\"/></Death>"
      "<Death><s name=\"c.wav\"/></Death><Hello><s name=\"h.wav\" prob=\"x\"/></Hello></Sound></root>",
      "first"));
  std::unique_ptr<XmlNode> second(
      ParseXmlTree("<root><Sound><Death><s name=\"other.wav\"/></Death></Sound></root>", "second"));
  ASSERT_TRUE(first && second);
  audio.LoadSounds(a.get(), first.get());
  audio.LoadSounds(b.get(), second.get());  // the first description of the name wins
  const CAudioHelper::SetsOfName* sets = audio.FindSets(a->GetName());
  ASSERT_NE(sets, nullptr);
  // Set names are stored in lower case and looked up exactly, so asking for "Death" finds nothing
  // even though the XML spells it that way.
  ASSERT_EQ(sets->count("death"), 1u);
  EXPECT_EQ(sets->count("Death"), 0u);
  const CAudioHelper::SoundSet& death = sets->at("death");
  ASSERT_EQ(death.size(), 3u);  // a repeated set adds to the same set
  EXPECT_EQ(death[1].weight, 5);
  EXPECT_EQ(death[2].weight, 0);  // no "prob": 0
  EXPECT_EQ(sets->at("hello")[0].weight, 1);  // not a number: 1
  // Weights 0, 5, 0: ranges [0,0], [0,5], [5,5]; the first wins only r = 0.
  EXPECT_EQ(audio.ChooseSound(a->GetName(), "death", 0)->file, "a.wav");
  // The third sound's range [5,5] is also the end of the second's, so the second wins there too
  // and c.wav is not drawn by any number from 0 to 5.
  EXPECT_EQ(audio.ChooseSound(a->GetName(), "death", 3)->file, "b.wav");
  EXPECT_EQ(audio.ChooseSound(a->GetName(), "Death", 3), nullptr);
  EXPECT_EQ(audio.PlayEntitySound(a.get(), "missing", 1000, 1, false), nullptr);
  // Destroy leaves the root object itself to the unique_ptr, which deletes it when the test ends.
  first->Destroy();
  second->Destroy();
}

TEST(HelpersTest, PersonSettingsFileBesideTheScene) {
  struct Case {
    const char* level;
    const char* person;
    const char* file;
  };
  // The level path is kept up to and including its last slash or backslash and the person's name
  // is appended, subfolders included. A name that is empty, starts with a slash, has a drive colon
  // or contains a ".." step, even in the middle, gives an empty path.
  const Case cases[] = {
      {"maps/demo/demo.scn", "Guard", "maps/demo/Guard"},
      {"maps\\demo\\demo.scn", "Guard", "maps\\demo\\Guard"},
      {"demo.scn", "Guard", "Guard"},
      {"maps/demo/demo.scn", "persons/guard.prs", "maps/demo/persons/guard.prs"},
      {"maps/demo.scn", "../../etc/passwd", ""},
      {"maps/demo.scn", "persons/../../x", ""},
      {"maps/demo.scn", "/etc/passwd", ""},
      {"maps/demo.scn", "c:guard", ""},
      {"maps/demo.scn", "..", ""},
      {"maps/demo.scn", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EntityConfigLoader::PersonFile(c.level, c.person), c.file) << c.person;
  GetEntityConfigLoader()->ApplyEntityFiles(nullptr, "maps/demo.scn");  // nothing happens
}

}  // namespace
