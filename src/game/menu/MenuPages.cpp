// The front-end menu's pages: showing one page hides the others; the modal
// profile dialogs over the profile page; caption highlighting; the comics
// and credits pages; the saved-game page with its slot list.
#include "game/Menu.h"

#include <string>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "core/TextTables.h"
#include "device/FrameClock.h"
#include "game/menu/ComicsPlayer.h"
#include "game/menu/Credits.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/MenuProfileFiles.h"
#include "game/menu/MenuWidgets.h"
#include "game/save/SaveSlots.h"
#include "scripts/ScriptInterface.h"
#include "scripts/ScriptInterfaceEdit.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SITextEdit.h"
#include "scripts/interface/siButton.h"
#include "world/LevelLoadEntry.h"

namespace menupages {

void ShowButton(const MenuManager& menu, const std::string& role) {
  menuwidgets::SetVisible(menu.buttonPrefix + role, true);
  menuwidgets::SetVisible(menu.textPrefix + role, true);
}

// Meant to run after SetButtonsInputActive(false): that call switches input off for the whole of
// buttonNames, and this one gives it back to the dialog's own buttons, which makes the dialog
// modal.
void ShowButtonActive(const MenuManager& menu, const std::string& role) {
  ShowButton(menu, role);
  menuwidgets::SetInputActive(menu.buttonPrefix + role, true);
}

// Only records the id that MenuManager::Update dispatches on. HideAllPages resets that id to
// kMenuPageNone, so a page calls this after hiding the others; called before, the id would be
// lost.
void SetPage(MenuManager& menu, int32_t id) {
  menu.pageId = id;
  ENGINE_LOG(2, "menu: page %d shown", id);
}

// The main page's four buttons, the saved-game button, and the player's name
// on the profile button.
void ShowMainButtons(const MenuManager& menu) {
  for (const char* role : {"start_game", "profile", "settings", "exit", "save_load"}) ShowButton(menu, role);
  if (SIStaticText* caption = menuwidgets::FindText(menu.textPrefix + "profile"))
    caption->SetText(PlayerNameFromNarrow(menu.playerName));
}

// A null text keeps the caption the element already has. The text is drawn one queue above its
// plate, so a plate at 15 puts it at 16; the cap keeps a plate at 255 from pushing it to 256. A
// missing element is skipped.
void SetDialogText(const std::string& name, const std::u16string* text, int backgroundQueue) {
  SIStaticText* t = menuwidgets::FindText(name);
  if (!t) return;
  if (text) t->SetText(*text);
  const int queue = backgroundQueue + 1;
  t->SetRenderQueue(queue > 255 ? 255 : queue);
  t->SetVisible(true);
}

// A plate that does not exist counts as queue 0, so SetDialogText then places its text at 1.
int QueueOf(const std::string& name) {
  SIInterfaceElement* e = menuwidgets::Find(name);
  return e ? e->renderQueue : 0;
}

// A dialog with a system text entry, a blank and the selected player.
void ShowPlayerDialog(MenuManager& menu, const char* ok, const char* cancel, const char* textName, int entry) {
  // Input goes off for all buttons and the player list first, then comes back for the two dialog
  // buttons below; in the reverse order the dialog could not be answered.
  menu.SetButtonsInputActive(false);
  menuwidgets::SetVisible(menu.dialogBackName, true);
  ShowButtonActive(menu, ok);
  ShowButtonActive(menu, cancel);
  const std::u16string text = GetTextLineString("txt/system.txt", entry) + u" " + MenuSelectedPlayerRow(menu);
  SetDialogText(textName, &text, QueueOf(menu.dialogBackName));
}

// A slot with a save header shows system text entry 202 + slot, an empty one entry 218. Slot 3
// with a save reads "3. " followed by entry 205. The ranges stay apart only below slot 16, where
// 202 + 16 reaches the empty entry.
std::u16string SlotRowText(int slot) {
  const std::u16string number = WidenNarrowText(std::to_string(slot) + ". ");
  const int entry = SaveSlotHasHeader(slot) ? 202 + slot : 218;
  return number + GetTextLineString("txt/system.txt", entry);
}

}  // namespace menupages

