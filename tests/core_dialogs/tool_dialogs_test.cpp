// The level compiler's settings file, the radiosity presets and the two
// tool set-up dialogs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DialogTestSupport.h"
#include "app/SettingsDialogProc.h"
#include "core/SettingsDialogTools.h"
#include "core/ProgramModes.h"

namespace {

using dialogtest::Env;
using dialogtest::GameFolder;
using dialogtest::Hook;

// Little-endian field builders.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  // Shifting takes the low byte first whatever the host's byte order, so U32(45) gives the bytes
  // 2D 00 00 00.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
std::string F32(float f) {
  uint32_t v;
  // Copies the bit pattern instead of converting the value; a cast to uint32_t would turn 90.5
  // into 90.
  std::memcpy(&v, &f, 4);
  return U32(v);
}
std::string U8(uint8_t v) { return std::string(1, static_cast<char>(v)); }

// A settings file with distinct values in every field.
std::string MapBuildFile() {
  // Fields are packed without padding, 44 bytes in 14 fields. The single bytes sit at offsets 12,
  // 17, 22 and 23, so the 32-bit fields after them are unaligned. The offsets and byte counts used
  // in the tests below depend on this order.
  return F32(90.5f) + F32(2500.0f) + U32(4) + U8(0) + U32(0) + U8(0) + U32(3) + U8(2) + U8(1) + U32(1) + U32(32) +
         U32(45) + U32(1) + U32(1);
}

// Each sentinel differs from the value MapBuildFile holds for that field, so a field the reader
// skipped can be told from one it stored. Fields that take one byte in the file get 7, the others
// -1.
void SetSentinels() {
  RadiosityFov = -1.0f;
  RadiosityDist = -1.0f;
  RadiosityPasses = -1;
  EnablePortals = 7;
  EnableWarnings = -1;
  LightMapSoftShadows = 7;
  RadiosityPreset = -1;
  LightMapAntialiasing = 7;
  LightMapQualityLevel = 7;
  BuildAoLightMap = -1;
  MinAoColor = -1;
  FogStartDist = -1;
  QuickCalc = -1;
  ToonShading = -1;
}

// The settings are globals shared by the whole test program, so they are reset on both sides of
// each test. The game folder is a member: it exists before SetUp runs and outlives TearDown.
class ToolDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMapBuildSettings(); }
  void TearDown() override { ResetMapBuildSettings(); }
  GameFolder game;
};

TEST_F(ToolDialogsTest, MapBuildSettingsFileLayoutAndRoundTrip) {
  ASSERT_TRUE(testfiles::WriteFile(game / "saves/config_map_build.cfg", MapBuildFile()));
  SetSentinels();
  ASSERT_TRUE(ReadMapBuildConfig());
  EXPECT_EQ(RadiosityFov, 90.5f);
  EXPECT_EQ(RadiosityDist, 2500.0f);
  EXPECT_EQ(RadiosityPasses, 4);
  EXPECT_EQ(EnablePortals, 0);
  EXPECT_EQ(EnableWarnings, 0);
  EXPECT_EQ(LightMapSoftShadows, 0);
  EXPECT_EQ(RadiosityPreset, 3);
  EXPECT_EQ(LightMapAntialiasing, 2);
  EXPECT_EQ(LightMapQualityLevel, 1);
  EXPECT_EQ(BuildAoLightMap, 1);
  EXPECT_EQ(MinAoColor, 32);
  EXPECT_EQ(FogStartDist, 45);
  EXPECT_EQ(QuickCalc, 1);
  EXPECT_EQ(ToonShading, 1);
  // With the old file gone, the comparison below can pass only on bytes that WriteMapBuildConfig
  // produced itself.
  std::remove((game / "saves/config_map_build.cfg").c_str());
  WriteMapBuildConfig();
  EXPECT_EQ(testfiles::ReadFile(game / "saves/config_map_build.cfg"), MapBuildFile());
  // A folder that cannot be written: silent.
  std::remove((game / "saves/config_map_build.cfg").c_str());
  // std::remove takes a directory only when it is empty, which is why the settings file is deleted
  // first.
  std::remove((game / "saves").c_str());
  WriteMapBuildConfig();
  EXPECT_NE(access((game / "saves/config_map_build.cfg").c_str(), F_OK), 0);
}

