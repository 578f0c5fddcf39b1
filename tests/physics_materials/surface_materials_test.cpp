/*
 * Feeds material definitions and texture lists to the SurfaceMaterials parser as text in memory,
 * then reads the outcome back through its lookups and the global tables GameMaterials,
 * GameMaterialNames and StepSoundMaterials. The tests share those tables, so the fixture resets
 * them before and after each one. Definitions are loaded before texture lists, because a list is
 * headed by a material name and its textures resolve to that material's number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "world/SurfaceMaterials.h"
#include "physics/SurfaceStepSounds.h"
#include "sound/SoundSets.h"

namespace {

void LoadMaterials(const std::string& text) { SurfaceMaterials::LoadFromText(text.data(), text.size()); }
void LoadLists(const std::string& text) { SurfaceMaterials::LoadTextureListsFromText(text.data(), text.size()); }

class SurfaceMaterialsTest : public ::testing::Test {
 protected:
  void SetUp() override { SurfaceMaterials::Reset(); }
  void TearDown() override { SurfaceMaterials::Reset(); }
};

TEST_F(SurfaceMaterialsTest, DefinitionsKeywordsAndSecondPass) {
  LoadMaterials(
      "PHYS_PARAMS 0.1 0.2 0.3\n"  // before any definition: the last material on the second pass
      "0 UNKNOWN\r\n"
      "1 CONCRETE\n"
      "SHOOT_EMT1 emitters/concrete_hit.emt\n"
      "SHOOT_EMT2 emitters/dust.emt\n"
      "GRANATA_EMT1 emitters/gr1.emt\n"
      "GRANATA_EMT2 emitters/gr2.emt\n"
      "3DPART models/chip.msh   \t\n"
      "STEP_SOUND GRAVEL\n"  // defined further down: takes effect on the second pass
      "PHYS_PARAMS 0.2 0.9 0.8\n"
      "STEP_SOUND NOWHERE\n"
      "some other line\n"
      "5 GRAVEL\n"
      "PHYS_PARAMS 0.7\n");  // fewer numbers: the others keep their values
  EXPECT_EQ(SurfaceMaterials::FindByName("UNKNOWN"), 0);
  EXPECT_EQ(SurfaceMaterials::FindByName("CONCRETE"), 1);
  EXPECT_EQ(SurfaceMaterials::FindByName("concrete"), -1) << "names are case-sensitive";
  EXPECT_EQ(SurfaceMaterials::FindByName("GRAVEL"), 5);
  const GameMaterial& c = GameMaterials[1];
  EXPECT_STREQ(c.shootEmitter1, "emitters/concrete_hit.emt");
  EXPECT_STREQ(c.shootEmitter2, "emitters/dust.emt");
  EXPECT_STREQ(c.grenadeEmitter1, "emitters/gr1.emt");
  EXPECT_STREQ(c.grenadeEmitter2, "emitters/gr2.emt");
  EXPECT_STREQ(c.part3d, "models/chip.msh");
  // STEP_SOUND NOWHERE comes after STEP_SOUND GRAVEL but names no material, so it must leave the 5
  // in place.
  EXPECT_EQ(c.stepSound, 5) << "STEP_SOUND naming a later material works on the second pass";
  EXPECT_EQ(SurfaceStepSoundSet(1), 5);
  EXPECT_EQ(SurfaceStepSoundSet(0), 0);
  EXPECT_FLOAT_EQ(c.restitution, 0.2f);
  EXPECT_FLOAT_EQ(c.staticFriction, 0.9f);
  EXPECT_FLOAT_EQ(c.dynamicFriction, 0.8f);
  EXPECT_EQ(c.defined, 1);
  // The leading line went to GRAVEL on the second pass, then its own line set
  // restitution again; one number only: the frictions stay.
  EXPECT_FLOAT_EQ(GameMaterials[5].restitution, 0.7f);
  EXPECT_FLOAT_EQ(GameMaterials[5].staticFriction, 0.2f);
  EXPECT_FLOAT_EQ(GameMaterials[5].dynamicFriction, 0.3f);
  const SurfacePhysicsValues v = GetSurfacePhysicsValues(1);
  EXPECT_FLOAT_EQ(v.staticFriction, 0.9f);
  // Row 40 was never defined, yet reading it is allowed and gives the defaults; only its defined
  // flag tells it from a real material.
  const SurfacePhysicsValues undefinedRow = GetSurfacePhysicsValues(40);
  EXPECT_FLOAT_EQ(undefinedRow.restitution, 0.5f);
  EXPECT_FLOAT_EQ(undefinedRow.staticFriction, 1.0f);
  EXPECT_EQ(GameMaterials[40].defined, 0);
  // An unused row inside the table has number -1, while 64, one past the last row, gives no row at
  // all.
  EXPECT_EQ(SurfaceMaterials::NameRow(40)->number, -1);
  EXPECT_EQ(SurfaceMaterials::NameRow(64), nullptr);
  // The step sounds use the defined materials' names as sub-folders.
  ASSERT_EQ(StepSoundMaterials.size(), 64u);
  // The list keeps one entry per material number, so undefined rows hold "default" instead of
  // being skipped.
  EXPECT_EQ(StepSoundMaterials[1].name, "CONCRETE");
  EXPECT_EQ(StepSoundMaterials[40].name, "default");
}

TEST_F(SurfaceMaterialsTest, DamagedDefinitionsAreRefusedOrCut) {
  const std::string longName(300, 'N');
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"number 64", "64 BEYOND\nPHYS_PARAMS 0.1 0.1 0.1\n"},
      {"negative number", "-1 BELOW\nSHOOT_EMT1 x.emt\n"},
      {"huge number", "99999999999 HUGE\n"},
      {"no newline, binary tail", std::string("70 X\xff\xfe")},
  };
  for (const Case& c : cases) {
    SurfaceMaterials::Reset();
    // STONE is valid and comes first, so a parser that kept it current after the refused line
    // would give it the stray keywords: restitution 0.1 in place of 0.5, or x.emt as its emitter.
    LoadMaterials("3 STONE\n" + c.text);
    SCOPED_TRACE(c.what);
    for (int i = 0; i < GAME_MATERIAL_NUM; ++i)
      if (i != 3) {
        EXPECT_EQ(GameMaterials[i].defined, 0) << i;
      }
    // Keywords after a refused line belong to no material.
    EXPECT_FLOAT_EQ(GameMaterials[3].restitution, 0.5f);
    EXPECT_EQ(GameMaterials[3].shootEmitter1[0], 0);
  }
  SurfaceMaterials::Reset();
  LoadMaterials("7 " + longName + "\nSHOOT_EMT1 " + longName + "\n");
  // The 300 letters are cut to 127, for the name and the emitter path alike, and the lookup below
  // finds the material by the cut name.
  EXPECT_EQ(std::strlen(GameMaterialNames[7].name), 127u);
  EXPECT_EQ(std::strlen(GameMaterials[7].shootEmitter1), 127u);
  EXPECT_EQ(SurfaceMaterials::FindByName(longName.substr(0, 127).c_str()), 7);
  // A non-ASCII last letter is cut with the trailing blanks.
  SurfaceMaterials::Reset();
  LoadMaterials("8 STEIN\xe9\n");
  EXPECT_EQ(SurfaceMaterials::FindByName("STEIN"), 8);
}

TEST_F(SurfaceMaterialsTest, RedefinedMaterialKeepsLaterNumber) {
  LoadMaterials("2 WOOD\nPHYS_PARAMS 0.3 0.4 0.5\n9 WOOD\n");
  // For a repeated name the lookup gives the later number, 9, but row 2 is not cleared: numbers
  // already stored elsewhere still reach its values.
  EXPECT_EQ(SurfaceMaterials::FindByName("WOOD"), 9);
  EXPECT_EQ(GameMaterials[2].defined, 1) << "the earlier row keeps its data";
  EXPECT_FLOAT_EQ(GameMaterials[2].restitution, 0.3f);
}

TEST_F(SurfaceMaterialsTest, TextureLists) {
  // The lists below are headed by these names, so the materials have to exist before the lists are
  // read.
  LoadMaterials("0 UNKNOWN\n1 CONCRETE\n2 METAL\n");
  LoadLists(
      "stray.dds\n"  // outside any list: ignored
      "CONCRETE\r\n"
      "Textures/Walls/Wall01.DDS\n"
      "textures\\floor.dds\n"
      "x\n"  // shorter than 2: ignored
      "_CONCRETE_end________________________\n"
      "after_end.dds\n"  // after the list ended: ignored
      "METAL\n"
      "textures/floor.dds\n"  // listed twice: the later list wins
      "_METAL_end________________________\n");
  // Paths match whatever their case and slash direction, so Textures/Walls/Wall01.DDS is found
  // under both spellings asked for here.
  EXPECT_EQ(SurfaceMaterials::MaterialForTexture("textures\\walls\\wall01.dds"), 1);
  EXPECT_EQ(SurfaceMaterials::MaterialForTexture("TEXTURES/WALLS/WALL01.dds"), 1);
  // The floor was listed with a backslash under CONCRETE (1) and with a slash under METAL (2);
  // both are the same key, so the second entry replaces the first.
  EXPECT_EQ(SurfaceMaterials::MaterialForTexture("textures/floor.dds"), 2);
  EXPECT_EQ(SurfaceMaterials::MaterialForTexture("stray.dds"), -1);
  EXPECT_EQ(SurfaceMaterials::MaterialForTexture("after_end.dds"), -1);
  EXPECT_EQ(SurfaceMaterials::MaterialForTexture("x"), -1);
  EXPECT_EQ(SurfaceMaterials::MaterialForTexture(""), -1);
  // An unknown material name must not create an entry, so the texture stays without a material.
  SurfaceMaterials::AddTexture("NOSUCH", "a.dds");
  EXPECT_EQ(SurfaceMaterials::MaterialForTexture("a.dds"), -1);
}

}  // namespace
