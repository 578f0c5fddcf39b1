// The front-end menu on a widget manager of its own: the pages its buttons
// lead to, the settings its bars and check boxes write, players created,
// chosen and deleted through it, the level list and its carousel, the key
// binding and Escape on each page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LUA/SIListBox.h"
#include "LUA/ScriptInterface.h"
#include "LUA/SIStaticText.h"
#include "LUA/SISwitcher.h"
#include "LUA/SITextEdit.h"
#include "LUA/siButton.h"
#include "MenuTestGame.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/StringUtil.h"
#include "core/MainLoop.h"
#include "game/ActionKeys.h"
#include "platform/win32/window.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelTrigger.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "game/PlayerController.h"
#include "game/SpriteMenu.h"
#include "world/TriggerActions.h"
#include "render/FrameClock.h"

namespace fs = std::filesystem;

namespace {

// Fixture for tests that drive the menu on a profile folder on disk. A test first lays out player
// folders, the current player's file and the description files, then calls Make, because the menu
// takes its player and its lists from them while it is being made. After that it clicks buttons by
// role, sends events to the menu manager or calls its methods, and reads the outcome from the page
// id, the widgets, the global settings and the disk.
class Menu : public menutest::MenuGame {
 protected:
  void AddPlayer(const std::string& name) { fs::create_directories(ProfileRoot() + name); }
  // The folder comes first, since a current player without one counts as stale. A failed ASSERT
  // here leaves this helper but not the test that called it.
  void MakeCurrent(const std::string& name) {
    AddPlayer(name);
    ASSERT_TRUE(WriteCurrentPlayerFile(ProfileRoot(), name));
  }
  // Callers use the result unchecked, so this suits tests whose name edit has its description
  // file. The test that removes textEdit_name.xml does not call it.
  SITextEdit* Edit() {
    return static_cast<SITextEdit*>(manager->FindElementOfType("MenuTextEdit__editName", kSITextEdit));
  }
  // The texts of the player list's rows.
  std::vector<std::string> Rows() {
    std::vector<std::string> texts;
    auto* list = static_cast<SIListBox*>(manager->FindElementOfType("MenuList_player", kSIListBox));
    // Without the list the result is empty, so a comparison with expected names fails instead of
    // crashing.
    if (!list) return texts;
    // The list's rows hold element names, not texts, so each is looked up as a static text. A row
    // whose text element is not found is left out and shows up as a shorter result.
    for (const std::string& row : list->rows)
      if (auto* text = static_cast<SIStaticText*>(manager->FindElementOfType(row, kSIStaticText)))
        texts.push_back(WideToString(text->GetText()));
    return texts;
  }
};

}  // namespace

// No player folder is made before the menu, so it has to open on the create dialog instead of the
// main page.
TEST_F(Menu, WithoutPlayersTheCreateDialogComesFirstAndCannotBeCancelled) {
  MenuManager& m = Make();
  EXPECT_EQ(m.pageId, kPageProfiles);
  EXPECT_TRUE(Visible("text_create_profile"));
  EXPECT_TRUE(Visible("MenuTextEdit__editName"));
  auto* cancel = static_cast<SIButton*>(manager->FindElementOfType("NameButtonprofiles_create_cancel", kSIButton));
  ASSERT_NE(cancel, nullptr);
  // With no player to fall back on, the dialog must not be left by cancelling.
  EXPECT_FALSE(cancel->enabled);
  // The main page shows nothing while there is no player.
  m.ShowMainPage();
  EXPECT_EQ(m.pageId, kPageNone);
  EXPECT_FALSE(m.mainPageUp);
}

