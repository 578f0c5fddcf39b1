// The older screens' routines: bitmap text, the textured quad, the file
// title of a level path, the save-slot screenshot, the text input and the
// sprite menu's new game.
#include <cstring>
#include <string>

#include "ScreensFixture.h"
#include "base/StringUtil.h"
#include "core/Console.h"
#include "core/LevelRequest.h"
#include "game/Interface.h"
#include "game/PlayerController.h"
#include "game/save/SaveSlots.h"
#include "game/screens/LegacyScreens.h"
#include "persons/PersonControl.h"
#include "platform/d3d9/d3d9_testing.h"
#include "scripts/ScriptInterfaceEdit.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

namespace gstest {
namespace {

using LegacyScreensTest = ScreensTest;

// A title needs a separator before it, a dot after it and at least two characters. The path is
// also edited in place: it is cut three characters after its first dot, and this happens even when
// no title is found.
TEST(ExtractFileTitleTest, NameBetweenLastSeparatorAndDot) {
  struct Case {
    const char* path;
    bool copied;
    const char* title;
    const char* pathAfter;
  };
  const Case cases[] = {
      {"levels\\l02\\l2_00.txt", true, "l2_00", "levels\\l02\\l2_00.txt"},
      {"levels/l02/l2_00.txt", true, "l2_00", "levels/l02/l2_00.txt"},
      {"a.txt", false, "", "a.txt"},
      {"levels\\b.txt", false, "", "levels\\b.txt"},  // one character
      {"levels\\ab.txt", true, "ab", "levels\\ab.txt"},
      {"maps\\view.ddsx", true, "view", "maps\\view.dds"},  // cut three characters after the dot
      {"maps\\nodot", false, "", "maps\\nodot"},
      {"maps\\x.", false, "", "maps\\x."},
      {"lev.els\\map.dds", false, "", "lev.els"},  // cut at the first dot: the name is "lev"
      {"\\.abc", false, "", "\\.abc"},
  };
  for (const Case& c : cases) {
    // A writable copy, because the function may shorten the path it is given.
    char path[64];
    std::strcpy(path, c.path);
    // The filler text shows that a refused path leaves the output untouched.
    char out[16] = "unchanged";
    EXPECT_EQ(ExtractFileTitle(path, out, sizeof out), c.copied) << c.path;
    EXPECT_STREQ(out, c.copied ? c.title : "unchanged") << c.path;
    EXPECT_STREQ(path, c.pathAfter) << c.path;
  }
}

// A title that does not fit is refused whole rather than shortened: five characters and the
// terminator need six bytes, so a capacity of 5 writes nothing.
TEST(ExtractFileTitleTest, OutputCapacityIsRespected) {
  char path[] = "levels\\l02\\l2_00.txt";
  char out[8];
  std::memset(out, 'x', sizeof out);
  EXPECT_FALSE(ExtractFileTitle(path, out, 5));  // "l2_00" needs 6 bytes
  for (char c : out) EXPECT_EQ(c, 'x');
  EXPECT_TRUE(ExtractFileTitle(path, out, 6));
  EXPECT_STREQ(out, "l2_00");
  // With capacity 6 the terminator is at index 5, and the byte after it must keep its filler.
  EXPECT_EQ(out[6], 'x');
  EXPECT_FALSE(ExtractFileTitle(nullptr, out, sizeof out));
  EXPECT_FALSE(ExtractFileTitle(path, nullptr, 0));
}

TEST_F(LegacyScreensTest, BitmapTextStopsAtTheFirstControlCharacter) {
  LoadSlot(3, "textures/interface/font.dds", 64, 64);
  // The glyph of a character is the sprite numbered 18 below its code, so 'A' (65) is sprite 47
  // and 'C' (67) is 49. The three sit side by side in the font texture, 8 wide and 16 high.
  for (int c = 'A'; c <= 'C'; ++c) SetMenuSprite(c - 18, 3, (c - 'A') * 8, 0, 8, 16);
  // Cleared before each text, so that the draw count belongs to that one call. Each character
  // drawn adds one draw.
  d3d9::ClearDeviceRecord(null.device);
  DrawBitmapText("AB\nC", 100.0f, 50.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
  EXPECT_EQ(d3d9::DeviceRecord(null.device).drawCount, 2);
  d3d9::ClearDeviceRecord(null.device);
  DrawBitmapText("ABC", 100.0f, 50.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
  EXPECT_EQ(d3d9::DeviceRecord(null.device).drawCount, 3);
  d3d9::ClearDeviceRecord(null.device);
  // A control character at the front ends the text before anything is drawn.
  DrawBitmapText("\tABC", 100.0f, 50.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
  EXPECT_EQ(d3d9::DeviceRecord(null.device).drawCount, 0);
}

// The quad's lower texture edge is height / width: 8 / 8 gives 1 and 4 / 8 gives 0.5.
TEST_F(LegacyScreensTest, TextureQuadShowsTheTopHalfOfAnOblongTexture) {
  EXPECT_EQ(DrawTextureQuad(-1, 0, 0, 10, 10), -1);
  EXPECT_EQ(DrawTextureQuad(5, 0, 0, 10, 10), -1);  // an empty slot
  struct Case {
    uint32_t width, height;
    float vMax;
  };
  for (const Case& c : {Case{8, 8, 1.0f}, Case{8, 4, 0.5f}}) {
    // The height goes into the file name so that the two cases load different files.
    LoadSlot(5, "textures/interface/shot" + std::to_string(c.height) + ".dds", c.width, c.height);
    d3d9::ClearDeviceRecord(null.device);
    EXPECT_EQ(DrawTextureQuad(5, 10.0f, 20.0f, 110.0f, 70.0f), D3D_OK);
    const d3d9::CallRecord& record = d3d9::DeviceRecord(null.device);
    ASSERT_EQ(record.drawCount, 1);
    const d3d9::DrawRecord& draw = record.draws[0];
    EXPECT_EQ(draw.type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draw.primitiveCount, 2u);
    // Four corners of six floats each. The third corner therefore starts at index 12, with its
    // texture coordinates at 16 and 17.
    ASSERT_EQ(draw.vertices.size(), 4 * 6 * sizeof(float));
    float v[24];
    std::memcpy(v, draw.vertices.data(), sizeof v);
    EXPECT_FLOAT_EQ(v[12], 110.0f);  // the third corner: x2, y2, u 1, v vMax
    EXPECT_FLOAT_EQ(v[13], 70.0f);
    EXPECT_FLOAT_EQ(v[16], 1.0f);
    EXPECT_FLOAT_EQ(v[17], c.vMax);
    // The next LoadSlot overwrites the index, so the texture must be released here or nothing
    // would refer to it any more.
    ReleaseModelTexture(InterfaceTextureIndices[5]);
    InterfaceTextureIndices[5] = -1;
  }
}

// The temporary folder holds no save for slot 7. The slot number is still remembered, but no
// texture results.
TEST_F(LegacyScreensTest, ScreenshotOfASlotWithoutHeaderIsNone) {
  EXPECT_EQ(LoadSaveScreenshot(7), 0);
  EXPECT_EQ(LegacySaveSlot, 7);
  EXPECT_EQ(SaveScreenshotTexture(), nullptr);
}

TEST_F(LegacyScreensTest, PageAndMenuTexturesAreReleasedAndTheirSlotsEmptied) {
  // Real textures go in first, so that a slot of -1 afterwards means it was emptied and not that
  // it never held one.
  LoadSlot(kLegacyPageSlot, "textures/interface/settings.dds", 4, 4);
  LoadSlot(kLegacyOptionsSlot, "textures/interface/options.dds", 4, 4);
  LoadSlot(kLegacyMenuSlot, "textures/interface/menu.dds", 4, 4);
  PrepareNewGamePage();
  EXPECT_EQ(InterfaceTextureIndices[kLegacyPageSlot], -1);
  // Sprite 502 is checked before InitLegacyMenuSprites runs, so its values do not depend on that
  // call.
  const LegacySprite* sprite = GetLegacySprite(502);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->page, 14);
  EXPECT_EQ(sprite->y, 317);
  EXPECT_EQ(sprite->width, 200);
  InitLegacyMenuSprites();
  EXPECT_EQ(InterfaceTextureIndices[kLegacyOptionsSlot], -1);
  EXPECT_EQ(InterfaceTextureIndices[kLegacyMenuSlot], -1);
  EXPECT_EQ(GetLegacySprite(404)->x, 878);
  EXPECT_EQ(GetLegacySprite(200)->height, 768);
}

// Valid indices run from 0 to kLegacyGlyphRectCount - 1. Outside them a write is dropped and a
// read gives null, so callers must check the pointer.
TEST(LegacyTablesTest, GlyphRectanglesAreStoredWithinTheTable) {
  SetGlyphRect(354, 1, 2, 3, 4);
  const LegacyGlyphRect* r = GetGlyphRect(354);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->x1, 1);
  EXPECT_EQ(r->y2, 4);
  SetGlyphRect(kLegacyGlyphRectCount, 1, 1, 1, 1);  // ignored
  EXPECT_EQ(GetGlyphRect(kLegacyGlyphRectCount), nullptr);
  EXPECT_EQ(GetGlyphRect(-1), nullptr);
}

TEST(TextInputTest, CapacityOf256TakesAtMost255Characters) {
  char buffer[256] = {};
  // 255 characters and the terminator fill the buffer; the remaining 45 keys are dropped.
  for (int i = 0; i < 300; ++i) TypeIntoTextInput(buffer, 256, 'a');
  EXPECT_EQ(std::strlen(buffer), 255u);
  // Code 8 is backspace and removes the last character.
  TypeIntoTextInput(buffer, 256, 8);
  EXPECT_EQ(std::strlen(buffer), 254u);
}

class NewGameTest : public LegacyScreensTest {
 protected:
  // These globals are not reset by ScreensTest, so a level request left here would leak into later
  // tests.
  void TearDown() override {
    LoadLevelFromCommandLine = 0;
    StartLevelName.clear();
    LevelStartPending = 0;
    LevelLoadControl.levelName[0] = 0;
    LegacyScreensTest::TearDown();
  }
};

// The start level has three outcomes: the configured name is requested as it is, a set
// command-line flag replaces it with levels/l02/l2_00.txt, and an empty name without the flag
// makes no request, although the game state is cleared all the same.
TEST_F(NewGameTest, ClearsTheGameStateAndRequestsTheStartLevel) {
  struct Case {
    uint8_t commandLine;
    const char* configured;
    const char* requested;  // null: no request
  };
  const Case cases[] = {
      {0, "levels/demo.txt", "levels/demo.txt"},
      {1, "levels/demo.txt", "levels/l02/l2_00.txt"},
      {0, "", nullptr},
  };
  for (const Case& c : cases) {
    // The state is dirtied again for each case, since the previous StartNewGame has already
    // cleared it. High indices such as 2047, 1023 and 99 show that clearing goes beyond the first
    // entries.
    SetGlobalFlag(133, 1);
    SetGlobalFlag(2047, 5);
    SetLocalFlag(1023, 9);
    HeroControlBlocked = 1;
    CameraViewShown = 1;
    ActiveToolList[99].Used = 1;
    GameClock.year = 2010.0f;
    GameClock.hour = 3.0f;
    MenuState = 7;
    CurrentSaveSlot = 3;
    std::strcpy(CurrentLevelName, "old.txt");
    // The earlier case's request must be gone, or the case without a start level would find it
    // still pending.
    LevelStartPending = 0;
    LevelLoadControl.levelName[0] = 0;
    LoadLevelFromCommandLine = c.commandLine;
    StartLevelName = c.configured;

    StartNewGame();

    EXPECT_EQ(GetGlobalFlag(133), 0);
    EXPECT_EQ(GetGlobalFlag(2047), 0);
    EXPECT_EQ(GetLocalFlag(1023), 0);
    EXPECT_EQ(HeroControlBlocked.load(), 0);
    EXPECT_EQ(CameraViewShown, 0);
    EXPECT_EQ(ActiveToolList[99].Used, 0);
    EXPECT_FLOAT_EQ(GameClock.year, 2002.0f);
    EXPECT_FLOAT_EQ(GameClock.month, 9.0f);
    EXPECT_FLOAT_EQ(GameClock.day, 29.0f);
    EXPECT_FLOAT_EQ(GameClock.hour, 10.0f);
    EXPECT_EQ(MenuState.load(), 0);
    EXPECT_EQ(CurrentSaveSlot, kWorkingSlot);
    EXPECT_STREQ(CurrentLevelName, "");
    EXPECT_DOUBLE_EQ(SceneClock.load(), 0.0);
    if (c.requested) {
      EXPECT_EQ(LevelStartPending.load(), 1) << c.configured;
      EXPECT_STREQ(LevelLoadControl.levelName, c.requested);
      EXPECT_EQ(LevelLoadControl.mode, 0);
    } else {
      EXPECT_EQ(LevelStartPending.load(), 0);
    }
  }
}

}  // namespace
}  // namespace gstest
