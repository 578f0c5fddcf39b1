// The level text file: line patterns, key search order and defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "world/LevelText.h"

namespace {

// One row of the scan table. The expected return is 1 when a value was stored, 0 when the line
// does not fit the key, and -1 when the key fits but the line ends before a value.
struct IntCase {
  const char* line;
  const char* key;
  int expect;
  int32_t value;  // value after the scan (starts at 77)
};

// Results 0 and -1 must leave the caller's variable alone, which is why those rows expect the
// start value 77. Numbers too large for 32 bits still count as found and are clamped to the
// nearest limit.
TEST(LevelTextScan, IntPatternsTable) {
  const IntCase cases[] = {
      {"MOON 1\n", "MOON ", 1, 1},
      {"MOON    -12\r\n", "MOON ", 1, -12},
      {"MOON5\n", "MOON ", 1, 5},              // the blank matches no blank too
      {"MOON\n", "MOON ", -1, 77},             // ends after the key word: found, unchanged
      {"MOON   \r\n", "MOON ", -1, 77},
      {"MOON abc\n", "MOON ", 0, 77},          // malformed value: no fit
      {"FOG_START 100\n", "FOG ", 0, 77},      // numeric keys are not fooled by longer keys
      {" MOON 1\n", "MOON ", 0, 77},           // the key must start the line
      {"moon 1\n", "MOON ", 0, 77},            // upper case only
      {"MOON 99999999999\n", "MOON ", 1, INT32_MAX},
      {"MOON -99999999999\n", "MOON ", 1, INT32_MIN},
      {"", "MOON ", 0, 77},
  };
  for (const IntCase& c : cases) {
    // Set afresh for each row, so that a value stored by one row cannot pass for an unchanged 77
    // in the next.
    int32_t v = 77;
    EXPECT_EQ(ScanLevelInt(c.line, c.key, &v), c.expect) << c.line;
    EXPECT_EQ(v, c.value) << c.line;
  }
}

// The variables are carried from call to call on purpose: after a failed scan the check is that
// the value of the last good scan is still there.
TEST(LevelTextScan, FloatHexWordAndPairPatterns) {
  float f = 5.0f;
  EXPECT_EQ(ScanLevelFloat("HDR_MAX 3.5\n", "HDR_MAX ", &f), 1);
  EXPECT_FLOAT_EQ(f, 3.5f);
  EXPECT_EQ(ScanLevelFloat("HDR_MAX high\n", "HDR_MAX ", &f), 0);
  EXPECT_FLOAT_EQ(f, 3.5f);

  uint32_t x = 0;
  EXPECT_EQ(ScanLevelHex("AMBIENT 0x102030\n", "AMBIENT ", &x), 1);
  EXPECT_EQ(x, 0x102030u);
  EXPECT_EQ(ScanLevelHex("AMBIENT ff405060\n", "AMBIENT ", &x), 1);
  EXPECT_EQ(x, 0xff405060u);
  // Eleven hex digits do not fit in 32 bits, so the result saturates instead of keeping the low
  // digits.
  EXPECT_EQ(ScanLevelHex("AMBIENT 1ffffffffff\n", "AMBIENT ", &x), 1);
  EXPECT_EQ(x, 0xffffffffu);
  EXPECT_EQ(ScanLevelHex("AMBIENT zz\n", "AMBIENT ", &x), 0);

  float a = 1.0f, b = 2.0f;
  // The return value counts the numbers stored, so a caller can tell a full pair (2) from a half
  // one (1).
  EXPECT_EQ(ScanLevelFloatPair("MAP2DCOORDLEFTTOP 3 4\n", "MAP2DCOORDLEFTTOP ", &a, &b), 2);
  EXPECT_FLOAT_EQ(a, 3.0f);
  EXPECT_FLOAT_EQ(b, 4.0f);
  // The first number is stored before the second one fails: a becomes 7 while b keeps the 4 of the
  // call above.
  EXPECT_EQ(ScanLevelFloatPair("MAP2DCOORDLEFTTOP 7 x\n", "MAP2DCOORDLEFTTOP ", &a, &b), 1);
  EXPECT_FLOAT_EQ(a, 7.0f);
  EXPECT_FLOAT_EQ(b, 4.0f);

  // Eight bytes hold seven characters and the terminator, which is where the long name below is
  // cut.
  char word[8];
  // A blank in the key also matches no blank at all, so "MUSIC " fits the start of "MUSIC2" and
  // the word begins at the "2".
  EXPECT_EQ(ScanLevelWord("MUSIC2 amb.ogg\n", "MUSIC ", word, sizeof word), 1);
  EXPECT_STREQ(word, "2");  // the prefix rule of word keys
  EXPECT_EQ(ScanLevelWord("MUSIC music/a_very_long_name.ogg\n", "MUSIC ", word, sizeof word), 1);
  EXPECT_STREQ(word, "music/a");  // never more than the field holds
  EXPECT_EQ(ScanLevelWord("SKY_TONE_TEX_SIZE 50\n", "SKY_TONE_TEX  ", word, sizeof word), 1);
  EXPECT_STREQ(word, "_SIZE");
}

// The name ends three characters after its first '.', so "l1.map.bak" and "l1.mapping" both give
// "l1.map". With true as second argument the leading '/' goes as well; with false the first
// character is kept.
TEST(LevelTextScan, NameCutting) {
  EXPECT_EQ(CutLevelFileName("/maps/l1.map.bak", true), "maps/l1.map");
  EXPECT_EQ(CutLevelFileName("/maps/l1.map", true), "maps/l1.map");
  EXPECT_EQ(CutLevelFileName("/maps/l1.mapping", true), "maps/l1.map");
  EXPECT_EQ(CutLevelFileName("/maps/noext", true), "maps/noext");  // no '.': whole name
  EXPECT_EQ(CutLevelFileName("textures/sky.dds.x", false), "textures/sky.dds");
  EXPECT_EQ(CutLevelFileName("", true), "");
  EXPECT_EQ(CutLevelFileName("/", true), "");
}

// The key readers write to globals, so the fixture resets LevelSettings and saves HdrEffects
// around each test. It does not restore the cv:: values; a test that leaves one changed in a way
// that matters puts it back itself.
class LevelTextKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHdr = HdrEffects;
    LevelSettings = LevelFileSettings();
  }
  void TearDown() override { HdrEffects = savedHdr; }
  // Runs only the pass for the keys before the maps. The keys after SCENED and those at the end
  // have their own readers, which tests call on the same file object.
  void Read(const std::string& text) {
    file.LoadText(text);
    ReadLevelKeysBeforeMaps(file);
  }
  LevelFile file;
  uint8_t savedHdr = 0;
};