TEST_F(Menu, ButtonsLeadToTheirPages) {
  // With a current player the menu opens on the main page, which is where the cases start from.
  MakeCurrent("anna");
  struct Case {
    const char* from;  // the button that opens the page first ("" for the main page)
    const char* role;
    // The page expected after both clicks. For the dialog buttons reached through "profile" it is
    // the page already open, so those rows check that the button does not lead away from it.
    int32_t page;
  } const cases[] = {
      {"", "start_game", kPageStartGame},         {"", "settings", kPageSettings},
      {"", "profile", kPageProfiles},             {"start_game", "start_game_back", kPageMain},
      {"settings", "settings_back", kPageMain},   {"profile", "profiles_back", kPageMain},
      {"profile", "profiles_select_cancel", kPageProfiles},
      {"profile", "profiles_delete_cancel", kPageProfiles},
      {"profile", "player_exist_ok", kPageProfiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " then " + c.role);
    // A newly made menu for each case keeps the page reached by one case out of the next.
    MenuManager& m = Make();
    ASSERT_EQ(m.pageId, kPageMain);
    // An empty name skips the first click. For {"settings", "settings_back"} the settings page is
    // opened first and the second click must end on the main page.
    if (*c.from) Click(c.from);
    Click(c.role);
    EXPECT_EQ(m.pageId, c.page);
  }
  MenuManager& m = Make();
  Click("exit");
  // Leaving the program is a request in a global flag, and the page stays as it was.
  EXPECT_EQ(QuitRequested.load(), 1);
  EXPECT_EQ(m.pageId, kPageMain);
}

TEST_F(Menu, ARealClickOnNewGameShowsTheLevelPage) {
  MakeCurrent("anna");
  MenuManager& m = Make();
  // "start_game" is the first button: pixels 0..100, 0..50.
  Mouse(50, 25, false);
  // Frames with the button up come first, so that the press below is a change from up to down
  // under a resting cursor.
  for (int i = 0; i < 6; ++i) Frame(0.1f);
  Mouse(50, 25, true);
  Frame(0.1f);
  Mouse(50, 25, false);
  // The page is read only after six more frames, so the test does not fix the frame in which the
  // click takes effect.
  for (int i = 0; i < 6; ++i) Frame(0.1f);
  EXPECT_EQ(m.pageId, kPageStartGame);
}

TEST_F(Menu, PlayersAreCreatedChosenAndDeletedWithinTheProfileFolder) {
  MakeCurrent("anna");
  MenuManager& m = Make();
  Click("profile");
  Click("profiles_create");
  // The text is set directly in the edit, and the OK click then reads it as if it had been typed.
  Edit()->SetText(u"berta");
  Click("profiles_create_ok");
  // A new player has to appear in the manager, as a folder, in the current player's file and in
  // the list, and these four must agree.
  EXPECT_EQ(m.playerName, "berta");
  EXPECT_TRUE(fs::is_directory(ProfileRoot() + "berta"));
  EXPECT_EQ(ReadCurrentPlayerFile(ProfileRoot()), "berta");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"anna", "berta"}));

  // An existing name opens the "player exists" dialog and changes nothing.
  Click("profiles_create");
  Edit()->SetText(u"anna");
  Click("profiles_create_ok");
  EXPECT_TRUE(Visible("text_player_exist"));
  EXPECT_EQ(m.playerName, "berta");

  // Names that would leave the profile folder are refused, typed or entered.
  for (const char16_t* bad : {u"..", u"../x", u"/tmp", u"a/b", u"x\n"}) {
    // Each bad name goes in by both routes, the OK button and the event the edit sends when input
    // ends, because either one could create a player.
    Edit()->SetText(bad);
    Click("profiles_create_ok");
    m.HandleEvent(Edit(), kSIEventInputEnded);
    EXPECT_EQ(m.playerName, "berta");
  }
  // The rows are compared once more to show that no refused name has become a player.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"anna", "berta"}));
  EXPECT_TRUE(fs::exists(ProfileRoot()));

  // Deleting the selected player (berta) makes the row in its place current.
  ASSERT_EQ(listBoxSelectItem("MenuList_player", "berta"), 1);
  // The first button opens the question and the second one deletes. Berta was the last of two
  // rows, so anna is the row left to become current.
  Click("profiles_delete");
  Click("profiles_delete_ok");
  EXPECT_FALSE(fs::exists(ProfileRoot() + "berta"));
  EXPECT_EQ(m.playerName, "anna");
  // Deleting the last player leaves the create dialog up.
  Click("profiles_delete");
  Click("profiles_delete_ok");
  EXPECT_TRUE(ProfileNames.empty());
  EXPECT_TRUE(Visible("text_create_profile"));
  // Deleting the last player must take away that player's folder but not the root, which the next
  // player created needs.
  EXPECT_TRUE(fs::is_directory(ProfileRoot()));
}