TEST_F(ToolDialogsTest, ShortOrMissingFileLeavesTheUnreadFields) {
  // With no file the reader returns false and the defaults from SetUp stay in place, 120 and 64
  // for the two fields checked here.
  EXPECT_FALSE(ReadMapBuildConfig());
  EXPECT_EQ(RadiosityFov, 120.0f);
  EXPECT_EQ(MinAoColor, 64);
  // (bytes kept, fields fully inside them)
  const struct {
    // The sizes fall on and just beside field ends. 12 bytes hold three 4-byte fields and 13 add
    // the first single byte. At 16 the fifth field, bytes 13 to 16, lacks its last byte, so the
    // count stays at four until 17. 43 is one byte short of the full 44.
    size_t bytes;
    int fields;
  } cases[] = {{0, 0}, {3, 0}, {4, 1}, {12, 3}, {13, 4}, {16, 4}, {17, 5}, {22, 7}, {23, 8}, {43, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    ASSERT_TRUE(testfiles::WriteFile(game / "saves/config_map_build.cfg", MapBuildFile().substr(0, c.bytes)));
    SetSentinels();
    // Success means that the file was there, not that it was complete: even 0 bytes return true. A
    // caller cannot learn from the result which fields were filled.
    EXPECT_TRUE(ReadMapBuildConfig());
    EXPECT_EQ(RadiosityFov, c.fields >= 1 ? 90.5f : -1.0f);
    EXPECT_EQ(RadiosityPasses, c.fields >= 3 ? 4 : -1);
    EXPECT_EQ(EnablePortals, c.fields >= 4 ? 0 : 7);
    EXPECT_EQ(EnableWarnings, c.fields >= 5 ? 0 : -1);
    EXPECT_EQ(RadiosityPreset, c.fields >= 7 ? 3 : -1);
    EXPECT_EQ(LightMapAntialiasing, c.fields >= 8 ? 2 : 7);
    EXPECT_EQ(LightMapQualityLevel, c.fields >= 9 ? 1 : 7);
    EXPECT_EQ(QuickCalc, c.fields >= 13 ? 1 : -1);
    // ToonShading is the last field, so none of these sizes reaches its end and the sentinel must
    // survive in each case.
    EXPECT_EQ(ToonShading, -1);
  }
}

TEST_F(ToolDialogsTest, RadiosityPresetsWithMalformedLines) {
  ASSERT_TRUE(testfiles::WriteFile(game / "txt/radiosity.txt",
                                   "# presets\r\n"
                                   "-1 skipped header\r\n"
                                   "0 Sunny day\r\n"
                                   "r1 200\r\n"
                                   "junk\r\n"
                                   "g1 -1\r\n"  // -1 is skipped
                                   "g1 100\r\n"
                                   "b1 50\r\n"
                                   "r2 1\r\n"
                                   "g2 2\r\n"
                                   "b2 259\r\n"  // only the low byte
                                   "1 Night\n"
                                   "r 10\n"
                                   "g 20\n"
                                   "b 30\n"
                                   "r 40\n"
                                   "g 50\n"
                                   "b 60\n"
                                   "2 Cut short\n"
                                   "r 5\n"));
  ASSERT_EQ(LoadRadiosityPresets(nullptr), 3);
  EXPECT_STREQ(RadiosityPresets[0].name, "Sunny day");
  // Red is the high byte of the three: 200, 100, 50 become C8, 64, 32. The "g1 -1" line does not
  // use up the green place, so the following "g1 100" fills it.
  EXPECT_EQ(RadiosityPresets[0].color1, 0x00C86432u);
  // 259 is 0x103, and keeping the low byte gives the final 03.
  EXPECT_EQ(RadiosityPresets[0].color2, 0x00010203u);
  EXPECT_STREQ(RadiosityPresets[1].name, "Night");
  EXPECT_EQ(RadiosityPresets[1].color1, 0x000A141Eu);
  EXPECT_EQ(RadiosityPresets[1].color2, 0x0028323Cu);
  EXPECT_STREQ(RadiosityPresets[2].name, "Cut short");
  // The file ends after one component. Red 5 lands in its place and the components that were never
  // read count as 0, which also makes the second colour 0.
  EXPECT_EQ(RadiosityPresets[2].color1, 0x00050000u);
  EXPECT_EQ(RadiosityPresets[2].color2, 0u);

  std::remove((game / "txt/radiosity.txt").c_str());
  // The count describes this load alone; the three presets of the earlier load do not carry over.
  EXPECT_EQ(LoadRadiosityPresets(nullptr), 0);
}

TEST_F(ToolDialogsTest, RadiosityPresetTableIsBounded) {
  std::string text;
  // All forty presets carry the number 7, yet entry 31 is "preset31": the slot comes from the
  // order in the file, not from the number on the line.
  for (int i = 0; i < 40; ++i) text += "7 preset" + std::to_string(i) + "\nr 1\ng 2\nb 3\nr 4\ng 5\nb 6\n";
  // An over-long line, cut by the reader, and a one-character preset line.
  text += "9 " + std::string(600, 'x') + "\n8\n";
  ASSERT_TRUE(testfiles::WriteFile(game / "txt/radiosity.txt", text));
  EXPECT_EQ(LoadRadiosityPresets(nullptr), kRadiosityPresetCapacity);
  EXPECT_STREQ(RadiosityPresets[31].name, "preset31");
  EXPECT_EQ(RadiosityPresets[31].color2, 0x00040506u);

  Env env("ENGINE_DIALOGS", "confirm");
  // -1 cannot equal the capacity, so the check after the dialog also fails if the hook never ran.
  int listed = -1;
  Hook hook([&](HWND d, int) {
    listed = static_cast<int>(SendDlgItemMessageA(d, 1068, CB_GETCOUNT, 0, 0));
    return false;
  });
  RunRadiosityDialog(nullptr);
  EXPECT_EQ(listed, kRadiosityPresetCapacity);
}

TEST_F(ToolDialogsTest, RadiosityDialogStoresAndSaves) {
  ASSERT_TRUE(testfiles::WriteFile(game / "txt/radiosity.txt",
                                   "0 Day\nr 1\ng 2\nb 3\nr 4\ng 5\nb 6\n"
                                   "1 Dusk\nr 16\ng 32\nb 48\nr 64\ng 80\nb 96\n"));
  ASSERT_TRUE(testfiles::WriteFile(game / "saves/config_map_build.cfg", MapBuildFile()));
  Env env("ENGINE_DIALOGS", "cancel");  // only the hook's OK closes it
  Hook hook([&](HWND d, int) {
    // Shown from the file.
    EXPECT_EQ(dialogtest::ControlText(d, 1039), "90");
    EXPECT_EQ(dialogtest::ControlText(d, 1046), "45");
    EXPECT_EQ(SendDlgItemMessageA(d, 1068, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessageA(d, 1068, CB_GETCURSEL, 0, 0), -1);  // preset 3 is not listed
    EXPECT_EQ(dialogtest::ItemText(d, 1078, 0), "Нормальное");
    EXPECT_EQ(SendDlgItemMessageA(d, 1077, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessageA(d, 1044, BM_GETCHECK, 0, 0), 1);
    // Edits and check boxes store at once.
    EXPECT_TRUE(DialogTypeText(d, 1039, "75.25"));
    EXPECT_EQ(RadiosityFov, 75.25f);
    EXPECT_TRUE(DialogTypeText(d, 1042, "3"));
    EXPECT_TRUE(DialogTypeText(d, 1046, "99999999999"));  // out of range: clamped
    EXPECT_TRUE(DialogSetCheck(d, 1075, true));
    EXPECT_EQ(LightMapSoftShadows, 1);
    EXPECT_TRUE(DialogSetCheck(d, 1041, true));
    EXPECT_TRUE(DialogSelectItem(d, 1068, 1));
    EXPECT_TRUE(DialogSelectItem(d, 1078, 2));
    EXPECT_TRUE(DialogClickButton(d, 1));
    return false;
  });
  EXPECT_EQ(RunRadiosityDialog(nullptr), 1);
  EXPECT_EQ(RadiosityPreset, 1);
  // Item 1 is Dusk, whose 16, 32, 48 are 10, 20, 30 in hexadecimal; the second colour is built the
  // same way from 64, 80, 96.
  EXPECT_EQ(PresetColor1, 0x00102030u);
  EXPECT_EQ(PresetColor2, 0x00405060u);
  EXPECT_EQ(LightMapQualityLevel, 2);
  EXPECT_EQ(FogStartDist, 2147483647);
  // With the ambient-occlusion bake the compiler runs hard shadows, one pass...
  EXPECT_EQ(LightMapSoftShadows, 0);
  EXPECT_EQ(RadiosityPasses, 1);
  // ... while the file keeps what was entered.
  const std::string file = testfiles::ReadFile(game / "saves/config_map_build.cfg");
  ASSERT_EQ(file.size(), kMapBuildConfigSize);
  // Offsets follow MapBuildFile: 0 field of view, 8 passes, 12 portals, 17 soft shadows, 18
  // preset, 23 quality level. Passes are 3 and soft shadows 1 here although the globals now hold 1
  // and 0, so saving has to come before the ambient-occlusion override.
  EXPECT_EQ(file.substr(0, 4), F32(75.25f));
  EXPECT_EQ(file.substr(8, 4), U32(3));
  EXPECT_EQ(file.substr(12, 1), U8(1));
  EXPECT_EQ(file.substr(17, 1), U8(1));
  EXPECT_EQ(file.substr(18, 4), U32(1));
  EXPECT_EQ(file.substr(23, 1), U8(2));
}

TEST_F(ToolDialogsTest, RadiosityDialogWithoutFilesKeepsTheDefaults) {
  Env env("ENGINE_DIALOGS", "confirm");
  // A recognisable colour shows that confirming without a selected preset leaves the colours
  // alone.
  PresetColor1 = 0x123456;
  EXPECT_EQ(RunRadiosityDialog(nullptr), 1);
  EXPECT_EQ(RadiosityPreset, -1);  // the empty list has no selection
  EXPECT_EQ(PresetColor1, 0x123456u);
  EXPECT_EQ(RadiosityFov, 120.0f);
  // Confirming creates a full-size file even though there was none to read.
  EXPECT_EQ(testfiles::ReadFile(game / "saves/config_map_build.cfg").size(), kMapBuildConfigSize);
}

TEST_F(ToolDialogsTest, TextureConverterFormats) {
  const struct {
    int choose;  // -1: the list is not touched
    uint32_t format;
  } cases[] = {{-1, 0x31545844u}, {0, 0x31545844u}, {1, 0x33545844u}, {2, 0x35545844u}, {3, 21u}, {4, 23u}};
  Env env("ENGINE_DIALOGS", "confirm");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choose);
    // Each round leaves its own format behind, so the start value is set again; otherwise the
    // outcome would depend on the order of the cases.
    TextureConverterFormat = 0x31545844u;
    Hook hook([&](HWND d, int) {
      EXPECT_EQ(SendDlgItemMessageA(d, 1068, CB_GETCOUNT, 0, 0), 5);
      if (c.choose >= 0) {
        EXPECT_TRUE(DialogSelectItem(d, 1068, c.choose));
        // While the dialog is open the global holds the chosen row, and it becomes a format code
        // only by the time RunTextureConverterDialog returns. Row 3, for example, reads as 3 here
        // and as 21 afterwards. Code that runs in between must not take it for a format.
        EXPECT_EQ(TextureConverterFormat, static_cast<uint32_t>(c.choose));
      }
      return false;
    });
    EXPECT_EQ(RunTextureConverterDialog(nullptr), 1);
    EXPECT_EQ(TextureConverterFormat, c.format);
  }
}

}  // namespace