TEST_F(LevelTextKeys, MinimalFileGivesDefaultsAndTheTwoNames) {
  Read("MAPD /maps/a.map\nSCENED /maps/a.scn\n");
  // Filled beforehand to show that a successful search replaces the old text.
  char map[256] = "untouched", scene[256] = {};
  EXPECT_TRUE(FindLevelFileName(file, "MAPD", map, sizeof map));
  EXPECT_STREQ(map, "maps/a.map");
  EXPECT_TRUE(FindLevelFileName(file, "SCENED", scene, sizeof scene));
  EXPECT_STREQ(scene, "maps/a.scn");
  // Neither failed search may write to the buffer, so a caller can put a default there first.
  char other[256] = "untouched";
  EXPECT_FALSE(FindLevelFileName(file, "MAPN", other, sizeof other));
  EXPECT_FALSE(FindLevelFileName(file, "COLLIDEMAP1", other, sizeof other));
  EXPECT_STREQ(other, "untouched");

  const LevelFileSettings& s = LevelSettings;
  EXPECT_FLOAT_EQ(s.parallaxAmbient, 0.5f);
  EXPECT_FLOAT_EQ(cv::SKY_TONE_TEX_SIZE, 1.0f);
  EXPECT_FLOAT_EQ(s.waterTexAnimSpeed, 0.75f);
  EXPECT_EQ(s.waterTexKey, 1);
  EXPECT_STREQ(s.waterTexPath, "textures/water/water000.dds");
  EXPECT_FLOAT_EQ(cv::hdr_max, 2.5f);
  EXPECT_FLOAT_EQ(cv::hdr_min, 0.01f);
  EXPECT_FLOAT_EQ(cv::hdr_env_glow, 1.35f);
  EXPECT_FLOAT_EQ(cv::hdr_spec, 0.3f);
  EXPECT_FLOAT_EQ(cv::MH_AMBIENT_MUL, 100.0f);
  EXPECT_FLOAT_EQ(cv::Fog_Mask_Size, 0.5f);
  EXPECT_EQ(cv::rain, 0);
  EXPECT_EQ(cv::grass, 1);
  EXPECT_EQ(s.grassDensity, 5);
  EXPECT_FLOAT_EQ(s.lightCutoff, 0.3f);
  EXPECT_FLOAT_EQ(cv::light_disable_dist, 5000.0f);
  EXPECT_FLOAT_EQ(cv::light_disable_spec, 1500.0f);
  // Defaults are stored as final values and skip the scaling applied to numbers from the file:
  // this stays 1.0, while a written 40 becomes 0.004.
  EXPECT_FLOAT_EQ(cv::sunrays_force, 1.0f);
  EXPECT_FLOAT_EQ(cv::sunrays_len, 0.025f);
  EXPECT_EQ(s.hasScreen, 0);
  EXPECT_EQ(s.skyToneSwitch, 0);
  EXPECT_EQ(s.skyToneTexture, -1);
  EXPECT_EQ(s.colorCorrectSwitch, 0);
}