TEST_F(Menu, ProfileListIsSortedAndAStaleCurrentPlayerWithTenProfilesChangesNothing) {
  for (const char* name : {"Beta", "alpha", "Zeta"}) AddPlayer(name);
  Make();
  // The order is by character code, not alphabetical: 'B' is 66, 'Z' is 90 and 'a' is 97, so
  // "alpha" comes last.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Beta", "Zeta", "alpha"}));

  // Together with the three above this makes thirteen folders, and none of them is the "gone" that
  // the current player's file names.
  for (int i = 0; i < 10; ++i) AddPlayer("p" + std::to_string(i));
  ASSERT_TRUE(WriteCurrentPlayerFile(ProfileRoot(), "gone"));
  MenuManager& m = Make();  // would recurse without end
  EXPECT_TRUE(m.playerName.empty());
  // A stale name must not be turned into a new player folder either.
  EXPECT_FALSE(fs::exists(ProfileRoot() + "gone"));
  // A player of a name that reads from "curUser.info" with its line end.
  ASSERT_TRUE(testfiles::WriteFile(ProfileRoot() + "curUser.info", "Beta\r\n"));
  EXPECT_EQ(Make().playerName, "Beta");
}

TEST_F(Menu, SettingsControlsWriteTheSettings) {
  MakeCurrent("anna");
  MenuManager& m = Make();
  // Puts the bar at a value and sends the event of the mouse letting it go, which is when the
  // setting is checked. A failed ASSERT ends this lambda only, not the test.
  auto bar = [&](const char* role, float value) {
    auto* b = static_cast<SIBar*>(manager->FindElementOfType(std::string("MenuBar_") + role, kSIBar));
    ASSERT_NE(b, nullptr);
    b->SetValue(value);
    m.HandleEvent(b, kSIEventBarReleased);
  };
  // Bars run from 0 to 1 and volumes are kept in percent, so 0.75 becomes 75 and 0.3 becomes 30.
  bar("sound_effects", 0.75f);
  EXPECT_EQ(SoundVolume, 75);
  bar("sound_music", 0.3f);
  EXPECT_EQ(MusicVolume, 30);
  bar("mouse_speed", 0.5f);
  // The middle of the speed bar stands for 1.0.
  EXPECT_FLOAT_EQ(MouseSpeed, 1.0f);
  // The bar's left end stays a speed the settings file keeps.
  bar("mouse_speed", 0.0f);
  EXPECT_GT(MouseSpeed, 0.5f);

  struct Case {
    const char* role;
    bool ticked;
    int32_t* setting;
    // Two of the settings are stored the other way round from their box: ticking "Plaincamera"
    // writes 0 to PlainCameraOff, and ticking "sound_mute" writes 0 to SoundNotMuted. Inking and
    // Mirrors follow their box.
    int32_t expected;
  } const cases[] = {
      {"Plaincamera", true, &PlainCameraOff, 0}, {"Plaincamera", false, &PlainCameraOff, 1},
      {"sound_mute", false, &SoundNotMuted, 1},  {"sound_mute", true, &SoundNotMuted, 0},
      {"Inking", true, &Inking, 1},              {"Mirror", false, &Mirrors, 0},
  };
  for (const Case& c : cases) {
    auto* box = static_cast<SICheck*>(manager->FindElementOfType(std::string("MenuCheck_") + c.role, kSICheck));
    ASSERT_NE(box, nullptr) << c.role;
    box->SetChecked(c.ticked);
    // Reset before each event, so that a change of quality seen below comes from this box alone.
    // Ticking Inking is the one case that has to move it, to 5.
    GraphicsQuality = 0;
    m.HandleEvent(box, kSIEventChecked);
    EXPECT_EQ(*c.setting, c.expected) << c.role << " " << c.ticked;
    EXPECT_EQ(GraphicsQuality, c.ticked && std::string(c.role) == "Inking" ? 5 : 0) << c.role;
  }
  // A rebuilt menu shows what was set.
  m.Build();
  // The bar is looked up after the rebuild, so its value comes from SoundVolume and not from the
  // position set earlier.
  auto* effects = static_cast<SIBar*>(manager->FindElementOfType("MenuBar_sound_effects", kSIBar));
  ASSERT_NE(effects, nullptr);
  EXPECT_NEAR(effects->GetValue(), 0.75f, 0.001f);
}