// Gives an empty string when the player list does not exist; a dialog's text then ends after the
// blank.
std::u16string MenuSelectedPlayerRow(const MenuManager& menu) {
  auto* list = static_cast<SIListBox*>(menuwidgets::FindOfType(menu.listPrefix + "player", kSIListBox));
  return list ? list->GetRowText(list->selected) : std::u16string();
}

// The common reset that the page methods run before switching on their own elements. The profile
// dialogs do not call it, which is why they appear over the page already shown. It does not undo
// SetButtonsInputActive(false); ShowMainPage does that itself when it comes from the credits.
void MenuManager::HideAllPages() {
  using menuwidgets::SetVisible;
  // Since the pages pass through here, settings changed on the page being left are written out at
  // each page change and again when Close hides the menu.
  SaveConfig(0);
  mainPageUp = false;
  for (const std::string* plate :
       {&mainBackName, &settingsBackName, &profilesBackName, &dialogBackName, &startGameBackName,
        &playerExistBackName})
    SetVisible(*plate, false);
  // A hidden edit is not drawn, so it cannot let go of the keyboard itself:
  // the name edit's typing ends with its page, or the next edit (a level's
  // panel) would never get the keys.
  if (auto* edit = static_cast<SITextEdit*>(menuwidgets::FindOfType(textEditPrefix + "_editName", kSITextEdit)))
    if (edit->editing) {
      // The edit's flag and the global focus are released together, and only if this edit was
      // typing, so focus held by another edit is left alone.
      edit->editing = false;
      TextEditFocus = 0;
    }
  SetVisible(textEditPrefix + "_editName", false);
  SetVisible(listPrefix + "player", false);
  SetVisible("text_question_del_player", false);
  for (const char* s : {"screen_param", "level_texture", "quality_shades"}) SetVisible(switcherPrefix + s, false);
  SetVisible("text_data", false);
  SetVisible(textPrefix + "_need_restart", false);
  // This also covers the saved-game page's buttons, because CreateMenuSavesControls adds its roles
  // to buttonNames.
  for (const std::string& role : buttonNames) {
    SetVisible(buttonPrefix + role, false);
    SetVisible(textPrefix + role, false);
  }
  for (const std::string& role : switcherNames) {
    SetVisible(switcherPrefix + role, false);
    SetVisible(textPrefix + role, false);
  }
  for (const std::string& role : barNames) {
    SetVisible(barPrefix + role, false);
    SetVisible(textPrefix + role, false);
  }
  for (const std::string& role : checkNames) SetVisible(checkPrefix + role, false);
  for (const std::string& name : dialogTextNames) SetVisible(name, false);
  for (const LevelEntry& level : levels)
    for (const std::string* name : {&level.iconElement, &level.ratingElement, &level.timeElement,
                                    &level.actionElement, &level.textBackElement, &level.goldCupElement})
      SetVisible(*name, false);
  SetVisible(kMenuSlotListName, false);
  // Until a page sets its own id, Update runs neither the level page nor the comics step.
  pageId = kMenuPageNone;
}

void MenuManager::ShowMainPage() {
  // ShowCreditsPage leaves the buttons visible but deaf, so their input is restored here, ahead of
  // the early return for a menu without players.
  if (creditsRunning) SetButtonsInputActive(true);
  HideAllPages();
  // Without a player the menu waits for the profile page to make one.
  if (ProfileNames.empty()) return;
  // Leaving the credits closes their file and brings the menu music back.
  if (creditsRunning) CloseCredits();
  creditsRunning = false;
  mainPageUp = true;
  // Close clears this flag; showing the main page sets it again.
  menuActive = true;
  menuwidgets::SetVisible(mainBackName, true);
  menupages::ShowMainButtons(*this);
  menupages::SetPage(*this, kMenuPageMain);
}

