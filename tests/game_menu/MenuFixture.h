// A game folder with the front-end menu's description files (buttons, bars,
// check boxes, the name edit, the key prompt), its plate textures and text
// tables, a widget manager of its own on a null device, and the menu object
// made fresh for every case.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "GameDir.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "ProfileRoot.h"
#include "TextureFiles.h"
#include "base/files/UserDataFolder.h"
#include "base/log/StartupLog.h"
#include "core/ActionKeys.h"
#include "core/Config.h"
#include "core/Input.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "game/Menu.h"
#include "game/menu/ComicsPlayer.h"
#include "game/save/SaveSlots.h"
#include "scripts/ScriptInterface.h"
#include "scripts/ScriptInterfaceEdit.h"
#include "scripts/interface/SIElementPanel.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticText.h"
#include "scripts/interface/SITextEdit.h"
#include "scripts/interface/SISwitcher.h"
#include "scripts/interface/siButton.h"
#include "world/LevelLoadEntry.h"

namespace menutest {

// Every button role the menu makes, with the text entry of its caption.
inline const char* const kAllButtonRoles[] = {
    "start_game", "profile", "settings", "exit", "settings_back", "profiles_back", "profiles_delete",
    "profiles_create", "profiles_select", "profiles_delete_ok", "profiles_delete_cancel", "profiles_create_ok",
    "profiles_create_cancel", "profiles_select_ok", "profiles_select_cancel", "start_game_back", "start_game_start",
    "start_game_next", "start_game_previous", "player_exist_ok", "forward", "backward", "left", "right", "jump",
    "use", "save_load", "saves_save", "saves_load", "saves_back"};

// SetUp writes the files and makes the widget manager, but not the menu. GetMenuManager builds
// that on the first call, so a test can still change files, profiles or globals before asking for
// it.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateStartupLog();
    // One grey 4 x 4 picture serves as every plate and sprite sheet, which is why the sprite
    // coordinates below are 0 0 4 4.
    const std::string tex = texfiles::SolidArgbDds(4, 4, 0xFF808080u);
    for (const char* name :
         {"main_menu_back", "start_game_back", "player", "defeat", "settings_back", "profiles_back", "sheet"})
      ASSERT_TRUE(game.Write(std::string("textures/interface/") + name + ".dds", tex));
    // Buttons in a column, 200 x 40 pixels, 50 pixels apart; the key
    // buttons' files name no caption.
    int row = 0;
    // 14 buttons fit in a column, so the 30 roles take three columns and none overlap. For example
    // start_game_start has row 16: x = 100 + 300 * 1 = 400, y = 10 + 50 * 2 = 110, caption entry
    // 116.
    for (const char* role : kAllButtonRoles) {
      // A role that is also an action's name is a key button.
      const bool keyButton = ActionNameToSlot(role) != kNoActionSlot;
      const int y = 10 + 50 * (row % 14);
      const int x = 100 + 300 * (row / 14);
      ASSERT_TRUE(game.Write(std::string("scripts/interface/button_") + role + ".xml",
                             "<button texture_name=\"textures/interface/sheet.dds\" "
                             "active_sprite_texture_coord=\"0 0 4 4\" unactive_sprite_texture_coord=\"0 0 4 4\" "
                             "position=\"" +
                                 std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 200) + " " +
                                 std::to_string(y + 40) + "\"" +
                                 (keyButton ? std::string() : " text_index=\"" + std::to_string(100 + row) + "\"") +
                                 "/>"));
      // Key buttons are counted too, so a role's caption number is 100 plus its place in
      // kAllButtonRoles, with unused numbers where the key buttons stand.
      ++row;
    }
    // A bar's parts are placed in the bar: arrows at both ends, the roll
    // button a tenth of the bar wide.
    const char* parts[][2] = {{"arrow", "0 0 102.4 76.8"}, {"arrow_next", "921.6 0 1024 76.8"},
                              {"roll", "102.4 0 204.8 768"}};
    for (const auto& part : parts)
      ASSERT_TRUE(game.Write(std::string("scripts/interface/") + part[0] + ".xml",
                             "<b texture_name=\"textures/interface/sheet.dds\" "
                             "unactive_sprite_texture_coord=\"0 0 4 4\" position=\"" +
                                 std::string(part[1]) + "\"/>"));
    int bar = 0;
    for (const char* role : {"sound_effects", "sound_music", "mouse_speed"}) {
      // Bars are placed in fractions of the screen, unlike the buttons' pixels: their tops are at
      // 0.5, 0.6 and 0.7, each 0.03 high, with caption entries 150 to 152.
      const float top = 0.5f + 0.1f * static_cast<float>(bar);
      ASSERT_TRUE(game.Write(std::string("scripts/interface/bar_") + role + ".xml",
                             "<bar buttonPrevious=\"scripts/interface/arrow.xml\" "
                             "buttonNext=\"scripts/interface/arrow_next.xml\" roll_button=\"scripts/interface/roll.xml\" "
                             "position=\"0.5 " +
                                 std::to_string(top) + " 0.9 " + std::to_string(top + 0.03f) + "\" text_index=\"" +
                                 std::to_string(150 + bar) + "\"/>"));
      ++bar;
    }
    // The check boxes share one place and one caption entry, so tests must tell them apart by name
    // and not by position.
    for (const char* role : {"cameraAutoTracking", "Plaincamera", "sound_mute", "Mirror", "Inking", "fur"})
      ASSERT_TRUE(game.Write(std::string("scripts/interface/check_") + role + ".xml",
                             "<check texture_name=\"textures/interface/sheet.dds\" position=\"0 0 200 40\" "
                             "texture_check=\"textures/interface/sheet.dds\" check_sprite_coord=\"0 0 4 4\" "
                             "uncheck_sprite_coord=\"0 0 4 4\" text=\"160 txt/system.txt\"/>"));
    ASSERT_TRUE(game.Write("scripts/interface/textEdit_name.xml",
                           "<edit texture_name=\"textures/interface/sheet.dds\" texture_coord=\"0 0 4 4\" "
                           "position=\"0.3 0.45 0.7 0.5\"/>"));
    ASSERT_TRUE(game.Write("scripts/interface/text_click_key.xml",
                           "<text text_file=\"txt/system.txt\" text_line_num=\"170\" position=\"300 600 700 640\"/>"));
    // The table must hold each entry number named in the description files above: 160 for the
    // check boxes, 170 for the key prompt, and the two caption ranges added below.
    std::u16string system =
        u"16 Restart needed\n23 Delete player\n26 Select player\n35 Player\n160 Check\n170 Press a key\n"
        u"218 empty\n";
    // Gives entries 203 to 214, whose text repeats the number, so a test can see which one was
    // shown.
    for (int n = 1; n <= 12; ++n) system += StdToU16(std::to_string(202 + n) + " saved game\n");
    // The count must follow kAllButtonRoles: entries 100 to 129 cover its 30 roles. Beyond 50
    // roles the numbers would run into the bars' entries at 150.
    for (int n = 0; n < 30; ++n) system += StdToU16(std::to_string(100 + n) + " Caption " + std::to_string(n) + "\n");
    for (int n = 0; n < 3; ++n) system += StdToU16(std::to_string(150 + n) + " Bar " + std::to_string(n) + "\n");
    ASSERT_TRUE(game.Write("txt/system.txt", testfiles::Utf16(system)));
    ASSERT_TRUE(game.Write("txt/key_tokens.txt",
                           testfiles::Utf16(u"17 W\n30 A\n31 S\n32 D\n57 Space\n18 E\n240 Mouse 1\n241 Mouse 2\n"
                                            u"242 Mouse 3\n")));
    // The screen size matches the null device's and is the one the pixel positions in the files
    // are laid out for.
    ScreenWidth = 1024;
    ScreenHeight = 768;
    null.Open(NullTestDevice::Params(1024, 768));
    RenderDevice.device = null.device;
    manager = new ScripInterfaceManager();
    ResetInput();
    // The profile folder is emptied before the menu can first be made, so players saved by an
    // earlier case are not found.
    testfiles::EmptyProfileRoot();
    SetProfileName("player");
    ProfileNames.clear();
    MenuState = 0;
    LevelLoaded = 0;
    ResumeBlocked = 0;
    QuitRequested = 0;
    FrameTime = 0.02f;
    BarClickTimer = 0.0f;
    CurrentSaveSlot = 999;
  }

  void TearDown() override {
    // The order matters: the menu goes while the manager that holds its elements still exists, and
    // the manager goes while the device pointer is still set. The pointer is cleared last, before
    // the null device member is destroyed.
    DestroyMenuManagerForTests();
    ProfileNames.clear();
    MenuState = 0;
    LevelLoaded = 0;
    QuitRequested = 0;
    ResetInput();
    TextEditFocus = 0;
    TextEditBuffer[0] = 0;
    delete manager;
    RenderDevice.device = nullptr;
  }

  // Widens byte by byte, which is right for ASCII text only; other characters need a u"" literal.
  static std::u16string StdToU16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

  // Clears the current and the previous mouse state together; clearing one alone could look like a
  // press or a release at the next step.
  static void ResetInput() {
    std::memset(KeyboardState, 0, sizeof KeyboardState);
    MouseClickFlags = MouseClickFlagsRecord{};
    MouseDeviceState = DIMOUSESTATE2{};
    MouseState = MouseEvent();
    PrevMouseState = MouseEvent();
  }

  // The menu, made on its first use (no player: the profile page is up).
  MenuManager* Menu() { return GetMenuManager(); }

  // The menu with a current player, so that the main page shows.
  MenuManager* MenuWithPlayer() {
    MenuManager* menu = GetMenuManager();
    GivePlayer(menu);
    return menu;
  }
  static void GivePlayer(MenuManager* menu) { menu->SetCurrentPlayer(u"Ann"); }

  SIInterfaceElement* Element(const std::string& name) { return manager->Lookup(name, -1); }
  bool Visible(const std::string& name) {
    SIInterfaceElement* e = Element(name);
    return e && e->visible;
  }
  // A text edit is accepted as well, and the cast relies on it being a kind of static text. Any
  // other type gives null, as does an unknown name.
  SIStaticText* Text(const std::string& name) {
    SIInterfaceElement* e = Element(name);
    return e && (e->type == kSIStaticText || e->type == kSITextEdit) ? static_cast<SIStaticText*>(e) : nullptr;
  }
  // The menu registers its buttons as "NameButton" plus the role, so the strings of
  // kAllButtonRoles can be passed here. Null when there is no such button.
  SIButton* Button(const std::string& role) {
    SIInterfaceElement* e = Element("NameButton" + role);
    return e && e->type == kSIButton ? static_cast<SIButton*>(e) : nullptr;
  }
  // The handler as the widget layer calls it for a click on the button.
  void Click(const std::string& role) {
    SIButton* b = Button(role);
    // ASSERT_NE leaves only this function, not the calling test, and needs it to return void. A
    // missing button is reported as a failure and the test goes on.
    ASSERT_NE(b, nullptr) << role;
    // The handler is called directly, so no cursor position or rendered frame is needed; Click
    // does not check that the button is visible, which a test must do itself.
    MenuManager::OnElementEvent(b, kSIEventClickEnded);
  }
  // How many registered elements have a name that starts with `prefix`.
  size_t CountWithPrefix(const std::string& prefix) {
    size_t n = 0;
    for (const auto& e : manager->Elements())
      if (e.first.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }

  static std::string ConfigPath() { return UserDataPath("config.cfg"); }

  testfiles::GameDir game;
  NullTestDevice null;
  ScripInterfaceManager* manager = nullptr;
};

}  // namespace menutest
