// Shared pieces of the front-end menu's own sources (not for other callers).
#pragma once

#include <string>

class MenuManager;
class SIListBox;

// How a button's caption is laid out against the button.
enum class MenuCaptionLayout {
  Centred,  // centred on the button, slightly above its middle line
  Left,     // left of the button (the key-binding buttons, whose key name
            // stands on the button); made only when the file names a text
};

// Creates the button buttonPrefix + role from "scripts/interface/button_" +
// role + ".xml" (no parent, enabled, the menu's event handler, render queue
// `queue`) and its caption textPrefix + role (queue + 1).
void CreateMenuButton(MenuManager& menu, const std::string& role, int queue, MenuCaptionLayout layout);

// A list box of the menu (the player list, the slot list): no parent, the
// middle of the page (370..624 x 180..455 of the 1024 x 768 screen), render
// queue 14, the menu's event handler and caption colour, rows 0.07 of its
// height. Null when it could not be made.
SIListBox* AddMenuList(const std::string& name);

// The text of the player list's selected row (empty without the list).
std::u16string MenuSelectedPlayerRow(const MenuManager& menu);

// The saved-game page's controls: the buttons "save_load", "saves_save",
// "saves_load", "saves_back" appended to buttonNames and made, and the slot
// list "MenuList_slots".
void CreateMenuSavesControls(MenuManager& menu);

// The key-binding actions offered on the settings page, in their order.
constexpr const char* kMenuKeyRoles[] = {"forward", "backward", "left", "right", "jump", "use"};
// The saved-game page's button roles ("save_load" stands on the main page).
constexpr const char* kMenuSavesRoles[] = {"save_load", "saves_save", "saves_load", "saves_back"};
// The slot list of the saved-game page and its number of rows (slots 1..12).
constexpr const char* kMenuSlotListName = "MenuList_slots";
constexpr int kMenuSlotRows = 12;
// The prompt shown while a key binding waits for its key.
constexpr const char* kMenuClickKeyPrompt = "text_click_key";