void MenuManager::ShowStartGamePage() {
  HideAllPages();
  menuwidgets::SetVisible(startGameBackName, true);
  for (const char* role : {"start_game_back", "start_game_start", "start_game_next", "start_game_previous"})
    menupages::ShowButton(*this, role);
  // The level pictures are not switched on here. With this id set, Update starts calling
  // UpdateLevelPage each frame.
  menupages::SetPage(*this, kMenuPageStartGame);
}

void MenuManager::ShowSettingsPage() {
  HideAllPages();
  menuwidgets::SetVisible(settingsBackName, true);
  menupages::ShowButton(*this, "settings_back");
  // Check boxes are shown by a single element, while the bars below also have a caption under
  // textPrefix.
  for (const char* role : {"cameraAutoTracking", "Plaincamera", "sound_mute", "Mirror", "Inking", "fur"})
    menuwidgets::SetVisible(checkPrefix + role, true);
  for (const char* role : {"sound_effects", "sound_music", "mouse_speed"}) {
    menuwidgets::SetVisible(barPrefix + role, true);
    menuwidgets::SetVisible(textPrefix + role, true);
  }
  for (const char* role : kMenuKeyRoles) menupages::ShowButton(*this, role);
  menupages::SetPage(*this, kMenuPageSettings);
}

void MenuManager::ShowProfilesPage() {
  HideAllPages();
  menuwidgets::SetVisible(profilesBackName, true);
  for (const char* role : {"profiles_back", "profiles_delete", "profiles_create", "profiles_select"})
    menupages::ShowButton(*this, role);
  const std::string listName = listPrefix + "player";
  menuwidgets::SetVisible(listName, true);
  if (auto* list = static_cast<SIListBox*>(menuwidgets::FindOfType(listName, kSIListBox))) {
    // The row is looked up by the current player's name. When the name is not in the list, FindRow
    // gives -1 and the list's selection stays as it was.
    const int row = list->FindRow(PlayerNameFromNarrow(playerName));
    if (row != -1) list->SetSelected(row);
  }
  menupages::SetPage(*this, kMenuPageProfiles);
}

// Reuses the main page's plate and buttons as a backdrop with input off. The creditsRunning flag
// is what tells ShowMainPage to restore input and call CloseCredits, so it has to be set whenever
// StartCredits has run.
void MenuManager::ShowCreditsPage() {
  HideAllPages();
  menuwidgets::SetVisible(mainBackName, true);
  StartCredits();
  creditsRunning = true;
  menupages::ShowMainButtons(*this);
  SetButtonsInputActive(false);
  menupages::SetPage(*this, kMenuPageCredits);
}

// Creates no player of its own: it relies on the comics that Build prepared, or that Update put
// back after the end comics. When they finish, Update loads the level at selectedLevel, so that
// choice must be made beforehand.
void MenuManager::StartIntroComics() {
  if (ScripInterfaceManager* m = GetWidgetManager()) m->HideAllElements();
  HideAllPages();
  menupages::SetPage(*this, kMenuPageIntroComics);
}

void MenuManager::PlayEndComics() {
  if (ScripInterfaceManager* m = GetWidgetManager()) m->HideAllElements();
  HideAllPages();
  // Build must have run first, as StartEndComics arranges, since an absent comics player is not
  // created here and Update does nothing on a comics page without one. After the last page Update
  // shows the credits and puts the opening comics back.
  if (comics) comics.reset(new ComicsPlayer("scripts/comics/comics_end_1.xml"));
  menupages::SetPage(*this, kMenuPageEndComics);
}

