// The sprite menu's save and load pages driven by clicks: a save through the
// page lands in the chosen slot and loads back through the load page; empty
// and damaged slots show as empty, are refused with a log row naming the
// file, and leave the running game's working slot as it was. From the
// front-end menu the load page asks the frame to load (the menu's pending
// load), which a slot damaged meanwhile leaves undone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "GameDir.h"
#include "SaveFixture.h"
#include "TestFiles.h"
#include "LUA/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/LoopState.h"
#include "game/ActionKeys.h"
#include "game/LegacyScreens.h"
#include "game/Menu.h"
#include "game/SaveLoadPage.h"
#include "game/save/SlotHeader.h"
#include "render/FixedFrame.h"
#include "render/FrameClock.h"
#include "world/LevelLoadEntry.h"

namespace fs = std::filesystem;

namespace {

// Captions "Slot 1" to "Slot 12" (entries 203 to 214), the autosave's, the
// quick save's and the empty slot's.
std::string SystemTexts() {
  std::string lines;
  for (int n = 1; n <= 12; ++n) lines += std::to_string(202 + n) + " Slot " + std::to_string(n) + "\n";
  lines += "215 Autosave\n216 Quick save\n218 Empty\n";
  return testfiles::Utf16(std::u16string(lines.begin(), lines.end()));
}

class SaveLoadPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.entered());
    ASSERT_TRUE(game.Write("levels/l02/l2_00.txt", "LEVELNAME 1\n"));
    ASSERT_TRUE(game.Write("txt/system.txt", SystemTexts()));
    savetest::ClearSlots();
    savetest::MakeLevel();
    previousLog = g_LogMgr;
    log = std::make_unique<LogMgr>(logDir / "scripts.html");
    ScreenWidth = 1024.0f;
    ScreenHeight = 768.0f;
    cv::gui = 0;
    LevelLoaded = 1;
    ResumeBlocked = 0;
    LevelStartPending = 0;
    MouseClickFlags = {};
  }
  void TearDown() override {
    LoadGameHeaderRest();
    SavedGameLoading = 0;
    LevelStartPending = 0;
    LevelLoaded = 0;
    CurrentLevelName[0] = 0;
    MenuState = 1;
    cv::gui = 1;
    MouseClickFlags = {};
    SelectSaveSlot(1);
    log.reset();
    g_LogMgr = previousLog;
    savetest::ClearSlots();
  }
  // Opens page `state` (2 save, 3 load) as the main menu's entry does.
  void Open(int32_t state) {
    MenuState = state;
    MarkSaveLoadPageStale();
    MouseClickFlags = {};
    RunSaveLoadMenu();
  }
  // One frame of the page with a left click on button `index`.
  void Click(int index) {
    const MenuButton& b = SaveLoadButtons[index];
    MouseCursor[0] = float(b.hitRect[0] + 4);
    MouseCursor[1] = float(b.hitRect[1] + 4);
    MouseClickFlags.clicked[0] = 1;
    RunSaveLoadMenu();
    MouseClickFlags = {};
  }
  size_t LogSize() { return testfiles::ReadFile(log->Path()).size(); }
  std::string RowsSince(size_t at) { return testfiles::ReadFile(log->Path()).substr(at); }

  testfiles::GameDir game;
  testfiles::TempDir logDir;
  LogMgr* previousLog = nullptr;
  std::unique_ptr<LogMgr> log;
};

TEST_F(SaveLoadPageTest, ASaveThroughThePageLandsInTheChosenSlotAndLoadsBack) {
  Open(2);
  for (int n = 1; n <= kSaveLoadRows; ++n) EXPECT_EQ(GetSaveLoadPage().captions[n], "Empty") << n;
  Click(5);
  EXPECT_EQ(LegacySaveSlot(), 5);
  Click(kSaveLoadActionButton);
  EXPECT_EQ(MenuState.load(), 1) << "back to the main menu after the save";
  EXPECT_EQ(CurrentSaveSlot, kWorkingSlot);
  EXPECT_EQ(CheckSaveSlotHeader(5), SlotHeaderState::kValid);
  for (int n : {1, 4, 6, 12}) EXPECT_FALSE(SaveSlotHasHeader(n)) << n;

  // The load page lists it with its caption and the time of the save.
  Open(3);
  EXPECT_TRUE(GetSaveLoadPage().filled[5]);
  EXPECT_EQ(GetSaveLoadPage().captions[5], "Slot 5");
  EXPECT_EQ(GetSaveLoadPage().captions[4], "Empty");
  EXPECT_TRUE(std::regex_match(GetSaveLoadPage().savedAt, std::regex(R"(\d{1,2}:\d{1,2}:\d{1,2} \d{1,2}\.\d{1,2}\.\d{4})")))
      << GetSaveLoadPage().savedAt;

  savetest::Disturb();
  Click(kSaveLoadActionButton);
  EXPECT_EQ(MenuState.load(), 0) << "play goes on with the loaded level";
  EXPECT_STREQ(LevelLoadControl.levelName, "l02/l2_00.txt");
  EXPECT_TRUE(GameHeaderRestPending());
  // The level start reads the dump from the working slot, which now holds
  // a copy of slot 5.
  SavedGameLoading = 1;
  ASSERT_TRUE(LoadSavedGame());
  savetest::ExpectLevel();
  EXPECT_TRUE(LoadGameHeaderRest());
}