TEST_F(Menu, LevelListNamesItsElementsAndReadsItsNumbers) {
  MakeCurrent("anna");
  // The entries have different tag names, which shows that the list goes by the attributes. Two of
  // them share the file name x.txt in different folders.
  ASSERT_TRUE(game.Write("scripts/levels.xml",
                         "<r><a level=\"levels/x.txt\" upText=\"12abc\"/><b level=\"levels/y.txt\" downText=\"q\"/>"
                         "<c level=\"levels/sub/x.txt\"/></r>"));
  MenuManager& m = Make();
  ASSERT_EQ(m.levels.size(), 3u);
  // Letters after the digits, as in "12abc", do not keep the text from being found. A missing
  // attribute gives an empty text, and "q", which has no digits, gives entry 0.
  EXPECT_EQ(m.levels[0].upText, u"Up text");
  EXPECT_TRUE(m.levels[0].downText.empty());
  EXPECT_EQ(m.levels[1].downTextEntry, 0);
  for (int i = 0; i < 3; ++i) {
    // Elements are named by the index in the list, so the first level's icon is "level_0_icon".
    // Code that finds widgets by name depends on this pattern.
    const std::string prefix = "level_" + std::to_string(i) + "_";
    EXPECT_EQ(m.levels[i].iconElement, prefix + "icon");
    EXPECT_EQ(m.levels[i].goldCupElement, prefix + "gold_cup");
    EXPECT_NE(manager->FindElement(prefix + "text_back"), nullptr);
  }
  // Building the page a second time must not pile up elements, so the count before and after has
  // to match.
  const size_t elements = manager->Elements().size();
  m.BuildLevelPage();
  EXPECT_EQ(manager->Elements().size(), elements);
  // A level that is not in the list is not found (no "next level" after it).
  EXPECT_EQ(m.FindLevelIndex("y.txt"), 1);
  // The lookup takes the path below "levels/". The folder counts, so this finds entry 2 and not
  // entry 0, which has the same file name.
  EXPECT_EQ(m.FindLevelIndex("sub/x.txt"), 2);
  EXPECT_EQ(m.FindLevelIndex("none.txt"), -1);
}

TEST_F(Menu, MissingOrDamagedLevelListGivesAnEmptyLevelPage) {
  MakeCurrent("anna");
  // An empty file, a tag cut off in the middle and bytes that are not XML must all end in an empty
  // list.
  for (const char* text : {"", "<levels><l level=", "\xff\xfe<"}) {
    ASSERT_TRUE(game.Write("scripts/levels.xml", text));
    MenuManager& m = Make();
    EXPECT_TRUE(m.levels.empty());
    Click("start_game");
    EXPECT_EQ(m.pageId, kPageStartGame);
    // Updating the page, stepping on and starting have to cope with an empty list, where -1 stands
    // for no level chosen.
    m.Update(0.1f);
    Click("start_game_next");
    Click("start_game_start");
    EXPECT_EQ(m.selectedLevel, -1);
  }
  // The last case is no file at all. The relative path works because the working directory is the
  // test game's folder.
  std::filesystem::remove("scripts/levels.xml");
  EXPECT_TRUE(Make().levels.empty());
}

