// The menu object's build: the first start without players, rebuilds, the
// controls' render queues, fonts and initial values, the pages and their
// flags, the settings written at every page change, and the end comics.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "MenuFixture.h"
#include "device/Font.h"
#include "game/Interface.h"
#include "sound/SoundStreams.h"

namespace {

using menutest::MenuTest;

TEST_F(MenuTest, FirstStartWithoutPlayersOpensTheCreateDialogOverTheProfilePage) {
  MenuManager* menu = Menu();
  EXPECT_TRUE(MenuManagerExists());
  EXPECT_EQ(menu->pageId, kMenuPageProfiles);
  EXPECT_TRUE(menu->playerName.empty());
  EXPECT_TRUE(menu->profileFolder.empty());
  EXPECT_FALSE(menu->mainPageUp);
  EXPECT_FALSE(Visible("MainMenuBack"));
  EXPECT_FALSE(Visible("NameButtonstart_game"));
  EXPECT_TRUE(Visible("ProfilesBack"));
  EXPECT_TRUE(Visible("DialogBack"));
  EXPECT_TRUE(Visible("MenuTextEdit__editName"));
  ASSERT_NE(Button("profiles_create_ok"), nullptr);
  EXPECT_TRUE(Visible("NameButtonprofiles_create_ok"));
  EXPECT_TRUE(Button("profiles_create_ok")->enabled);
  // The first player cannot be skipped; the page below refuses input.
  EXPECT_FALSE(Button("profiles_create_cancel")->enabled);
  EXPECT_FALSE(Button("profiles_back")->acceptsInput);
  EXPECT_TRUE(Button("profiles_create_ok")->acceptsInput);
  ASSERT_NE(Text("MenuTextEdit__editName"), nullptr);
  EXPECT_EQ(Text("MenuTextEdit__editName")->GetText(), u"Player");
  EXPECT_EQ(Element("MenuTextEdit__editName")->renderQueue, 16);
  EXPECT_EQ(Element("MenuTextEdit__editName_background")->renderQueue, 15);
  ASSERT_NE(menu->comics, nullptr);
  EXPECT_EQ(menu->comics->fileName, "scripts/comics/comics_1.xml");
  // With a player the create dialog may be left.
  ProfileNames.insert(u"Ann");
  menu->ShowCreateProfileDialog();
  EXPECT_TRUE(Button("profiles_create_cancel")->enabled);
}

TEST_F(MenuTest, RebuildsWithAPlayerKeepOneElementPerRole) {
  MenuManager* menu = MenuWithPlayer();
  // The first return to the menu adds the player's row to the player list.
  menu->Build();
  GivePlayer(menu);
  std::set<std::string> first;
  for (const auto& e : manager->Elements()) first.insert(e.first);
  for (int i = 0; i < 2; ++i) {
    menu->Build();
    GivePlayer(menu);
    menu->ShowMainPage();
  }
  std::set<std::string> after;
  for (const auto& e : manager->Elements()) after.insert(e.first);
  for (const std::string& name : after) EXPECT_TRUE(first.count(name)) << "new: " << name;
  for (const std::string& name : first) EXPECT_TRUE(after.count(name)) << "gone: " << name;
  EXPECT_EQ(menu->buttonNames.size(), std::size(menutest::kAllButtonRoles));
  EXPECT_EQ(menu->barNames.size(), 3u);
  EXPECT_EQ(menu->checkNames.size(), 6u);
  EXPECT_EQ(menu->buttonCount, 20);
  for (const char* role : menutest::kAllButtonRoles) {
    ASSERT_NE(Button(role), nullptr) << role;
    EXPECT_EQ(Button(role)->eventCallback, &MenuManager::OnElementEvent) << role;
  }
  for (const char* action : {"forward", "backward", "left", "right", "jump", "use"})
    EXPECT_NE(Text(std::string("NameButton") + action + "_text"), nullptr) << action;
  for (const char* bar : {"MenuBar_sound_effects", "MenuBar_sound_music", "MenuBar_mouse_speed"})
    EXPECT_NE(Element(bar), nullptr) << bar;
  // Each check box with its caption child (and its mark's parts).
  EXPECT_NE(Element("MenuCheck_fur_text"), nullptr);
  auto* list = static_cast<SIListBox*>(Element("MenuList_player"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->rows.size(), 1u);
  auto* slots = static_cast<SIListBox*>(Element("MenuList_slots"));
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(slots->rows.size(), 12u);
  EXPECT_NE(menu->comics, nullptr);
  EXPECT_EQ(menu->pageId, kMenuPageMain);
}

TEST_F(MenuTest, ARebuildWithoutAPlayerMakesNothingTwice) {
  MenuManager* menu = Menu();
  const size_t elements = manager->Elements().size();
  menu->Build();
  EXPECT_EQ(manager->Elements().size(), elements);
  // The role lists hold the roles again, the buttons exist once.
  EXPECT_EQ(menu->buttonNames.size(), 2 * std::size(menutest::kAllButtonRoles));
  EXPECT_EQ(menu->buttonCount, 20);
}

TEST_F(MenuTest, ControlsTakeTheQueuesAndFontsOfTheirPage) {
  Menu();
  const struct {
    const char* role;
    int button, caption;
  } cases[] = {{"profiles_create_ok", 16, 17}, {"player_exist_ok", 16, 17}, {"profiles_select_cancel", 16, 17},
               {"profiles_back", 11, 12},      {"profiles_delete", 11, 12}, {"start_game", 14, 15},
               {"settings_back", 14, 15},      {"saves_load", 14, 15}};
  for (const auto& c : cases) {
    ASSERT_NE(Button(c.role), nullptr) << c.role;
    EXPECT_EQ(Button(c.role)->renderQueue, c.button) << c.role;
    ASSERT_NE(Text(std::string("MenuText") + c.role), nullptr) << c.role;
    EXPECT_EQ(Text(std::string("MenuText") + c.role)->renderQueue, c.caption) << c.role;
  }
  const int big = GetFont("font.ttf", 30, false, false, true);
  for (const char* role : {"start_game", "profile", "settings", "exit"})
    EXPECT_EQ(Text(std::string("MenuText") + role)->fontNumber, big) << role;
  EXPECT_NE(Text("MenuTextsettings_back")->fontNumber, big);
  // Captions: centred on the button, their text from the button's file.
  SIStaticText* caption = Text("MenuTextsettings");
  const SIRect b = Button("settings")->rect;
  EXPECT_TRUE(caption->centered);
  EXPECT_NEAR(caption->rect.x1, (b.x1 + b.x2) * 0.5f, 1e-5f);
  EXPECT_EQ(caption->GetText(), u"Caption 2");
  // A bar's label sits above the bar.
  SIStaticText* label = Text("MenuTextsound_music");
  ASSERT_NE(label, nullptr);
  const SIRect r = Element("MenuBar_sound_music")->rect;
  EXPECT_NEAR(label->rect.y2, r.y1, 1e-5f);
  EXPECT_EQ(label->GetText(), u"Bar 1");
  EXPECT_EQ(Element("MenuBar_sound_music")->renderQueue, 15);
  EXPECT_EQ(Element("MenuCheck_fur")->renderQueue, 15);
}

TEST_F(MenuTest, BarsAndCheckBoxesStartFromTheSettings) {
  SoundVolume = 75;
  MusicVolume = 20;
  MouseSpeed = 1.0f;
  SoundNotMuted = 0;
  Mirrors = 1;
  Inking = 0;
  Fur = 1;
  CameraAutoTracking = 0;
  PlainCameraOff = 0;
  Menu();
  const struct {
    const char* bar;
    float value;
  } bars[] = {{"sound_effects", 0.75f}, {"sound_music", 0.2f}, {"mouse_speed", 0.5f}};
  for (const auto& c : bars) {
    auto* bar = static_cast<SIBar*>(Element(std::string("MenuBar_") + c.bar));
    ASSERT_NE(bar, nullptr) << c.bar;
    EXPECT_NEAR(bar->GetValue(), c.value, 1e-4f) << c.bar;
  }
  const struct {
    const char* box;
    bool ticked;
  } boxes[] = {{"sound_mute", true}, {"Mirror", true},        {"Inking", false},
               {"fur", true},        {"cameraAutoTracking", false}, {"Plaincamera", true}};
  for (const auto& c : boxes) {
    auto* box = static_cast<SICheck*>(Element(std::string("MenuCheck_") + c.box));
    ASSERT_NE(box, nullptr) << c.box;
    EXPECT_EQ(box->IsChecked(), c.ticked) << c.box;
  }
  SoundNotMuted = 1;
  Mirrors = 0;
  Fur = 0;
}

TEST_F(MenuTest, PagesShowTheirOwnElementsAndSetTheirFlags) {
  MenuManager* menu = MenuWithPlayer();
  menu->ShowMainPage();
  EXPECT_EQ(menu->pageId, kMenuPageMain);
  EXPECT_TRUE(menu->mainPageUp);
  EXPECT_TRUE(menu->menuActive);
  EXPECT_TRUE(Visible("MainMenuBack"));
  for (const char* role : {"start_game", "profile", "settings", "exit", "save_load"}) {
    EXPECT_TRUE(Visible(std::string("NameButton") + role)) << role;
    EXPECT_TRUE(Visible(std::string("MenuText") + role)) << role;
  }
  EXPECT_EQ(Text("MenuTextprofile")->GetText(), u"Ann");
  EXPECT_FALSE(Visible("ProfilesBack"));

  menu->ShowSettingsPage();
  EXPECT_EQ(menu->pageId, kMenuPageSettings);
  EXPECT_FALSE(menu->mainPageUp);
  EXPECT_FALSE(Visible("MainMenuBack"));
  EXPECT_FALSE(Visible("NameButtonstart_game"));
  for (const char* name : {"SettingsBack", "NameButtonsettings_back", "MenuBar_mouse_speed", "MenuTextmouse_speed",
                           "MenuCheck_fur", "NameButtonjump", "NameButtonuse"})
    EXPECT_TRUE(Visible(name)) << name;
  EXPECT_FALSE(Visible("text_click_key"));
  EXPECT_FALSE(Visible("MenuText_need_restart"));

  menu->ShowStartGamePage();
  EXPECT_EQ(menu->pageId, kMenuPageStartGame);
  EXPECT_TRUE(Visible("StartGameBack"));
  EXPECT_TRUE(Visible("NameButtonstart_game_start"));
  EXPECT_FALSE(Visible("MenuBar_mouse_speed"));

  menu->ShowProfilesPage();
  EXPECT_EQ(menu->pageId, kMenuPageProfiles);
  EXPECT_TRUE(Visible("MenuList_player"));
  EXPECT_TRUE(Visible("NameButtonprofiles_select"));

  // The credits run over the main page, whose buttons take no input then.
  menu->ShowCreditsPage();
  EXPECT_EQ(menu->pageId, kMenuPageCredits);
  EXPECT_TRUE(menu->creditsRunning);
  EXPECT_TRUE(Visible("NameButtonstart_game"));
  EXPECT_FALSE(Button("start_game")->acceptsInput);
  EXPECT_STREQ(MenuMusicName, "sounds//Tracks//final_titres.ogg");
  menu->ShowMainPage();
  EXPECT_FALSE(menu->creditsRunning);
  EXPECT_TRUE(Button("start_game")->acceptsInput);
  // Leaving them brings the menu music back (their track would play on).
  EXPECT_STREQ(MenuMusicName, "music//menu.ogg");

  // Closing the menu: play again, nothing of the menu shown.
  MenuState = 1;
  FireKeyBlocked = false;
  menu->Close(false);
  EXPECT_FALSE(menu->menuActive);
  EXPECT_FALSE(menu->mainPageUp);
  EXPECT_EQ(MenuState.load(), 0);
  EXPECT_TRUE(FireKeyBlocked);
  EXPECT_FALSE(Visible("MainMenuBack"));
  EXPECT_EQ(menu->pageId, kMenuPageNone);
  FireKeyBlocked = false;
}

TEST_F(MenuTest, WithoutPlayersTheMainPageStaysEmptyAndInactive) {
  MenuManager* menu = Menu();
  menu->menuActive = false;
  menu->ShowMainPage();
  EXPECT_FALSE(menu->menuActive);
  EXPECT_FALSE(menu->mainPageUp);
  EXPECT_FALSE(Visible("MainMenuBack"));
  EXPECT_EQ(menu->pageId, kMenuPageNone);
}

TEST_F(MenuTest, EveryPageChangeWritesTheSettings) {
  MenuManager* menu = MenuWithPlayer();
  ASSERT_FALSE(ConfigPath().empty());
  const struct {
    const char* what;
    void (MenuManager::*show)();
    int32_t page;
  } pages[] = {{"main", &MenuManager::ShowMainPage, kMenuPageMain},
               {"settings", &MenuManager::ShowSettingsPage, kMenuPageSettings},
               {"start game", &MenuManager::ShowStartGamePage, kMenuPageStartGame},
               {"profiles", &MenuManager::ShowProfilesPage, kMenuPageProfiles},
               {"saves", &MenuManager::ShowSavesPage, kMenuPageSaves},
               {"credits", &MenuManager::ShowCreditsPage, kMenuPageCredits}};
  for (const auto& p : pages) {
    std::error_code ec;
    std::filesystem::remove(ConfigPath(), ec);
    (menu->*p.show)();
    EXPECT_EQ(menu->pageId, p.page) << p.what;
    EXPECT_TRUE(std::filesystem::exists(ConfigPath())) << p.what;
  }
}

TEST_F(MenuTest, TheEndComicsShowOverTheMainPage) {
  MenuWithPlayer();
  StartEndComics();
  MenuManager* menu = GetMenuManager();
  EXPECT_EQ(MenuState.load(), 1);
  EXPECT_EQ(menu->pageId, kMenuPageEndComics);
  ASSERT_NE(menu->comics, nullptr);
  EXPECT_EQ(menu->comics->fileName, "scripts/comics/comics_end_1.xml");
  EXPECT_FALSE(Visible("MainMenuBack"));
}

TEST_F(MenuTest, TheMenuFrameShowsTheMainPageOfAMenuThatIsNotActive) {
  MenuManager* menu = MenuWithPlayer();
  menu->menuActive = false;
  MenuState = 1;
  MenuStateMachine();
  EXPECT_TRUE(menu->menuActive);
  EXPECT_EQ(menu->pageId, kMenuPageMain);
  // In play the frame leaves the menu alone.
  menu->ShowSettingsPage();
  menu->menuActive = false;
  MenuState = 0;
  MenuStateMachine();
  EXPECT_EQ(menu->pageId, kMenuPageSettings);
}

}  // namespace

namespace {

// The create dialog puts the name edit into typing; closing the menu (the
// command line's level, a load) hides it, and the keyboard must come free
// for the next edit, which a hidden edit cannot do itself.
TEST_F(MenuTest, ClosingTheMenuEndsTheNameEditsTyping) {
  MenuManager* menu = Menu();
  ASSERT_EQ(menu->pageId, kMenuPageProfiles);
  auto* edit = static_cast<SITextEdit*>(Element("MenuTextEdit__editName"));
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->editing);
  EXPECT_NE(TextEditFocus, 0);
  menu->Close(true);
  EXPECT_FALSE(edit->editing);
  EXPECT_EQ(TextEditFocus, 0);
}

}  // namespace

namespace {

// Player names are kept in the engine's 8-bit code page (their folder
// names); the profile button and the player list show them widened from
// that code page, so a name outside ASCII reads back as it was typed.
TEST_F(MenuTest, APlayerNameOutsideAsciiShowsOnTheProfileButtonAndInTheList) {
  MenuManager* menu = Menu();
  const std::u16string name = u"\u0410\u043D\u044F";  // three Cyrillic letters
  menu->SetCurrentPlayer(name);
  ASSERT_FALSE(menu->playerName.empty());
  menu->ShowMainPage();
  ASSERT_NE(Text("MenuTextprofile"), nullptr);
  EXPECT_EQ(Text("MenuTextprofile")->GetText(), name);
  menu->ShowProfilesPage();
  auto* list = static_cast<SIListBox*>(Element("MenuList_player"));
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->selected, 0);
  EXPECT_EQ(list->GetRowText(list->selected), name);
}

}  // namespace