// The name edit is not among the elements that SetButtonsInputActive switches off, so it needs no
// reactivation. With no profiles yet, the cancel button is shown but disabled.
void MenuManager::ShowCreateProfileDialog() {
  SetButtonsInputActive(false);
  menuwidgets::SetVisible(dialogBackName, true);
  menupages::ShowButtonActive(*this, "profiles_create_ok");
  menupages::ShowButtonActive(*this, "profiles_create_cancel");
  // The first player cannot be skipped.
  if (auto* cancel = static_cast<SIButton*>(menuwidgets::FindOfType(buttonPrefix + "profiles_create_cancel",
                                                                   kSIButton)))
    cancel->SetEnabled(!ProfileNames.empty());
  menupages::SetDialogText("text_create_profile", nullptr, menupages::QueueOf(dialogBackName));
  if (auto* edit = static_cast<SITextEdit*>(menuwidgets::FindOfType(textEditPrefix + "_editName", kSITextEdit))) {
    edit->SetVisible(true);
    edit->BeginInput();
    // System text entry 35 replaces whatever was typed the last time the dialog was open.
    edit->SetText(GetTextLineString("txt/system.txt", 35));
  }
}

// The question names the row selected at this moment; a later change of selection does not update
// the text.
void MenuManager::ShowSelectProfileDialog() {
  menupages::ShowPlayerDialog(*this, "profiles_select_ok", "profiles_select_cancel", "text_select_profile", 26);
}

void MenuManager::ShowDeleteProfileDialog() {
  menupages::ShowPlayerDialog(*this, "profiles_delete_ok", "profiles_delete_cancel", "text_delete_profile", 23);
}

// Turning input off also silences the buttons of a create dialog still on screen, so only the OK
// button here can answer.
void MenuManager::ShowPlayerExistDialog() {
  SetButtonsInputActive(false);
  menuwidgets::SetVisible(playerExistBackName, true);
  menupages::ShowButtonActive(*this, "player_exist_ok");
  menupages::SetDialogText("text_player_exist", nullptr, menupages::QueueOf(playerExistBackName));
}

// Reaches the buttons and the player list only; bars, check boxes, the name edit and the
// saved-game slot list are not touched.
void MenuManager::SetButtonsInputActive(bool on) {
  for (const std::string& role : buttonNames) menuwidgets::SetInputActive(buttonPrefix + role, on);
  menuwidgets::SetInputActive(listPrefix + "player", on);
}

// Swaps the button prefix for the text prefix to find the caption, so buttonPrefix + "exit" leads
// to textPrefix + "exit". Switched on, the colour loops towards the highlight; switched off, it
// makes one change back to the normal text colour.
void MenuManager::HighlightButton(const std::string& buttonName, bool on) {
  // Names of other elements, such as lists, are ignored. The check also guarantees that the name
  // is at least as long as the prefix, which substr below needs.
  if (buttonName.compare(0, buttonPrefix.size(), buttonPrefix) != 0) return;
  SIStaticText* caption = menuwidgets::FindText(textPrefix + buttonName.substr(buttonPrefix.size()));
  if (!caption) return;
  caption->SetColorLoop(on);
  caption->StartColorLerp(on ? InterfaceHighlightColor : InterfaceTextColor, 1.3f);
}

void MenuManager::CenterTextInParent(const std::string& elementName) {
  SIStaticText* text = menuwidgets::FindText(elementName);
  if (!text) return;
  float w = 0.0f;
  if (text->parent && ScreenWidth > 0.0f) {
    const float parentWidth = text->parent->rect.x2 - text->parent->rect.x1;
    // The width in pixels becomes a fraction of the screen, then of the parent. A 128 pixel text
    // on a 1024 pixel screen gives 0.125; in a parent 0.25 wide that is 0.5, so the left edge
    // lands at 0.5 - 0.25 = 0.25.
    if (parentWidth > 0.0f) w = text->MeasureTextWidth(text->GetText()) / ScreenWidth / parentWidth;
  }
  // When the width cannot be worked out, w is 0 and the text starts at the parent's middle. A text
  // wider than its parent gets a negative left edge.
  text->SetRect(0.5f - w / 2.0f, 0.2f, 1.0f, 1.0f);
}

// --- the saved-game page ---