TEST_F(SaveLoadPageTest, TheSavePageWritesOnlyThePlayersSlotsAndNotWhenSavingIsForbidden) {
  ASSERT_TRUE(SaveNewGame(kAutoSaveSlot, kWorkingSlot));
  const std::string autosave = testfiles::ReadFile(SaveSlotHeaderPath(kAutoSaveSlot));
  Open(2);
  Click(kAutoSaveSlot);
  Click(kSaveLoadActionButton);
  EXPECT_EQ(MenuState.load(), 2) << "the autosave slot is not written from the page";
  EXPECT_EQ(testfiles::ReadFile(SaveSlotHeaderPath(kAutoSaveSlot)), autosave);

  ResumeBlocked = 1;
  Click(3);
  const size_t at = LogSize();
  Click(kSaveLoadActionButton);
  EXPECT_EQ(MenuState.load(), 1);
  EXPECT_FALSE(SaveSlotHasHeader(3));
  EXPECT_NE(RowsSince(at).find("saving is forbidden"), std::string::npos);
}

TEST_F(SaveLoadPageTest, EmptyAndDamagedSlotsShowEmptyAndAreRefused) {
  std::vector<uint8_t> shortHeader = WriteSlotHeader(CurrentSlotHeader);
  shortHeader.resize(100);
  SlotHeader outside;
  std::snprintf(outside.levelPath, sizeof outside.levelPath, "%s", "../../etc/passwd");
  SlotHeader missingLevel;
  std::snprintf(missingLevel.levelPath, sizeof missingLevel.levelPath, "%s", "l09/gone.txt");
  std::vector<uint8_t> unterminated(kSlotHeaderSize, 'x');
  const struct {
    const char* name;
    bool write;
    std::vector<uint8_t> header;
    const char* row;  // what the refusal's log row says after the file name
  } cases[] = {
      {"no saved game", false, {}, "not loaded: the slot is empty"},
      {"an empty header", true, {}, "refused: short"},
      {"a short header", true, shortHeader, "refused: short"},
      {"an unterminated level path", true, unterminated, "refused: short or level path not terminated"},
      {"a level path outside the levels folder", true, WriteSlotHeader(outside), "refused: level path outside"},
      {"a level that is not there", true, WriteSlotHeader(missingLevel), "refused: level path outside"},
  };
  // The running game's working slot, which a refused load must not touch.
  fs::create_directories(SaveSlotFolder(kWorkingSlot));
  ASSERT_TRUE(testfiles::WriteFile(SaveSlotFolder(kWorkingSlot) + "marker", "running game"));
  const std::string header = SaveSlotHeaderPath(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(SaveSlotFolder(7));
    if (c.write) {
      fs::create_directories(SaveSlotFolder(7));
      ASSERT_TRUE(testfiles::WriteFile(header, std::string(c.header.begin(), c.header.end())));
    }
    const size_t at = LogSize();
    Open(3);
    EXPECT_FALSE(GetSaveLoadPage().filled[7]);
    EXPECT_EQ(GetSaveLoadPage().captions[7], "Empty");
    Click(7);
    EXPECT_EQ(LegacySaveSlot(), 7);
    EXPECT_FALSE(SaveScreenshotShown());
    EXPECT_TRUE(GetSaveLoadPage().savedAt.empty());
    Click(kSaveLoadActionButton);
    EXPECT_EQ(MenuState.load(), 1) << "back to the main menu";
    EXPECT_EQ(LevelStartPending.load(), 0);
    EXPECT_FALSE(GameHeaderRestPending());
    const std::string rows = RowsSince(at);
    EXPECT_NE(rows.find(header), std::string::npos) << rows;
    EXPECT_NE(rows.find(c.row), std::string::npos) << rows;
    EXPECT_EQ(testfiles::ReadFile(SaveSlotFolder(kWorkingSlot) + "marker"), "running game");
  }
}

