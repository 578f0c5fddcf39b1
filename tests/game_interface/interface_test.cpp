// The in-game interface: its elements, the rating rules with their edge
// cases, the level end, the item bar and its selection, and its record in
// the saved game (round trip and damaged records).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "InterfaceFixture.h"
#include "LUA/ScriptInterface.h"
#include "core/Config.h"

namespace {

using ifacetest::InterfaceGame;

// Drives a real interface through whole situations and reads the outcome from its fields, the
// screen elements, the level dialogs and the log. Ui() gives the current interface, and
// DestroyGameInterface before it gives a fresh one, so table rows do not inherit rating, items or
// scroll from each other. The needed action count, the mouse state, the hooks and the element
// manager live outside the interface and outlast it, so tests set them again where they matter. An
// update stands for 0.1 s of game time.
class InterfaceTest : public InterfaceGame {};

TEST_F(InterfaceTest, ConstructionMakesTheHudWithoutTheElementsOfAMissingPicture) {
  // The picture has to be gone before the first Ui(), because constructing the interface is what
  // loads it.
  ASSERT_EQ(std::remove((game.path() + "/textures/interface/defeat.dds").c_str()), 0);
  GameInterface& ui = Ui();
  for (const char* name : {"Hud_back", "Hud_next_item", "Hud_prev_item", "Hud_exit_button", "Hud_Fury",
                           "Hud_enemy_icon", "hud_medal_icon", "help_back", "stats_ok", "exit_cancel"})
    EXPECT_NE(manager->FindElement(name), nullptr) << name;
  EXPECT_EQ(siElementIsVisible("Hud_back"), 1);
  EXPECT_EQ(siElementIsVisible("help_back"), 0);
  EXPECT_FLOAT_EQ(ui.rage, 0.0f);
  EXPECT_FALSE(GetLevelDialogs()->helpShown);
  // The lose dialog's picture is missing: the log names the file, the
  // dialog's back is not there, and the HUD still updates.
  EXPECT_NE(Log().find("defeat.dds"), std::string::npos);
  EXPECT_EQ(manager->Lookup("lose_dialog_back", -1), nullptr);
  ui.Update();
  // A second level's interface finds the button sets as the first made them.
  DestroyGameInterface();
  Ui();
  imageSetSetCurrent("Hud_exit_button", 3);
  EXPECT_EQ(imageSetGetCurrent("Hud_exit_button"), 3);
  // A set of four sprites takes indexes 0 to 3, so 4 is ignored and 3 stays. Had the second
  // interface appended its sprites again, 4 would be a valid index and become current.
  imageSetSetCurrent("Hud_exit_button", 4);
  EXPECT_EQ(imageSetGetCurrent("Hud_exit_button"), 3) << "the sprites were appended again";
}

TEST_F(InterfaceTest, RageSettingsComeFromTheSettingsFileAndDamagedOnesKeepTheDefault) {
  // The row without a file must come first: it writes nothing, and a file written by an earlier
  // row would still be there. The nan row covers text that parses as a number but is no usable
  // speed.
  const struct {
    const char* file;
    float speed;
  } cases[] = {
      {nullptr, 0.01f},
      {"<s><rage rage_down_speed=\"0.25\"/></s>", 0.25f},
      {"<s><rage/></s>", 0.01f},
      {"<s><rage rage_down_speed=\"nan\"/></s>", 0.01f},
      {"<<<", 0.01f},
  };
  for (const auto& c : cases) {
    if (c.file) ASSERT_TRUE(game.Write("scripts/gameSettings.xml", c.file));
    // The settings are read at construction, so each row needs a new interface to see its file.
    DestroyGameInterface();
    EXPECT_FLOAT_EQ(Ui().rageDownSpeed, c.speed) << (c.file ? c.file : "no file");
  }
}

// A run of `actions` completed actions on a level that needs `needed`, each
// done with rage (rage kept above 0 after the first) or counted plainly.
float RunActions(GameInterface& ui, int needed, int actions, bool withRage, float levelTime) {
  // No update runs in this function, so the rating comes entirely from AddRage and
  // IncComplitedActions. The needed count and the level time must be in place before the first of
  // them.
  SetTrapsCount(needed);
  ui.levelTime = levelTime;
  for (int i = 0; i < actions; ++i) {
    if (withRage)
      ui.AddRage(0.5f);
    else
      ui.IncComplitedActions();
  }
  return ui.rating;
}

TEST_F(InterfaceTest, RatingRules) {
  // The three rows of three rage actions differ only in time: silver costs 10 points and late
  // costs 30. A lone rage action with no rage before it gets 20 less than a plain one. In the last
  // row each action brings a third of 50 plus 10, together 53.33.
  const struct {
    const char* what;
    int needed, actions;
    bool withRage;
    float levelTime;
    float rating;
  } cases[] = {
      {"one plain action, gold time", 1, 1, false, 10, 100.0f},
      {"one action with rage, none before", 1, 1, true, 10, 80.0f},
      {"three actions with rage, gold time", 3, 3, true, 10, 100.0f},
      {"three actions with rage, silver time", 3, 3, true, 150, 90.0f},
      {"three actions with rage, late", 3, 3, true, 250, 70.0f},
      {"two of three plain actions", 3, 2, false, 10, 2 * (50.0f / 3 + 10.0f)},
  };
  for (const auto& c : cases) {
    // Shares such as 50 / 3 are not exact in a float, hence the tolerance.
    DestroyGameInterface();
    EXPECT_NEAR(RunActions(Ui(), c.needed, c.actions, c.withRage, c.levelTime), c.rating, 1e-4f) << c.what;
  }
}

TEST_F(InterfaceTest, ALevelThatNeedsNoActionsKeepsAFiniteRating) {
  // An action's share is divided by the needed count, here 0, so the rating must stay at 0 instead
  // of turning infinite. The actions are still counted, whether done with rage or plainly.
  for (bool withRage : {false, true}) {
    DestroyGameInterface();
    const float rating = RunActions(Ui(), 0, 2, withRage, 10);
    EXPECT_TRUE(std::isfinite(rating));
    EXPECT_FLOAT_EQ(rating, 0.0f);
    EXPECT_EQ(Ui().completedCount, 2);
  }
}

TEST_F(InterfaceTest, EveryPerfectRunEarnsTheMedalAndANearMissDoesNot) {
  // Starts at 2 because a single action with rage reaches only 80. For larger counts the rounded
  // shares may add up to slightly less than 100, and RatingEarnsMedal has to accept that while
  // still refusing 99.9.
  for (int n = 2; n <= 16; ++n) {
    DestroyGameInterface();
    GameInterface& ui = Ui();
    RunActions(ui, n, n, true, 10);
    EXPECT_TRUE(RatingEarnsMedal(ui.rating)) << n << " actions: " << ui.rating;
    ui.StartStatsScreen();
    ui.Update();  // the statistics page judges the medal
    EXPECT_EQ(GetLevelDialogs()->medal, 2) << n << " actions";
  }
  EXPECT_FALSE(RatingEarnsMedal(99.9f));
  DestroyGameInterface();
  Ui().rating = 99.9f;
  // All three actions are done here, so only the rating can withhold the medal.
  SetTrapsCount(3);
  Ui().completedCount = 3;
  Ui().StartStatsScreen();
  Ui().Update();
  EXPECT_EQ(GetLevelDialogs()->medal, 0);
}

TEST_F(InterfaceTest, TheLevelEndsWhenEveryActionIsDoneUnlessScriptsSaidOtherwise) {
  // Static, so that the hooks' lambdas can reach them without a capture; being static they also
  // keep their values between rounds and are reset in each.
  static int behaviour = 2;
  static int wins = 0;
  GameInterfaceHooks hooks;
  hooks.heroBehaviourType = [] { return behaviour; };
  hooks.startHeroWin = [](float, float p[3]) {
    ++wins;
    p[0] = p[1] = p[2] = 0;
    return true;
  };
  SetGameInterfaceHooks(hooks);
  for (bool disabled : {true, false}) {
    DestroyGameInterface();
    HeroControlBlocked = 0;
    behaviour = 2;
    wins = 0;
    SetTrapsCount(1);
    GameInterface& ui = Ui();
    if (disabled) ui.DisableAutoEndLevel();
    ui.IncComplitedActions();
    for (int i = 0; i < 30; ++i) ui.Update();  // 3 s of steps
    if (disabled) {
      EXPECT_EQ(HeroControlBlocked.load(), 0);
      EXPECT_EQ(wins, 0);
      EXPECT_FALSE(GetLevelDialogs()->statsShown);
      continue;
    }
    EXPECT_EQ(HeroControlBlocked.load(), 1);
    // Exactly one start over thirty updates: the win must not be started again while the hero's
    // behaviour stays at 2.
    EXPECT_EQ(wins, 1);
    EXPECT_FALSE(GetLevelDialogs()->statsShown) << "the win animation still plays";
    const float clock = ui.levelTime;
    behaviour = 1;  // the hero stands again
    ui.Update();
    EXPECT_TRUE(GetLevelDialogs()->statsShown);
    EXPECT_FLOAT_EQ(ui.levelTime, clock) << "the clock stops once the level is won";
  }
  EXPECT_NE(Log().find("level complete: 1/1 actions, rating 100"), std::string::npos);
}

TEST_F(InterfaceTest, ItemsSelectionAndDeletion) {
  GameInterface& ui = Ui();
  // Image numbers run on across interfaces, so the test asks for the next one instead of assuming
  // 0. Asking does not use the number up: the first item gets it.
  const uint32_t first = NextHudItemImageNumber();
  ui.AddItem("key", 5);
  ui.AddItem("key", 5);
  ui.AddItem("lamp", 7);
  ASSERT_EQ(ui.items.size(), 3u);
  EXPECT_EQ(ui.items[0].imageName, "key_image_" + std::to_string(first));
  EXPECT_EQ(ui.items[1].imageName, "key_image_" + std::to_string(first + 1));
  EXPECT_EQ(ui.items[2].displayText, u"Lamp");
  EXPECT_EQ(ui.items[2].descriptionText, u"An oil lamp");
  EXPECT_TRUE(ui.IsItemSelected("")) << "nothing selected matches the empty name";
  ui.Update();
  // A click on the third slot selects the lamp, a second click clears it.
  const auto click = [&](float x, float y) {
    MouseState.posX = x, MouseState.posY = y;
    // The flag is cleared after one update, as a click still set in the next would toggle the
    // selection back. Slots start at 265 and are 60 apart, so 265 + 2 * 60 + 20 = 405 lies 20
    // inside the third.
    MouseState.b1Click = true;
    ui.Update();
    MouseState.b1Click = false;
  };
  click(265 + 2 * 60 + 20, 720);
  EXPECT_TRUE(ui.IsItemSelected("lamp"));
  ui.Update();  // the frame follows at the next layout
  EXPECT_EQ(siElementIsVisible("Hud_selection_item"), 1);
  click(265 + 2 * 60 + 20, 720);
  EXPECT_TRUE(ui.IsItemSelected(""));
  click(265 + 20, 720);
  EXPECT_TRUE(ui.IsItemSelected("key"));
  // Both keys match by name, so only the image name tells that the clicked one is selected.
  EXPECT_EQ(ui.selectedItem.imageName, ui.items[0].imageName);
  // Deleting a name removes its first item and the selection with it.
  const std::string firstImage = ui.items[0].imageName;
  ui.DeleteItem("key");
  ASSERT_EQ(ui.items.size(), 2u);
  EXPECT_EQ(ui.items[0].imageName, "key_image_" + std::to_string(first + 1));
  EXPECT_TRUE(ui.IsItemSelected(""));
  ui.DeleteItem("nothing");
  EXPECT_EQ(ui.items.size(), 2u);
  manager->Update(0.0f);  // the deletion queue
  EXPECT_EQ(manager->Lookup(firstImage, -1), nullptr) << "a deleted item's image stays behind";
}

TEST_F(InterfaceTest, TheItemBarScrollsWithinItsItems) {
  const struct {
    int items;
    float pushTo;
    float low, high;
  } cases[] = {
      {3, 9, 5, 5}, {3, -4, 0, 0}, {8, 3, 0, 0}, {10, 5, 0, 0}, {10, -7, -2, -2},
  };
  for (const auto& c : cases) {
    DestroyGameInterface();
    GameInterface& ui = Ui();
    for (int i = 0; i < c.items; ++i) ui.AddItem("key", 5);
    ui.itemScrollTarget = c.pushTo;
    float seen = ui.itemScrollTarget;
    for (int i = 0; i < 20; ++i) {
      ui.Update();
      // Checked after every update, so the very first one must already bring the target back into
      // range.
      seen = ui.itemScrollTarget;
      ASSERT_GE(seen, c.low) << c.items << " items";
      ASSERT_LE(seen, c.high) << c.items << " items";
    }
    EXPECT_FLOAT_EQ(ui.itemScroll, seen);
    // No item is drawn outside the eight slots between the arrows.
    for (const HudItem& item : ui.items) {
      float l, t, r, b;
      siElementGetPosition(item.imageName, l, t, r, b);
      if (siElementIsVisible(item.imageName)) {
        // Positions are fractions of the screen, here scaled to 1024. The first slot's left edge
        // is at 265 and the eighth's at 265 + 7 * 60 = 685, so the limits leave only a small
        // margin.
        EXPECT_GE(l * 1024, 264.0f);
        EXPECT_LE(r * 1024, 746.0f);
      }
    }
  }
}

TEST_F(InterfaceTest, TheSaveRecordComesBackWithRebuiltItemsAndTheSelection) {
  GameInterface& ui = Ui();
  ui.AddItem("key", 5);
  ui.AddItem("lamp", 7);
  ui.AddItem("rope", 9);
  ui.selectedItem = ui.items[1];
  ui.rage = 0.5f;
  ui.rating = 42.5f;
  ui.completedCount = 2;
  ui.pressedButton = "Hud_exit_button";
  // Less than one 0.1 s update remains of the press, so the first update after loading completes
  // it.
  ui.pressTimer = 0.05f;
  ui.levelTime = 33.0f;
  const std::string savedImage = ui.items[1].imageName;
  SetTrapsCount(7);
  std::stringstream file;
  ASSERT_TRUE(SaveGameInterfaceState(file));
  SetTrapsCount(3);
  const std::string bytes = file.str();
  // Each load gets its own stream because reading uses it up. With false the record is only
  // checked, so the count stays at 3 until the second load brings back the saved 7.
  std::istringstream check(bytes);
  EXPECT_TRUE(LoadGameInterfaceState(check, false));
  EXPECT_EQ(LevelTrapsCount, 3) << "a check changes nothing";
  std::istringstream in(bytes);
  ASSERT_TRUE(LoadGameInterfaceState(in, true));
  GameInterface& loaded = Ui();
  ASSERT_EQ(loaded.items.size(), 3u);
  EXPECT_EQ(loaded.items[0].name, "key");
  EXPECT_EQ(loaded.items[2].name, "rope");
  EXPECT_EQ(loaded.items[1].displayText, u"Lamp");
  EXPECT_TRUE(loaded.IsItemSelected("lamp"));
  // The selection must point to the rebuilt item's new image; keeping the saved name would leave
  // it on an image that no item has.
  EXPECT_EQ(loaded.selectedItem.imageName, loaded.items[1].imageName);
  EXPECT_NE(loaded.items[1].imageName, savedImage) << "rebuilt items get new images";
  EXPECT_FLOAT_EQ(loaded.rage, 0.5f);
  EXPECT_FLOAT_EQ(loaded.rating, 42.5f);
  EXPECT_EQ(loaded.completedCount, 2);
  EXPECT_EQ(LevelTrapsCount, 7);
  EXPECT_FLOAT_EQ(loaded.levelTime, 0.0f) << "the level clock is not saved";
  // The saved press of the exit button opens the level-complete dialog.
  loaded.Update();
  EXPECT_TRUE(GetLevelDialogs()->levelCompleteShown);
}

TEST_F(InterfaceTest, DamagedSaveRecordsLeaveAFreshInterface) {
  GameInterface& ui = Ui();
  ui.AddItem("key", 5);
  ui.AddItem("lamp", 7);
  ui.rating = 50.0f;
  std::stringstream file;
  ASSERT_TRUE(SaveGameInterfaceState(file));
  const std::string bytes = file.str();
  // Every cut, and a few flipped bytes, either loads or leaves the fresh,
  // empty interface with a log row.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // The loop stops short of the full length, so each cut, the empty one included, must be
    // refused, and the items and the rating of 50 set above must be gone.
    std::istringstream in(bytes.substr(0, cut));
    ASSERT_FALSE(LoadGameInterfaceState(in, true)) << "cut at " << cut;
    EXPECT_TRUE(Ui().items.empty());
    EXPECT_FLOAT_EQ(Ui().rating, 0.0f);
  }
  EXPECT_NE(Log().find("In-game interface state in the saved game (hero state file) is damaged"), std::string::npos);
  // An item count that is negative or beyond any level.
  const size_t countAt = bytes.find("Hud_enemy_icon") + std::string("Hud_enemy_icon").size() + 8 + 4;
  // The count is found by its distance from the enemy icon's name, so a change to the record's
  // layout there must move countAt too.
  for (int32_t count : {-1, 1 << 30}) {
    // A new copy for each count keeps the rest of the record intact, so the count alone causes the
    // refusal.
    std::string damaged = bytes;
    std::memcpy(&damaged[countAt], &count, 4);
    std::istringstream in(damaged);
    EXPECT_FALSE(LoadGameInterfaceState(in, true)) << count;
    EXPECT_TRUE(Ui().items.empty());
  }
}

}  // namespace
