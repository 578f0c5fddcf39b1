// A game folder with the front-end menu's description files, texts and a
// level list, a widget manager of its own (from the widget tests) and an
// empty profile folder; the menu is made by the test.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "../ui_widgets/WidgetKindsSupport.h"
#include "core/LoopState.h"
#include "game/Menu.h"
#include "game/PlayerProfiles.h"

namespace menutest {

// The order fixes each button's place, since SetUp turns the index into a column and a row.
inline const char* const kButtonRoles[] = {
    "start_game", "profile", "settings", "exit", "settings_back", "profiles_back", "profiles_delete",
    "profiles_create", "profiles_select", "profiles_delete_ok", "profiles_delete_cancel", "profiles_create_ok",
    "profiles_create_cancel", "profiles_select_ok", "profiles_select_cancel", "start_game_back", "start_game_start",
    "start_game_next", "start_game_previous", "player_exist_ok", "save_game", "load_game"};

// Three levels unless given.
inline std::string LevelList(int count = 3) {
  std::string xml = "<levels>\n";
  // LevelList(2) names levels/l0.txt and levels/l1.txt; a count of zero or less gives an empty
  // list. The 12 in upText has its entry in the txt/dialogs.txt that SetUp writes.
  for (int i = 0; i < count; ++i)
    xml += "  <l level=\"levels/l" + std::to_string(i) + ".txt\" upText=\"12abc\" icon=\"a.dds\" iconUnactive=\"b.dds\"/>\n";
  return xml + "</levels>\n";
}

// SetUp leaves menu null: a test first adjusts the files, then calls Make, and only then Click,
// which dereferences menu. A derived fixture that overrides SetUp or TearDown has to call this
// one's too.
class MenuGame : public widgettest::WidgetGame {
 protected:
  void SetUp() override {
    WidgetGame::SetUp();
    // Buttons side by side in rows of five, 100 x 50 pixels each.
    int i = 0;
    for (const char* role : kButtonRoles) {
      // Role 6, profiles_delete, falls in column 1 of row 1 and gets the rectangle 100 60 200 110.
      // Rows start 60 pixels apart and buttons are 50 high, so none overlap.
      const int x = 100 * (i % 5), y = 60 * (i / 5);
      ASSERT_TRUE(game.Write(std::string("scripts/interface/button_") + role + ".xml",
                             "<b texture_name=\"sheet.dds\" unactive_sprite_texture_coord=\"0 0 16 16\" position=\"" +
                                 std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 100) + " " +
                                 std::to_string(y + 50) + "\" text_index=\"1\"/>"));
      ++i;
    }
    for (const char* role : {"sound_effects", "sound_music", "mouse_speed"})
      ASSERT_TRUE(game.Write(std::string("scripts/interface/bar_") + role + ".xml",
                             "<bar buttonPrevious=\"scripts/interface/arrow.xml\" "
                             "buttonNext=\"scripts/interface/arrow_next.xml\" "
                             "roll_button=\"scripts/interface/roll.xml\" position=\"0 0.5 1 0.6\"/>"));
    for (const char* role : {"cameraAutoTracking", "Plaincamera", "sound_mute", "Mirror", "Inking", "fur"})
      ASSERT_TRUE(game.Write(std::string("scripts/interface/check_") + role + ".xml",
                             "<check texture_name=\"sheet.dds\" position=\"0 700 100 750\" texture_check=\"sheet.dds\" "
                             "check_sprite_coord=\"16 0 32 16\" uncheck_sprite_coord=\"0 0 16 16\"/>"));
    ASSERT_TRUE(game.Write("scripts/interface/textEdit_name.xml", "<edit position=\"0.4 0.4 0.6 0.45\"/>"));
    for (const char* text : {"text_create_profile", "text_delete_profile", "text_select_profile", "text_player_exist"})
      ASSERT_TRUE(game.Write(std::string("scripts/interface/") + text + ".xml",
                             "<t text_file=\"txt/system.txt\" text_line_num=\"1\" position=\"0 0 100 20\"/>"));
    ASSERT_TRUE(game.Write("txt/system.txt", uitest::Utf16(u"1 Caption\n23 Delete\n26 Choose\n")));
    ASSERT_TRUE(game.Write("txt/dialogs.txt", uitest::Utf16(u"1 -\n12 Up text\n")));
    ASSERT_TRUE(game.Write("scripts/levels.xml", LevelList()));
    for (const char* picture : {"start_game_back.dds", "gold_cup.dds", "level_thumbnails/a.dds", "level_thumbnails/b.dds"})
      ASSERT_TRUE(game.Write(std::string("textures/interface/") + picture, widgettest::SheetDds()));
    // Every test starts without players.
    std::filesystem::remove_all(ProfileRoot());
    // The cases of one process share the user data folder, so players left by an earlier case go
    // from the disk here and from the global name list below.
    std::filesystem::create_directories(ProfileRoot());
    ProfileNames.clear();
    // These globals outlive a test, and starting a level leaves MenuState at 0.
    MenuState = 1;
    QuitRequested = 0;
  }
  void TearDown() override {
    // The menu goes first, while the widget fixture it was made on is still up.
    menu.reset();
    WidgetGame::TearDown();
  }
  MenuManager& Make() {
    // Without this reset the new menu would be constructed while the old one still lives. The
    // returned reference holds until the next Make or TearDown.
    menu.reset();
    menu = std::make_unique<MenuManager>();
    return *menu;
  }
  // A click on the menu element's button ended (what the widget sends).
  void Click(const std::string& role) {
    // The event goes straight to the menu, so neither mouse state nor button position matters. A
    // failed assertion leaves only Click; the test itself runs on.
    SIInterfaceElement* e = manager->FindElement("NameButton" + role);
    ASSERT_NE(e, nullptr) << role;
    menu->HandleEvent(e, kSIEventClickEnded);
  }
  bool Visible(const std::string& name) const {
    // A missing element counts as hidden, so a false result does not prove that the element
    // exists.
    SIInterfaceElement* e = manager->FindElement(name);
    return e && e->visible;
  }

  std::unique_ptr<MenuManager> menu;
};

}  // namespace menutest