void CreateMenuSavesControls(MenuManager& menu) {
  for (const char* role : kMenuSavesRoles) {
    // Joining buttonNames lets HideAllPages, SetButtonsInputActive and DestroyElements handle
    // these buttons along with the rest.
    menu.buttonNames.push_back(role);
    CreateMenuButton(menu, role, 14, MenuCaptionLayout::Centred);
  }
  if (SIListBox* list = AddMenuList(kMenuSlotListName)) list->SetVisible(false);
  menu.RefreshSaveSlotList();
}

void MenuManager::ShowSavesPage() {
  HideAllPages();
  menuwidgets::SetVisible(settingsBackName, true);
  for (const char* role : {"saves_save", "saves_load", "saves_back"}) menupages::ShowButton(*this, role);
  // The rows are read again on each showing, before the list becomes visible, so saves made since
  // the last visit appear.
  RefreshSaveSlotList();
  menuwidgets::SetVisible(kMenuSlotListName, true);
  menupages::SetPage(*this, kMenuPageSaves);
}

// Rows count from 0 and slots from 1, so row 2 is slot 3. No list, no selection or a row out of
// range falls back to slot 1, which keeps the result within 1 to kMenuSlotRows.
int32_t MenuManager::SelectedSaveSlot() const {
  auto* list = static_cast<SIListBox*>(menuwidgets::FindOfType(kMenuSlotListName, kSIListBox));
  if (!list || list->selected < 0 || list->selected >= kMenuSlotRows) return 1;
  return list->selected + 1;
}

bool MenuManager::SaveIntoSelectedSlot() {
  const int32_t slot = SelectedSaveSlot();
  if (!LevelLoaded.load() || ResumeBlocked) {
    ENGINE_LOG(2, "menu: saving slot %d refused: no game to save", slot);
    return false;
  }
  // The menu's elements live in the widget layer that the game saves: they
  // are hidden while the save is written, or a load of it would show this
  // page over the level.
  HideAllPages();
  // CurrentSaveSlot names the target only while SaveNewGame runs; it returns to kWorkingSlot below
  // whether or not the save succeeded.
  CurrentSaveSlot = slot;
  // The new save is made beside the slot and swapped in whole.
  const bool saved = SaveNewGame(slot, kWorkingSlot);
  CurrentSaveSlot = kWorkingSlot;
  // Brings back the page hidden for the save, after a failure too, and its refresh makes a new
  // save show in the list.
  ShowSavesPage();
  if (saved)
    ENGINE_LOG(2, "menu: saved slot %d", slot);
  else
    ENGINE_LOG(3, "menu: saving slot %d failed", slot);
  return saved;
}

// Only files the request in loadRequested and loadSlot, then leaves the menu; no save is read here
// beyond the header check. An empty slot returns false and the menu stays open.
bool MenuManager::LoadSelectedSlot() {
  const int32_t slot = SelectedSaveSlot();
  if (!SaveSlotHasHeader(slot)) return false;
  loadRequested = true;
  loadSlot = slot;
  ENGINE_LOG(2, "menu: loading slot %d", slot);
  Close(false);
  return true;
}

void MenuManager::RefreshSaveSlotList() {
  auto* list = static_cast<SIListBox*>(menuwidgets::FindOfType(kMenuSlotListName, kSIListBox));
  if (!list) return;
  // The rows are rewritten in place (a click on the page runs this while the
  // widgets are drawn, when rows cannot be deleted at once); every row starts
  // with its slot number, so no two rows are alike.
  for (int slot = 1; slot <= kMenuSlotRows; ++slot) {
    const std::u16string text = menupages::SlotRowText(slot);
    const size_t index = static_cast<size_t>(slot - 1);
    // On the first run the list is empty, so each pass appends and slot 1 becomes row 0, slot 2
    // row 1. Later runs find the rows there and only change their text, which keeps the row order
    // that SelectedSaveSlot depends on.
    if (index < list->rows.size()) {
      if (SIStaticText* row = menuwidgets::FindText(list->rows[index])) row->SetText(text);
    } else {
      list->AddRow(text);
    }
  }
}