TEST_F(Menu, LevelsOpenAsThePlayerPassesThemAndTheCarouselWraps) {
  MakeCurrent("anna");
  MenuManager& m = Make();
  ASSERT_EQ(m.levels.size(), 3u);
  EXPECT_EQ(m.selectedLevel, 0);
  EXPECT_TRUE(m.IsLevelAvailable(0));
  // Only the first level is open to a new player. A later one opens when the level before it has
  // been passed.
  EXPECT_FALSE(m.IsLevelAvailable(1));
  // Entry 2 sits left of the chosen entry 0, entry 1 two places left.
  float r[4];
  // With entry 0 chosen the carousel wraps, so entry 2 counts as the one before it. Positions are
  // fractions of a screen 1024 wide.
  m.ComputeLevelEntryRect(2, r);
  EXPECT_FLOAT_EQ(r[0], 113.0f / 1024.0f);
  m.ComputeLevelEntryRect(1, r);
  // The result is negative, -270 / 1024, so the entry starts beyond the left edge of the screen.
  EXPECT_FLOAT_EQ(r[0], (86.0f - 356.0f) / 1024.0f);
  // Stepping back from entry 0 reaches the last entry, 2, and stepping on from there returns to 0.
  m.PrevLevel();
  EXPECT_EQ(m.selectedLevel, 2);
  m.NextLevel();
  EXPECT_EQ(m.selectedLevel, 0);

  // The first two values are the time in seconds and the rating, the last is the award. Saving
  // marks the level passed, opens level 1 and moves the choice to it, while level 2 stays closed
  // because level 1 has not been passed.
  m.SaveLevelResult("levels/l0.txt", LevelResult{75, 80, 4, 4, 2});
  EXPECT_TRUE(m.levels[0].passed);
  EXPECT_EQ(m.selectedLevel, 1);
  EXPECT_TRUE(m.IsLevelAvailable(1));
  EXPECT_FALSE(m.IsLevelAvailable(2));
  // The page shows 1:15 and the cup; entries 0 and 1 show no rating.
  Click("start_game");
  m.Update(0.1f);
  auto* time = static_cast<SIStaticText*>(manager->FindElementOfType("level_0_time", kSIStaticText));
  ASSERT_NE(time, nullptr);
  // 75 seconds are shown as one minute and fifteen.
  EXPECT_EQ(time->GetText(), u"1:15");
  EXPECT_TRUE(Visible("level_0_gold_cup"));
  EXPECT_FALSE(Visible("level_0_rating"));
  EXPECT_FALSE(Visible("level_2_time"));
  // A closed level can be chosen but not started.
  m.SelectLevel(2);
  Click("start_game_start");
  // Neither the page nor the menu state has moved, so no level was started.
  EXPECT_EQ(m.pageId, kPageStartGame);
  EXPECT_EQ(MenuState.load(), 1);
}