TEST_F(LevelTextKeys, KeysInAnyOrderEachSearchFromTheTop) {
  Read("SUNRAYS_FORCE 40\nMOON 1\nPARALLAX_AMBIENT 0.25\nSCREEN /textures/load.dds\nGRASS_DENSITY 30\n");
  EXPECT_EQ(cv::moon, 1);
  EXPECT_FLOAT_EQ(LevelSettings.parallaxAmbient, 0.25f);
  // The file value is divided by 10000: 40 / 10000 = 0.004.
  EXPECT_NEAR(cv::sunrays_force, 0.004f, 1e-7);
  EXPECT_EQ(LevelSettings.hasScreen, 1);
  EXPECT_STREQ(LevelSettings.screenName, "textures/load.dds");
  EXPECT_EQ(LevelSettings.grassDensity, 30);
}

// Both keys end up in cv::rain. A non-zero SNOW replaces the value with 2, while SNOW 0 leaves
// what RAIN gave.
TEST_F(LevelTextKeys, SnowOverridesRain) {
  Read("RAIN 1\nSNOW 1\n");
  EXPECT_EQ(cv::rain, 2);
  Read("RAIN 1\nSNOW 0\n");
  EXPECT_EQ(cv::rain, 1);
}

// The user's setting supplies the level and the file can only switch it off: setting 2 with "HDR
// 1" stays 2, not 1. A bare "HDR" has no zero value, so it switches nothing off.
TEST_F(LevelTextKeys, HdrFollowsTheSettingUnlessZero) {
  struct {
    uint8_t setting;
    const char* text;
    uint8_t expect;
  } cases[] = {
      {0, "HDR 1\n", 0}, {1, "HDR 0\n", 0}, {1, "", 1}, {2, "HDR 1\n", 2}, {2, "HDR\n", 2},
  };
  for (const auto& c : cases) {
    HdrEffects = c.setting;
    Read(c.text);
    EXPECT_EQ(cv::hdr, c.expect) << c.text;
    EXPECT_EQ(LevelSettings.rendererHdr, c.expect);
  }
}

// Without HDR_GLOW the two glow sets take half of the default, 1.5 / 2 = 0.75, while the model
// glow takes the full 1.5. A value written in the file reaches all of them unhalved.
TEST_F(LevelTextKeys, GlowSetsWithAndWithoutHdrGlow) {
  Read("HDR_COEFF 2\n");
  EXPECT_FLOAT_EQ(LevelSettings.hdrGlow, 1.5f);
  EXPECT_FLOAT_EQ(LevelSettings.gHdr.glow, 0.75f);
  EXPECT_FLOAT_EQ(LevelSettings.currentHdr.glow, 0.75f);
  EXPECT_FLOAT_EQ(cv::hdr_mdl_glow, 1.5f);
  EXPECT_FLOAT_EQ(LevelSettings.gHdr.coeff, 2.0f);  // G_ defaults to the HDR value
  // This read starts from the defaults again. G_HDR_MAX changes the G_ set alone, so the current
  // set keeps 2.5.
  Read("HDR_GLOW 3\nG_HDR_MAX 9\n");
  EXPECT_FLOAT_EQ(LevelSettings.hdrGlow, 3.0f);
  EXPECT_FLOAT_EQ(LevelSettings.gHdr.glow, 3.0f);
  EXPECT_FLOAT_EQ(cv::hdr_mdl_glow, 3.0f);
  EXPECT_FLOAT_EQ(LevelSettings.gHdr.max, 9.0f);
  EXPECT_FLOAT_EQ(LevelSettings.currentHdr.max, 2.5f);
}

// A malformed line does not fit, so the search goes on past it; a bare key does fit and stops the
// search with nothing stored. The good lines below, 7 and 300, are therefore not reached.
TEST_F(LevelTextKeys, MalformedValuesAndBareKeysKeepDefaults) {
  Read("HDR_MAX high\nHDR_MAX\nHDR_MAX 7\nSKY_TONE_TEX_SIZE\nSKY_TONE_TEX_SIZE 300\n");
  EXPECT_FLOAT_EQ(cv::hdr_max, 2.5f);          // the bare key line ends the search
  EXPECT_FLOAT_EQ(cv::SKY_TONE_TEX_SIZE, 1.0f);
}

