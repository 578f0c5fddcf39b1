// The menu's event handler: button clicks by role, the bars and check boxes
// writing the settings, the effects bar's click rate, hover highlighting.
#include <gtest/gtest.h>

#include <string>

#include "MenuFixture.h"

namespace {

using menutest::MenuTest;

// Each row shows its page, clicks one button and checks two results together: the page id, and the
// mainPageUp flag, which is true only in the rows that lead back to the main page.
TEST_F(MenuTest, ButtonClicksGoToTheirPages) {
  const struct {
    const char* from;  // the page the click happens on
    const char* role;
    int32_t page;
    bool mainPageUp;
  } cases[] = {
      {"main", "settings", kMenuPageSettings, false},
      {"main", "start_game", kMenuPageStartGame, false},
      {"main", "profile", kMenuPageProfiles, false},
      {"main", "save_load", kMenuPageSaves, false},
      {"start", "start_game_back", kMenuPageMain, true},
      {"settings", "settings_back", kMenuPageMain, true},
      {"profiles", "profiles_back", kMenuPageMain, true},
      {"saves", "saves_back", kMenuPageMain, true},
  };
  MenuManager* menu = MenuWithPlayer();
  for (const auto& c : cases) {
    // Held as a std::string so that the comparisons below go by text, not by pointer. Showing the
    // page anew for each row keeps a row independent of where the last click left the menu.
    const std::string from = c.from;
    if (from == "main") menu->ShowMainPage();
    if (from == "start") menu->ShowStartGamePage();
    if (from == "settings") menu->ShowSettingsPage();
    if (from == "profiles") menu->ShowProfilesPage();
    if (from == "saves") menu->ShowSavesPage();
    Click(c.role);
    EXPECT_EQ(menu->pageId, c.page) << c.role;
    EXPECT_EQ(menu->mainPageUp, c.mainPageUp) << c.role;
  }
}

// A dialog has no page id of its own: pageId stays kMenuPageProfiles before, during and after it.
// What tells the states apart is the visible DialogBack and which controls accept input, so those
// are checked on both sides of the cancel click.
TEST_F(MenuTest, ProfileDialogsOpenOverTheProfilePageAndCancelBackToIt) {
  MenuManager* menu = MenuWithPlayer();
  const struct {
    const char* open;
    const char* ok;
    const char* cancel;
  } dialogs[] = {{"profiles_create", "profiles_create_ok", "profiles_create_cancel"},
                 {"profiles_select", "profiles_select_ok", "profiles_select_cancel"},
                 {"profiles_delete", "profiles_delete_ok", "profiles_delete_cancel"}};
  for (const auto& d : dialogs) {
    menu->ShowProfilesPage();
    Click(d.open);
    EXPECT_EQ(menu->pageId, kMenuPageProfiles) << d.open;
    EXPECT_TRUE(Visible("DialogBack")) << d.open;
    EXPECT_TRUE(Visible(std::string("NameButton") + d.ok)) << d.open;
    EXPECT_TRUE(Button(d.ok)->acceptsInput) << d.open;
    EXPECT_FALSE(Button("profiles_back")->acceptsInput) << d.open;
    // The list is checked as well as the back button, since a click through to it could change the
    // selected player under an open dialog.
    EXPECT_FALSE(Element("MenuList_player")->acceptsInput) << d.open;
    Click(d.cancel);
    EXPECT_EQ(menu->pageId, kMenuPageProfiles) << d.cancel;
    EXPECT_FALSE(Visible("DialogBack")) << d.cancel;
    EXPECT_TRUE(Button("profiles_back")->acceptsInput) << d.cancel;
    EXPECT_TRUE(Element("MenuList_player")->acceptsInput) << d.cancel;
  }
  // The player-exists dialog sends the player back to the create dialog.
  menu->ShowPlayerExistDialog();
  EXPECT_TRUE(Visible("playerAlreadyExistBack"));
  Click("player_exist_ok");
  EXPECT_FALSE(Visible("playerAlreadyExistBack"));
  EXPECT_TRUE(Visible("NameButtonprofiles_create_ok"));
}

TEST_F(MenuTest, ExitAsksTheProgramToQuit) {
  MenuWithPlayer()->ShowMainPage();
  Click("exit");
  EXPECT_EQ(QuitRequested.load(), 1);
}

TEST_F(MenuTest, BarsWriteTheirSettings) {
  MenuManager* menu = MenuWithPlayer();
  menu->ShowSettingsPage();
  // The volume bars run from 0 to 1 and write whole percentages, so 0.4 becomes 40. Between them
  // the rows use the four event codes that must write a setting: dragged, released, up and down.
  const struct {
    const char* bar;
    float value;
    int code;
    int32_t* volume;
    int32_t expected;
  } volumes[] = {{"sound_effects", 0.4f, kSIEventBarDragged, &SoundVolume, 40},
                 {"sound_effects", 1.0f, kSIEventBarReleased, &SoundVolume, 100},
                 {"sound_music", 0.25f, kSIEventBarUp, &MusicVolume, 25},
                 {"sound_music", 0.0f, kSIEventBarDown, &MusicVolume, 0}};
  for (const auto& c : volumes) {
    auto* bar = static_cast<SIBar*>(Element(std::string("MenuBar_") + c.bar));
    ASSERT_NE(bar, nullptr);
    *c.volume = -1;
    bar->SetValue(c.value);
    MenuManager::OnElementEvent(bar, c.code);
    // The tolerance of 1 leaves room for the conversion from float to integer, which may land one
    // below the exact percentage.
    EXPECT_NEAR(*c.volume, c.expected, 1) << c.bar << " " << c.value;
  }
  // A grab alone changes nothing.
  auto* music = static_cast<SIBar*>(Element("MenuBar_sound_music"));
  MusicVolume = 7;
  // Had the grab been handled like a drag, 0.9 would have turned the 7 into 90.
  music->SetValue(0.9f);
  MenuManager::OnElementEvent(music, kSIEventBarGrabbed);
  EXPECT_EQ(MusicVolume, 7);

  // The mouse bar is no percentage: the speed is the bar's value plus 0.5, so 0.75 gives 1.25, and
  // a speed of 1.0 sits in the middle of the bar.
  auto* mouse = static_cast<SIBar*>(Element("MenuBar_mouse_speed"));
  mouse->SetValue(0.75f);
  MenuManager::OnElementEvent(mouse, kSIEventBarDragged);
  EXPECT_NEAR(MouseSpeed, 1.25f, 1e-4f);
  MouseSpeed = 1.0f;
}

// By the bar's usual rule the left end would give exactly 0.5. The speed must instead stay
// slightly above that, below 0.52, and come back unchanged from a saved config file.
TEST_F(MenuTest, TheMouseBarsLeftEndSurvivesTheNextStart) {
  MenuWithPlayer()->ShowSettingsPage();
  auto* mouse = static_cast<SIBar*>(Element("MenuBar_mouse_speed"));
  ASSERT_NE(mouse, nullptr);
  mouse->SetValue(0.0f);
  MenuManager::OnElementEvent(mouse, kSIEventBarReleased);
  const float chosen = MouseSpeed;
  EXPECT_GT(chosen, 0.5f);
  EXPECT_LT(chosen, 0.52f);
  const std::string path = game / "config.cfg";
  ASSERT_TRUE(SaveConfigTo(path, 0));
  // A value far from the chosen one makes sure that the comparison below sees what the load wrote
  // and not what was left in the variable.
  MouseSpeed = 1.7f;
  LoadConfigFrom(path, game / "missing.cfg");
  EXPECT_FLOAT_EQ(MouseSpeed, chosen);
  // The speed is a global that outlives this test's menu, so it is put back for the tests that
  // follow.
  MouseSpeed = 1.0f;
}

TEST_F(MenuTest, CheckBoxesWriteTheirSettings) {
  MenuManager* menu = MenuWithPlayer();
  menu->ShowSettingsPage();
  struct Case {
    const char* box;
    bool ticked;
    // A lambda without captures converts to a plain function pointer, which lets settings of
    // different types share one table; the rows cast where the type is not int32_t.
    int32_t (*read)();
    int32_t expected;
    // True where ticking the box must also move GraphicsQuality to 5. That holds for Mirror,
    // Inking and fur; unticking them leaves the quality alone.
    bool presetToFive;
  };
  // sound_mute and Plaincamera are inverted: their variables hold the opposite of the caption, so
  // a ticked box writes 0 and a cleared one writes 1.
  const Case cases[] = {
      {"sound_mute", true, [] { return SoundNotMuted; }, 0, false},
      {"sound_mute", false, [] { return SoundNotMuted; }, 1, false},
      {"Plaincamera", true, [] { return PlainCameraOff; }, 0, false},
      {"Plaincamera", false, [] { return PlainCameraOff; }, 1, false},
      {"cameraAutoTracking", true, [] { return int32_t(CameraAutoTracking); }, 1, false},
      {"cameraAutoTracking", false, [] { return int32_t(CameraAutoTracking); }, 0, false},
      {"Mirror", true, [] { return Mirrors; }, 1, true},
      {"Mirror", false, [] { return Mirrors; }, 0, false},
      {"Inking", true, [] { return Inking; }, 1, true},
      {"Inking", false, [] { return Inking; }, 0, false},
      {"fur", true, [] { return int32_t(Fur); }, 1, true},
      {"fur", false, [] { return int32_t(Fur); }, 0, false},
  };
  for (const Case& c : cases) {
    auto* box = static_cast<SICheck*>(Element(std::string("MenuCheck_") + c.box));
    ASSERT_NE(box, nullptr) << c.box;
    // Set back before every row, so a 5 found afterwards can only come from this row's event.
    GraphicsQuality = 2;
    box->SetChecked(c.ticked);
    MenuManager::OnElementEvent(box, kSIEventChecked);
    EXPECT_EQ(c.read(), c.expected) << c.box << " " << c.ticked;
    EXPECT_EQ(GraphicsQuality, c.presetToFive ? 5 : 2) << c.box << " " << c.ticked;
    // Other codes do nothing.
    box->SetChecked(!c.ticked);
    // The box now shows the opposite state, so a handler that ignored the event code would write
    // the wrong value here.
    MenuManager::OnElementEvent(box, kSIEventEnter);
    EXPECT_EQ(c.read(), c.expected) << c.box;
  }
  SoundNotMuted = 1;
  PlainCameraOff = 0;
  Mirrors = Inking = 0;
  Fur = 0;
}

TEST_F(MenuTest, TheEffectsBarClicksAtMostEveryHalfSecond) {
  MenuWithPlayer()->ShowSettingsPage();
  auto* effects = static_cast<SIBar*>(Element("MenuBar_sound_effects"));
  ASSERT_NE(effects, nullptr);
  effects->SetValue(0.5f);
  FrameTime = 0.2f;
  // Each event adds the frame time of 0.2: the timer goes to 0.2, then 0.4, and the third step
  // reaches 0.6, passes the half second and starts again from 0 without keeping the remainder. The
  // six values cover two such rounds.
  const float expected[] = {0.2f, 0.4f, 0.0f, 0.2f, 0.4f, 0.0f};
  for (float after : expected) {
    MenuManager::OnElementEvent(effects, kSIEventBarDragged);
    EXPECT_NEAR(BarClickTimer, after, 1e-5f);
  }
  // The other bars leave the timer alone.
  MenuManager::OnElementEvent(Element("MenuBar_sound_music"), kSIEventBarDragged);
  // The last round ended at 0, so a music bar that also advanced the timer would show 0.2.
  EXPECT_NEAR(BarClickTimer, 0.0f, 1e-5f);
}

TEST_F(MenuTest, HoverHighlightsCaptionsExceptWhileAKeyIsAwaited) {
  MenuManager* menu = MenuWithPlayer();
  menu->ShowMainPage();
  SIButton* button = Button("settings");
  SIStaticText* caption = Text("MenuTextsettings");
  ASSERT_NE(caption, nullptr);
  // Entering starts the caption's colour loop towards the highlight colour; leaving stops it and
  // aims the colour back at the normal text.
  MenuManager::OnElementEvent(button, kSIEventEnter);
  EXPECT_TRUE(caption->colorLoop);
  EXPECT_FLOAT_EQ(caption->colorLerpTo.g, InterfaceHighlightColor.g);
  MenuManager::OnElementEvent(button, kSIEventLeave);
  EXPECT_FALSE(caption->colorLoop);
  EXPECT_FLOAT_EQ(caption->colorLerpTo.g, InterfaceTextColor.g);
  // A key capture waits: no highlight on entering, leaving still clears.
  menu->BeginKeyCapture(5);
  MenuManager::OnElementEvent(button, kSIEventEnter);
  EXPECT_FALSE(caption->colorLoop);
  // Entering was refused, so the loop is switched on by hand to give the leave event something to
  // clear.
  caption->SetColorLoop(true);
  MenuManager::OnElementEvent(button, kSIEventLeave);
  EXPECT_FALSE(caption->colorLoop);
  // No key arrives in this test to finish the capture, so the slot is released by hand.
  menu->bindingSlot = kNoActionSlot;
}

TEST_F(MenuTest, EnterInTheNameEditEndsTheCreateDialog) {
  MenuManager* menu = MenuWithPlayer();
  menu->ShowProfilesPage();
  menu->ShowCreateProfileDialog();
  EXPECT_FALSE(Button("profiles_back")->acceptsInput);
  // The event comes from the edit itself, with no click on the ok button. As pageId is the same
  // with and without the dialog, the hidden DialogBack and the back button taking input again show
  // that it ended.
  MenuManager::OnElementEvent(Element("MenuTextEdit__editName"), kSIEventInputEnded);
  EXPECT_EQ(menu->pageId, kMenuPageProfiles);
  EXPECT_FALSE(Visible("DialogBack"));
  EXPECT_TRUE(Button("profiles_back")->acceptsInput);
}

}  // namespace