TEST_F(Menu, KeyBindingTakesTheKeyFromAnotherAction) {
  MakeCurrent("anna");
  MenuManager& m = Make();
  const int forward = ActionNameToSlot("forward"), jump = ActionNameToSlot("jump");
  ASSERT_NE(forward, kNoActionSlot);
  ASSERT_NE(jump, kNoActionSlot);
  // The key table is global and shared with other tests, so both entries are put back at the end.
  // The ASSERTs stand before the first change, where leaving early does no harm.
  const uint8_t kept[2] = {ActionKeyTable[forward], ActionKeyTable[jump]};
  const uint8_t forwardKey = 17;
  ActionKeyTable[forward] = forwardKey;
  ActionKeyTable[jump] = 57;
  // Capturing takes two steps: this names the slot that waits, and CaptureKey then delivers a key
  // or 0 for none.
  m.BeginKeyCapture(jump);
  m.CaptureKey(0);  // nothing pressed yet: still waiting
  EXPECT_EQ(m.bindingSlot, jump);
  m.CaptureKey(forwardKey);
  EXPECT_EQ(ActionKeyTable[jump], forwardKey);
  // A key serves one action at a time. Giving 17 to jump therefore clears forward to 0, which
  // means unbound.
  EXPECT_EQ(ActionKeyTable[forward], 0);
  // 128 is the value of the slot while no binding is waiting for a key.
  EXPECT_EQ(m.bindingSlot, 128);
  // The same key again keeps it.
  m.BeginKeyCapture(jump);
  m.CaptureKey(forwardKey);
  // When a slot's old key is cleared elsewhere, the slot being bound must be spared, or pressing
  // its own key again would unbind it.
  EXPECT_EQ(ActionKeyTable[jump], forwardKey);
  ActionKeyTable[forward] = kept[0];
  ActionKeyTable[jump] = kept[1];
}

