// The saved-game page: its slot list, saving only with a running level,
// loading only a slot that holds a save, and the frame's pending load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MenuFixture.h"
#include "game/save/SaveSlots.h"

namespace {

using menutest::MenuTest;

// Slots are real folders on disk, numbered 1 to 12, while list rows count from 0, so row 2 is slot
// 3. They are removed before and after each test so that no save carries over.
class MenuSaves : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    ASSERT_TRUE(SetProfileName("Ann"));
    RemoveSlots();
  }
  void TearDown() override {
    RemoveSlots();
    MenuTest::TearDown();
  }
  static void RemoveSlots() {
    // With an error code passed in, a failed removal does not throw and the loop goes on to the
    // next slot.
    std::error_code ec;
    for (int slot = 1; slot <= 12; ++slot) std::filesystem::remove_all(SaveSlotFolder(slot), ec);
  }
  // The header file's presence is enough for the page to treat a slot as saved; its contents here
  // are just filler.
  static void WriteHeader(int slot) { ASSERT_TRUE(testfiles::WriteFile(SaveSlotHeaderPath(slot), "header")); }
  SIListBox* Slots() { return static_cast<SIListBox*>(Element("MenuList_slots")); }
  std::u16string Row(int index) { return Slots()->GetRowText(index); }
  MenuManager* OpenSavesPage() {
    MenuManager* menu = MenuWithPlayer();
    menu->ShowMainPage();
    Click("save_load");
    return menu;
  }
};

TEST_F(MenuSaves, TheSlotListNamesEverySlotAndWhetherItHoldsASave) {
  WriteHeader(3);
  MenuManager* menu = OpenSavesPage();
  EXPECT_EQ(menu->pageId, kMenuPageSaves);
  EXPECT_TRUE(Visible("MenuList_slots"));
  EXPECT_TRUE(Visible("SettingsBack"));
  for (const char* role : {"saves_save", "saves_load", "saves_back"})
    EXPECT_TRUE(Visible(std::string("NameButton") + role)) << role;
  ASSERT_EQ(Slots()->rows.size(), 12u);
  EXPECT_EQ(Row(0), u"1. empty");
  EXPECT_EQ(Row(2), u"3. saved game");
  EXPECT_EQ(Row(11), u"12. empty");
  // A save made elsewhere shows when the page is shown again.
  WriteHeader(12);
  menu->ShowMainPage();
  EXPECT_FALSE(Visible("MenuList_slots"));
  menu->ShowSavesPage();
  EXPECT_EQ(Row(11), u"12. saved game");
  // Showing the page again must refresh the rows in place, not append another twelve.
  EXPECT_EQ(Slots()->rows.size(), 12u);
}

TEST_F(MenuSaves, SavingIsRefusedWithoutARunningLevel) {
  MenuManager* menu = OpenSavesPage();
  Slots()->SetSelected(1);
  LevelLoaded = 0;
  Click("saves_save");
  EXPECT_FALSE(SaveSlotHasHeader(2));
  EXPECT_EQ(CurrentSaveSlot, 999);
  // A level that may not be resumed is not saved either.
  LevelLoaded = 1;
  // With a level now loaded, only this flag can be the reason for the refusal.
  ResumeBlocked = 1;
  EXPECT_FALSE(menu->SaveIntoSelectedSlot());
  EXPECT_FALSE(SaveSlotHasHeader(2));
  ResumeBlocked = 0;
  EXPECT_EQ(menu->pageId, kMenuPageSaves);
}

TEST_F(MenuSaves, LoadingAnEmptySlotDoesNothing) {
  MenuManager* menu = OpenSavesPage();
  // Closing the menu sets this to 0, so starting from 1 reveals a menu that closed by mistake.
  MenuState = 1;
  Slots()->SetSelected(6);
  Click("saves_load");
  EXPECT_FALSE(menu->loadRequested);
  EXPECT_EQ(menu->loadSlot, -1);
  EXPECT_TRUE(menu->menuActive);
  EXPECT_EQ(MenuState.load(), 1);
  EXPECT_EQ(menu->pageId, kMenuPageSaves);
}

// The click does not load anything itself: it records slot 5, from row 4, raises loadRequested and
// closes the menu.
TEST_F(MenuSaves, LoadingASlotWithASaveAsksTheFrameAndCloses) {
  WriteHeader(5);
  MenuManager* menu = OpenSavesPage();
  MenuState = 1;
  Slots()->SetSelected(4);
  EXPECT_EQ(menu->SelectedSaveSlot(), 5);
  Click("saves_load");
  EXPECT_TRUE(menu->loadRequested);
  EXPECT_EQ(menu->loadSlot, 5);
  EXPECT_FALSE(menu->menuActive);
  EXPECT_EQ(MenuState.load(), 0);
  EXPECT_FALSE(Visible("MenuList_slots"));
  // The request is withdrawn so that no later frame acts on it.
  menu->loadRequested = false;
}

// Menu() is deliberately not called: the pending-load check must cope with there being no menu and
// must not create one by looking.
TEST_F(MenuSaves, TheFramesPendingLoadDoesNotMakeTheMenu) {
  ASSERT_FALSE(MenuManagerExists());
  RunPendingMenuLoad();
  EXPECT_FALSE(MenuManagerExists());
}

}  // namespace