// The front-end menu (widget interface on) opens the same pages; its load is
// served by the frame's RunPendingMenuLoad.
class FrontEndSaveLoad : public SaveLoadPageTest {
 protected:
  void SetUp() override {
    SaveLoadPageTest::SetUp();
    cv::gui = 1;
    menu = std::make_unique<MenuManager>(false);
    menu->awaitingCommandLineLevel = false;
    // Making the menu chose its player, which forgets the loaded level.
    LevelLoaded = 1;
  }
  void TearDown() override {
    menu.reset();
    SaveLoadPageTest::TearDown();
  }
  // The menu's save or load button, then a click on the slot's row and one
  // on the page's action button.
  void UsePage(bool save, int slot) {
    MenuState = 1;
    menu->ShowSaveLoadPage(save);
    EXPECT_EQ(MenuState.load(), save ? 2 : 3);
    EXPECT_EQ(menu->pageId, save ? kPageSaveGame : kPageLoadGame);
    Click(slot);
    Click(kSaveLoadActionButton);
  }
  std::unique_ptr<MenuManager> menu;
};

TEST_F(FrontEndSaveLoad, ASaveFromTheMenuLoadsBackThroughThePendingLoad) {
  UsePage(true, 4);
  EXPECT_EQ(CheckSaveSlotHeader(4), SlotHeaderState::kValid);
  EXPECT_EQ(MenuState.load(), 1) << "back to the menu after the save";

  savetest::Disturb();
  UsePage(false, 4);
  EXPECT_EQ(MenuState.load(), 1) << "the menu stays until the frame loads";
  EXPECT_EQ(menu->loadRequested.load(), 1);
  EXPECT_EQ(menu->loadSlot, 4);
  EXPECT_EQ(LevelStartPending.load(), 0) << "nothing is loaded before the frame";

  RunPendingMenuLoad();
  EXPECT_EQ(menu->loadRequested.load(), 0);
  EXPECT_EQ(MenuState.load(), 0) << "the menu closed into the loading level";
  EXPECT_STREQ(LevelLoadControl.levelName, "l02/l2_00.txt");
  EXPECT_TRUE(GameHeaderRestPending());
  SavedGameLoading = 1;
  ASSERT_TRUE(LoadSavedGame());
  savetest::ExpectLevel();
}

TEST_F(FrontEndSaveLoad, ADamagedSlotLeavesTheRunningGameAndTheMenu) {
  fs::create_directories(SaveSlotFolder(kWorkingSlot));
  ASSERT_TRUE(testfiles::WriteFile(SaveSlotFolder(kWorkingSlot) + "marker", "running game"));
  const struct {
    const char* name;
    bool damageBeforeClick;
  } cases[] = {{"damaged before the load page's click", true}, {"damaged before the frame serves the request", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SaveNewGame(6, kWorkingSlot));
    const auto damage = [] { ASSERT_TRUE(testfiles::WriteFile(SaveSlotHeaderPath(6), "short")); };
    if (c.damageBeforeClick) damage();
    UsePage(false, 6);
    EXPECT_EQ(menu->loadRequested.load(), c.damageBeforeClick ? 0 : 1);
    if (!c.damageBeforeClick) damage();
    const size_t at = LogSize();
    RunPendingMenuLoad();
    EXPECT_EQ(menu->loadRequested.load(), 0);
    EXPECT_EQ(MenuState.load(), 1) << "the menu stays up";
    EXPECT_EQ(LevelStartPending.load(), 0);
    EXPECT_FALSE(GameHeaderRestPending());
    EXPECT_EQ(testfiles::ReadFile(SaveSlotFolder(kWorkingSlot) + "marker"), "running game");
    if (!c.damageBeforeClick) EXPECT_NE(RowsSince(at).find("not loaded; the running game stays"), std::string::npos);
  }
}

TEST_F(FrontEndSaveLoad, TheSavePageIsOnlyForARunningGame) {
  LevelLoaded = 0;
  MenuState = 1;
  menu->ShowSaveLoadPage(true);
  EXPECT_EQ(MenuState.load(), 1);
  LevelLoaded = 1;
  ResumeBlocked = 1;
  menu->ShowSaveLoadPage(true);
  EXPECT_EQ(MenuState.load(), 1);
  LevelStartPending = 1;
  menu->ShowSaveLoadPage(false);
  EXPECT_EQ(MenuState.load(), 1) << "no load while a level load is pending";
}

}  // namespace