// Escape through the window procedure, per page of the menu.
TEST_F(Menu, EscapeClosesOnlyTheMainPageOfARunningLevelAndLeavesTheCredits) {
  MakeCurrent("anna");
  struct Case {
    const char* name;
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    void (*open)(MenuManager&);
    bool levelRunning;
    int32_t menuState;
    int32_t page;
  } const cases[] = {
      {"main page, level running", [](MenuManager& m) { m.ShowMainPage(); }, true, 0, kPageNone},
      {"main page, no level", [](MenuManager& m) { m.ShowMainPage(); }, false, 1, kPageMain},
      {"settings page", [](MenuManager& m) { m.ShowSettingsPage(); }, true, 1, kPageSettings},
      {"profile page", [](MenuManager& m) { m.ShowProfilesPage(); }, true, 1, kPageProfiles},
      {"credits", [](MenuManager& m) { m.ShowCreditsPage(); }, true, 1, kPageMain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyMenuManager();
    // The window procedure is not handed a manager, so the test opens the page on the shared one,
    // made anew for each case.
    MenuManager* m = GetMenuManager();
    c.open(*m);
    // Set after the page is opened, so that whatever opening it did to the state does not count.
    MenuState = 1;
    TriggersEnabled = c.levelRunning ? 1 : 0;
    WindowProc(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    // Escape resumes play, state 0 with no page, only from the main page with a level running.
    // From the credits it goes back to the main page, and in the other cases nothing changes.
    EXPECT_EQ(MenuState.load(), c.menuState);
    EXPECT_EQ(m->pageId, c.page);
  }
  // Both are global and would carry over into the next test.
  TriggersEnabled = 0;
  DestroyMenuManager();
}

TEST_F(Menu, MissingOrDamagedDescriptionFilesLeaveTheOtherControlsWorking) {
  MakeCurrent("anna");
  // The four files are damaged in different ways: two are missing, one breaks off inside an
  // attribute and one is empty.
  std::filesystem::remove("scripts/interface/button_settings.xml");
  ASSERT_TRUE(game.Write("scripts/interface/button_profile.xml", "<b texture_name=\"sheet.dds\" position=\"0 0"));
  ASSERT_TRUE(game.Write("scripts/interface/bar_sound_music.xml", ""));
  std::filesystem::remove("scripts/interface/textEdit_name.xml");
  MenuManager& m = Make();
  EXPECT_EQ(m.pageId, kPageMain);
  Click("start_game");
  EXPECT_EQ(m.pageId, kPageStartGame);
  Click("start_game_back");
  // These pages are opened by method, because the buttons that lead to them are the ones whose
  // description files were spoiled.
  m.ShowSettingsPage();
  m.ShowProfilesPage();
  // Without the name edit the create dialog's OK makes the default player.
  Click("profiles_create");
  Click("profiles_create_ok");
  EXPECT_EQ(m.playerName, "Player");
}

TEST_F(Menu, TheMainPageOffersSavingOnlyWhileALevelRuns) {
  MakeCurrent("anna");
  const struct {
    int32_t levelLoaded;
    uint8_t resumeBlocked;
    // Saving is offered when a level is loaded and resuming is not blocked. The third case has a
    // level but is blocked, so the button must stay hidden.
    bool saveShown;
  } cases[] = {{0, 0, false}, {1, 0, true}, {1, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level loaded " << c.levelLoaded << ", saving forbidden " << int(c.resumeBlocked));
    MenuManager& m = Make();
    // Making the menu chose its player, which forgets any loaded level.
    LevelLoaded = c.levelLoaded;
    ResumeBlocked = c.resumeBlocked;
    // Making the menu showed the main page before the two flags were set, so it is shown again to
    // pick them up.
    m.ShowMainPage();
    ASSERT_EQ(m.pageId, kPageMain);
    EXPECT_TRUE(Visible("NameButtonload_game"));
    EXPECT_EQ(Visible("NameButtonsave_game"), c.saveShown);
    MenuState = 1;
    Click(c.saveShown ? "save_game" : "load_game");
    EXPECT_EQ(m.pageId, c.saveShown ? kPageSaveGame : kPageLoadGame);
    // The save page runs in state 2 and the load page in state 3.
    EXPECT_EQ(MenuState.load(), c.saveShown ? 2 : 3);
    EXPECT_FALSE(Visible("NameButtonstart_game")) << "the menu's own page is hidden under the slots";
  }
  LevelLoaded = 0;
  ResumeBlocked = 0;
  MenuState = 1;
}

TEST_F(Menu, ANewGameStartsFromAFreshGameState) {
  // Every value checked below is first moved away from its starting value, so that one the new
  // game forgets to reset is caught.
  SetGlobalFlag(5, 3);
  SetLocalFlag(7, 4);
  HeroControlBlocked = 1;
  CameraViewShown = 1;
  GameClock.year = 2005;
  GameClock.hour = 23;
  GameClock.minute = 59;
  SceneClock = 500.0;
  // The level to be started is also the current one, the case in which a load could be skipped as
  // already done.
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "l0.txt");
  MenuState = 7;
  StartNewGame("l0.txt");
  EXPECT_EQ(GetGlobalFlag(5), 0);
  EXPECT_EQ(GetLocalFlag(7), 0);
  EXPECT_EQ(HeroControlBlocked.load(), 0);
  EXPECT_EQ(CameraViewShown, 0);
  EXPECT_EQ(GameClock.year, 2002.0f);
  EXPECT_EQ(GameClock.month, 9.0f);
  EXPECT_EQ(GameClock.day, 29.0f);
  EXPECT_EQ(GameClock.hour, 10.0f);
  EXPECT_EQ(GameClock.minute, 0.0f);
  EXPECT_EQ(SceneClock.load(), 0.0);
  EXPECT_EQ(MenuState.load(), 0);
  EXPECT_EQ(CurrentLevelName[0], 0) << "the same level is loaded afresh";
  // Starting a game only leaves a request here, the level's name and the pending flag; the level
  // itself is not loaded in this test.
  EXPECT_EQ(std::string(LevelLoadControl.levelName), "l0.txt");
  EXPECT_EQ(LevelStartPending.load(), 1);
  // The request is withdrawn, so that no later test finds a level waiting to be loaded.
  LevelStartPending = 0;
  LevelLoadControl.levelName[0] = 0;
  MenuState = 1;
}