TEST_F(LevelTextKeys, PrefixRuleOfWordKeys) {
  // The first fitting line wins. With MUSIC2 on top, the search for MUSIC stops there and takes
  // "2" as its name, so the order of these two lines in a level file matters.
  file.LoadText("MUSIC2 amb.ogg\nMUSIC music/level.ogg\n");
  ReadLevelKeysAtEnd(file);
  EXPECT_STREQ(LevelSettings.music, "2");
  EXPECT_STREQ(LevelSettings.music2, "amb.ogg");
  file.LoadText("MUSIC music/level.ogg\nMUSIC2 amb.ogg\nLEVELNAME 12\n");
  ReadLevelKeysAtEnd(file);
  EXPECT_STREQ(LevelSettings.music, "music/level.ogg");
  EXPECT_STREQ(LevelSettings.music2, "amb.ogg");
  EXPECT_EQ(LevelSettings.levelNameEntry, 12);

  Read("SKY_TONE_TEX  textures/sky/tone.dds\nSKY_TONE_TEX_SIZE 50\nSKY_TONE_TEX_ROT 30\n");
  EXPECT_EQ(LevelSettings.skyToneSwitch, 1);
  EXPECT_STREQ(LevelSettings.skyToneTex, "textures/sky/tone.dds");  // the first character stays
  // The size is written in percent, 50 / 100 = 0.5, while the rotation below is stored as it
  // stands.
  EXPECT_FLOAT_EQ(cv::SKY_TONE_TEX_SIZE, 0.5f);
  EXPECT_FLOAT_EQ(cv::SKY_TONE_TEX_ROT, 30.0f);
}

// ReadLevelKeysAfterScene depends on the search for SCENED made just before it: only lines below
// that line count. The value 0x10 marks an ambient colour that was not written.
TEST_F(LevelTextKeys, AmbientOnlyAfterSceneLastWins) {
  file.LoadText("AMBIENT 111111\nMAPD /maps/a.map\nSCENED /maps/a.scn\nAMBIENT 222222\nFOG 1\nAMBIENT 333333\n");
  cv::ambient = 0x10;
  char name[256];
  ASSERT_TRUE(FindLevelFileName(file, "SCENED", name, sizeof name));
  ReadLevelKeysAfterScene(file);
  // Here the last fitting line wins, so 333333 replaces 222222, unlike the keys of the first pass,
  // where the search ends at the first fit.
  EXPECT_EQ(cv::ambient, 0x333333u);
  EXPECT_EQ(cv::fog, 1);

  file.LoadText("AMBIENT 111111\nSCENED /maps/a.scn\n");
  cv::ambient = 0x10;
  ASSERT_TRUE(FindLevelFileName(file, "SCENED", name, sizeof name));
  ReadLevelKeysAfterScene(file);
  EXPECT_EQ(cv::ambient, 0x10u);  // above SCENED: not seen

  file.LoadText("AMBIENT 111111\n");
  EXPECT_FALSE(FindLevelFileName(file, "SCENED", name, sizeof name));
  ReadLevelKeysAfterScene(file);
  EXPECT_EQ(cv::ambient, 0x10u);  // no SCENED: nothing
}

TEST_F(LevelTextKeys, OverlayAndMapCoordinates) {
  Read("OVERLAY 1\nOVERLAY_COLOR FF8000\nMAP3DCOORDLEFTTOP 100 -200\nMAP2DCOORDRIGHTBOTTOM 512 256\n");
  EXPECT_EQ(cv::overlay, 1);
  EXPECT_FLOAT_EQ(cv::overlay_r, 1.0f);
  // The colour is split into bytes and each is divided by 255; the middle byte 0x80 is 128.
  EXPECT_NEAR(cv::overlay_g, 128.0f / 255.0f, 1e-6);
  EXPECT_FLOAT_EQ(cv::overlay_b, 0.0f);
  // The 3D map corner is stored with both signs turned, 100 -200 becoming -100 200, while the 2D
  // corner keeps its signs.
  EXPECT_FLOAT_EQ(LevelSettings.map3dLeftTop[0], -100.0f);
  EXPECT_FLOAT_EQ(LevelSettings.map3dLeftTop[1], 200.0f);
  EXPECT_FLOAT_EQ(LevelSettings.map2dRightBottom[0], 512.0f);
  EXPECT_FLOAT_EQ(LevelSettings.map2dRightBottom[1], 256.0f);
  // The fixture does not restore cv::overlay, so it is switched off here for later tests.
  cv::overlay = 0;
}

