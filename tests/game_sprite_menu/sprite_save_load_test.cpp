// The sprite menu's save and load pages: the rows and their captions, the
// selection with its save time, loading a slot (with a save, without one, a
// damaged one), the save action's refusals and the back button.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "SpriteMenuFixture.h"
#include "game/save/SlotHeader.h"
#include "scripts/interface/SIElementPanel.h"

namespace spritetest {
namespace {

class SpriteSaveLoadTest : public SpriteMenuTest {
 protected:
  void TearDown() override {
    // A header load leaves its rest pending until the level has loaded.
    if (GameHeaderRestPending()) LoadGameHeaderRest();
    CurrentSlotHeader.savingForbidden = 0;
    SpriteMenuTest::TearDown();
  }
  static void WriteBytes(int slot, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(SaveSlotFolder(slot));
    std::ofstream out(SaveSlotHeaderPath(slot), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A header naming a level of "levels/" (the level file is made too).
  void WriteSave(int slot, const char* level = "demo/demo.txt") {
    ASSERT_TRUE(game.Write(std::string("levels/") + level, "level\n"));
    SlotHeader h;
    std::snprintf(h.levelPath, sizeof h.levelPath, "%s", level);
    WriteBytes(slot, WriteSlotHeader(h));
  }
  // A click at a point of the virtual screen on the page of `state`.
  void ClickAt(int32_t state, float x, float y) {
    MenuState = state;
    Point(x, y);
    Frame(true);
  }
  static void ClickRow(int32_t state, int row, SpriteSaveLoadTest* t) {
    const SaveLoadRect& r = SaveLoadLayout.rows[row - 1];
    t->ClickAt(state, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  }
};

TEST_F(SpriteSaveLoadTest, RowsAreLaidOutWithTheirCaptions) {
  WriteSave(3);
  BuildSaveLoadPage();
  EXPECT_FALSE(SaveLoadPageStale);
  struct Case {
    int row;
    float top;
    const char16_t* caption;
  };
  const Case cases[] = {{1, 96, u"Empty"}, {3, 160, u"Saved 3"}, {14, 512, u"Empty"}};
  for (const Case& c : cases) {
    const SaveLoadRect& r = SaveLoadLayout.rows[c.row - 1];
    EXPECT_FLOAT_EQ(r.y1, c.top) << c.row;
    EXPECT_LT(r.y2, c.top + 32) << c.row;
    EXPECT_EQ(SaveLoadLayout.captions[c.row - 1], c.caption) << c.row;
    EXPECT_EQ(SaveLoadRowAt((r.x1 + r.x2) / 2, r.y1), c.row);
    EXPECT_EQ(SaveLoadRowAt((r.x1 + r.x2) / 2, r.y2), c.row);
  }
  EXPECT_EQ(SaveLoadRowAt(100, 100), 0);
  EXPECT_EQ(SaveLoadRowAt(500, 95), 0);
  EXPECT_EQ(SaveLoadRowAt(500, 600), 0);
}

TEST_F(SpriteSaveLoadTest, ARowClickSelectsTheSlotAndShowsItsSaveTime) {
  WriteSave(2);
  MenuState = 3;
  Frame();
  EXPECT_EQ(SaveLoadSelectedSlot, 1) << "slot 1 at start";
  EXPECT_TRUE(SaveLoadLayout.timeText.empty());
  ClickRow(3, 2, this);
  EXPECT_EQ(SaveLoadSelectedSlot, 2);
  EXPECT_EQ(LegacySaveSlot, 2);
  const std::string time(SaveLoadLayout.timeText.begin(), SaveLoadLayout.timeText.end());
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{1,2}:\d{1,2}:\d{1,2} \d{1,2}\.\d{1,2}\.\d{4})"))) << time;
  // The slot has no screenshot: no preview, no crash.
  EXPECT_EQ(SaveScreenshotTexture(), nullptr);
  ClickRow(3, 4, this);
  EXPECT_EQ(SaveLoadSelectedSlot, 4);
  EXPECT_TRUE(SaveLoadLayout.timeText.empty());
  // A click between the rows and the buttons changes nothing.
  ClickAt(3, 300, 560);
  EXPECT_EQ(SaveLoadSelectedSlot, 4);
  EXPECT_EQ(MenuState.load(), 3);
  // The right button does not select.
  Point(500, 96 + 32 * 4 + 10);
  MouseClickFlags.clicked[1] = 1;
  Frame();
  MouseClickFlags.clicked[1] = 0;
  EXPECT_EQ(SaveLoadSelectedSlot, 4);
}

TEST_F(SpriteSaveLoadTest, LoadActions) {
  struct Case {
    const char* name;
    int slot;
    int kind;  // 0 no header, 1 a good header, 2 a damaged header
    int32_t state;
    bool levelRequested;
  };
  const Case cases[] = {
      {"an empty slot goes back to the main page", 5, 0, 1, false},
      {"a saved game is loaded", 2, 1, 0, true},
      {"a damaged header stays in the menu", 4, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveSlots();
    if (c.kind == 1) WriteSave(c.slot);
    if (c.kind == 2) WriteBytes(c.slot, std::vector<uint8_t>(100, 0x41));
    LevelStartPending = 0;
    Frame();  // the main page's textures
    MenuState = 3;
    SaveLoadPageStale = true;
    Frame();
    ClickRow(3, c.slot, this);
    const SaveLoadRect& a = SaveLoadLayout.action;
    ClickAt(3, (a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
    EXPECT_EQ(MenuState.load(), c.state);
    EXPECT_EQ(LevelStartPending.load() != 0, c.levelRequested);
    EXPECT_EQ(CurrentSaveSlot, kWorkingSlot);
    EXPECT_EQ(SaveSlotHasHeader(kWorkingSlot), c.kind != 0) << "the working copy of the slot";
    if (c.state == 0) EXPECT_EQ(InterfaceTextureIndices[kLegacyOptionsSlot], -1) << "textures kept in play";
    if (GameHeaderRestPending()) LoadGameHeaderRest();
  }
}

TEST_F(SpriteSaveLoadTest, SaveIsRefusedWithoutAGameOrWhenForbiddenAndKeepsTheSlot) {
  WriteSave(2, "old/old.txt");
  std::ifstream in(SaveSlotHeaderPath(2), std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), {});
  struct Case {
    const char* name;
    uint8_t levelLoaded, forbidden;
  };
  for (const Case& c : {Case{"no level", 0, 0}, Case{"saving forbidden", 1, 1}}) {
    SCOPED_TRACE(c.name);
    LevelLoaded = c.levelLoaded;
    CurrentSlotHeader.savingForbidden = c.forbidden;
    SaveLoadSelectedSlot = 2;
    MenuState = 2;
    EXPECT_FALSE(SaveSelectedSpriteSlot());
    EXPECT_EQ(MenuState.load(), 1);
    EXPECT_EQ(CurrentSaveSlot, kWorkingSlot);
    std::ifstream after(SaveSlotHeaderPath(2), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), before);
  }
  // Slots 13 and 14 are not saved into from the page.
  for (int slot : {13, 14}) {
    LevelLoaded = 1;
    CurrentSlotHeader.savingForbidden = 0;
    SaveLoadSelectedSlot = slot;
    MenuState = 2;
    EXPECT_FALSE(SaveSelectedSpriteSlot());
    EXPECT_EQ(MenuState.load(), 2) << slot;
    EXPECT_FALSE(SaveSlotHasHeader(slot));
  }
}

TEST_F(SpriteSaveLoadTest, BackReturnsToTheMainPageFromBothPages) {
  for (int32_t state : {2, 3}) {
    MenuState = state;
    SaveLoadPageStale = true;
    Frame();
    const SaveLoadRect& b = SaveLoadLayout.back;
    ClickAt(state, (b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
    EXPECT_EQ(MenuState.load(), 1) << state;
    Frame();
    EXPECT_TRUE(SaveLoadPageStale) << "laid out afresh when entered again";
  }
}

}  // namespace
}  // namespace spritetest