// Every file name read from the level file is confined to the game folder:
// a hostile value is ignored (the key keeps what it has when absent), a good
// one is normalised.
TEST_F(LevelTextKeys, FileNameKeysStayInTheGameFolder) {
  // One value tried with every file name key. A refused value must leave the same result as a
  // missing key, which is an empty name for most keys and the default texture for the water path.
  struct Case {
    const char* value;
    const char* stored;  // null: refused
  } cases[] = {
      {"Music\\Level1.OGG", "music/level1.ogg"},
      {"../../home/user/x.ogg", nullptr},
      {"/etc/passwd", nullptr},
      {"//host/share/x.ogg", nullptr},
      {"music/../../x.ogg", nullptr},
      {"c:\\x.ogg", nullptr},
      {"music/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Reset for each row, since a good name left from an earlier row would look like one that had
    // been accepted.
    LevelSettings = LevelFileSettings();
    const std::string v = c.value;
    // VIEWMAP drops its first character, so an "x" is put in front to be lost and the value under
    // test arrives whole. SKY_TONE_TEX keeps its first character and needs no such filler.
    Read("LOADING_MUSIC " + v + "\nSKY_TONE_TEX  " + v + "\nWATER_TEX_PATH " + v + "\nVIEWMAP x" + v + "\n");
    // MUSIC stands above MUSIC2 so that its search finds its own line first.
    file.LoadText("MUSIC " + v + "\nMUSIC2 " + v + "\n");
    ReadLevelKeysAtEnd(file);
    const LevelFileSettings& s = LevelSettings;
    for (const char* got : {s.loadingMusic, s.skyToneTex, s.viewMap, s.music, s.music2})
      EXPECT_STREQ(got, c.stored ? c.stored : "");
    EXPECT_STREQ(s.waterTexPath, c.stored ? c.stored : "textures/water/water000.dds");
    EXPECT_EQ(s.skyToneSwitch, c.stored ? 1 : 0);
  }
}

TEST_F(LevelTextKeys, OversizedValuesNeverOverflowTheirFields) {
  // Longer than the fields checked below. A length of exactly size minus one shows that the name
  // is cut and terminated, not refused.
  const std::string longName(600, 'a');
  // SKY_TONE_TEX keeps its first character: no leading separator here.
  Read("SKY_TONE_TEX  " + longName + ".dds\nWATER_TEX_PATH " + longName + "\nSCREEN /" + longName + ".dds\n");
  EXPECT_EQ(std::strlen(LevelSettings.skyToneTex), sizeof LevelSettings.skyToneTex - 1);
  EXPECT_EQ(std::strlen(LevelSettings.waterTexPath), sizeof LevelSettings.waterTexPath - 1);
  EXPECT_EQ(std::strlen(LevelSettings.screenName), sizeof LevelSettings.screenName - 1);
  char map[256];
  file.LoadText("MAPD /" + longName + ".map\n");
  ASSERT_TRUE(FindLevelFileName(file, "MAPD", map, sizeof map));
  EXPECT_EQ(std::strlen(map), sizeof map - 1);
}

TEST_F(LevelTextKeys, RestOfALongLineIsNotALineOfItsOwn) {
  // "MOON 1" sits just behind the 1023 characters kept of the first line.
  const std::string text = "X" + std::string(1022, ' ') + "MOON 1\nGRASS 0\n";
  // The first line is one "X" and 1022 blanks, 1023 characters in all, so "MOON 1" belongs to the
  // part that is dropped. If that rest were taken as a new line, the moon would be switched on.
  Read(text);
  EXPECT_EQ(file.LineCount(), 2u);
  EXPECT_EQ(file.LongLineCount(), 1u);
  EXPECT_EQ(cv::moon, 0);
  // Shows that reading resumes at the next real line after the dropped rest.
  EXPECT_EQ(cv::grass, 0);
  cv::grass = 1;
}

TEST_F(LevelTextKeys, LastLineWithoutNewlineAndCarriageReturns) {
  Read("MOON 1\r\nRAIN 3");
  EXPECT_EQ(cv::moon, 1);
  EXPECT_EQ(cv::rain, 3);
  // An empty text has no lines at all, not one empty line.
  file.LoadText("");
  EXPECT_EQ(file.LineCount(), 0u);
}

}  // namespace
