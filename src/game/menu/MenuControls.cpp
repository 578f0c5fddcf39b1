// The front-end menu's operable controls (buttons with captions, bars with
// labels, check boxes) made from their description files, the one event
// handler they share, and the key binding of the settings page.
#include "game/Menu.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <string>

#include "base/log/LogMgr.h"
#include "core/ActionKeys.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "core/TextTables.h"
#include "device/Font.h"
#include "device/FrameClock.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/MenuWidgets.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SISwitcher.h"
#include "scripts/interface/SITextEdit.h"
#include "scripts/interface/siButton.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSources.h"

namespace menucontrols {

// Builds the menu's buttons, bars and check boxes, gives them one shared event handler and turns
// their events into page changes, settings and key bindings. An element's name is a prefix plus
// its role, and the handlers compare whole names to find the role again. OnElementEvent sorts
// events by element type and passes them to the helpers. Key buttons are appended to buttonNames
// behind the first buttonCount entries, so while buttonCount is still -1 CreateButtons has to run
// before CreateKeyButtons. A click on a key button stores its action in bindingSlot, and
// KeyCaptureStep, called repeatedly, waits for the key.
bool IsOneOf(const std::string& role, std::initializer_list<const char*> roles) {
  for (const char* r : roles)
    if (role == r) return true;
  return false;
}

// The render queue of a menu button: the profile dialogs' buttons above
// their plate, the profile page's below the list.
int ButtonQueue(const std::string& role) {
  // CreateMenuButton puts the caption one queue higher than the button, so a dialog button at 16
  // has its caption at 17 and a page button at 11 has it at 12.
  if (IsOneOf(role, {"profiles_delete_ok", "profiles_delete_cancel", "profiles_create_ok", "profiles_create_cancel",
                     "player_exist_ok", "profiles_select_ok", "profiles_select_cancel"}))
    return 16;
  if (IsOneOf(role, {"profiles_back", "profiles_create", "profiles_delete", "profiles_select"})) return 11;
  return 14;
}

// The display name of key code `code`, from the key name table; the code's
// number when the table has no entry for it.
std::u16string KeyName(int code) {
  std::u16string name = GetTextLineString("txt/key_tokens.txt", code);
  if (name.empty()) {
    ENGINE_LOG(3, "menu: no name for key %d in txt/key_tokens.txt", code);
    // Decimal digits are ASCII, so copying them one by one into UTF-16 is exact: code 200 gives
    // "200".
    const std::string digits = std::to_string(code);
    name.assign(digits.begin(), digits.end());
  }
  return name;
}

// The click of the effects volume bar, at most once per half second of
// summed frame time while the bar keeps moving.
void EffectsBarClick() {
  // Each event of the bar adds the current frame time: with 0.2 s frames and a timer at zero, the
  // third event reaches 0.6 and clicks. The timer is reset even when no sound source was returned,
  // so a missing sound is asked for no more often than a present one.
  BarClickTimer += FrameTime.load();
  if (std::fabs(BarClickTimer) <= 0.5f) return;
  if (SoundSource* click = GetSoundSource("sounds/menu/click1.wav", false, false, false)) {
    const D3DXVECTOR3 at = ListenerPositionNow();
    const float position[3] = {at.x, at.y, at.z};
    click->SetPlacement(position, 0.0f, 1000.0f, 1.0f);
    click->Play(false, true, false, true);
  }
  BarClickTimer = 0.0f;
}

void OnBarEvent(MenuManager& menu, SIInterfaceElement* element, int code) {
  if (code != kSIEventBarReleased && code != kSIEventBarUp && code != kSIEventBarDown && code != kSIEventBarDragged)
    return;
  // The cast relies on OnElementEvent having seen type kSIBar. Volumes are kept as whole percent,
  // cut off rather than rounded: 0.5 is stored as 50. CreateBars does the reverse, so a change of
  // scale has to be made in both places.
  const float value = static_cast<SIBar*>(element)->GetValue();
  const std::string& name = element->name;
  if (name == menu.barPrefix + "sound_effects") {
    SoundVolume = static_cast<int32_t>(value * 100.0f);
    EffectsBarClick();
  } else if (name == menu.barPrefix + "sound_music") {
    MusicVolume = static_cast<int32_t>(value * 100.0f);
  } else if (name == menu.barPrefix + "mouse_speed") {
    // The settings loader takes a mouse speed above 0.5 only; the bar's left
    // end stays just inside that, so it survives the next start.
    MouseSpeed = std::max(value + 0.5f, 0.51f);
  }
}

void OnCheckEvent(MenuManager& menu, SIInterfaceElement* element, int code) {
  if (code != kSIEventChecked) return;
  // "sound_mute" and "Plaincamera" are stored inverted: a tick writes 0 to SoundNotMuted or
  // PlainCameraOff. Ticking Mirror, Inking or fur also sets GraphicsQuality to 5, while clearing
  // the tick leaves the quality as it is.
  const bool ticked = static_cast<SICheck*>(element)->IsChecked();
  const std::string& name = element->name;
  const std::string& p = menu.checkPrefix;
  if (name == p + "sound_mute") {
    SoundNotMuted = ticked ? 0 : 1;
  } else if (name == p + "Mirror") {
    Mirrors = ticked ? 1 : 0;
    if (ticked) GraphicsQuality = 5;
  } else if (name == p + "Inking") {
    Inking = ticked ? 1 : 0;
    if (ticked) GraphicsQuality = 5;
  } else if (name == p + "fur") {
    Fur = ticked ? 1 : 0;
    if (ticked) GraphicsQuality = 5;
  } else if (name == p + "cameraAutoTracking") {
    CameraAutoTracking = ticked ? 1 : 0;
  } else if (name == p + "Plaincamera") {
    PlainCameraOff = ticked ? 0 : 1;
  }
}

void OnButtonClick(MenuManager& menu, SIInterfaceElement* element) {
  const std::string& name = element->name;
  // Whole names are compared, so "start_game" does not catch "start_game_start" and the order of
  // the tests is free. A name that matches no role here ends in OnKeyButtonClicked, which makes
  // its own check.
  auto is = [&](const char* role) { return name == menu.buttonPrefix + role; };
  if (is("settings")) {
    menu.ShowSettingsPage();
  } else if (is("start_game")) {
    menu.ShowStartGamePage();
  } else if (is("start_game_back")) {
    menu.ShowMainPage();
  } else if (is("start_game_start")) {
    menu.StartSelectedLevel();
  } else if (is("start_game_next")) {
    menu.NextLevel();
  } else if (is("start_game_previous")) {
    menu.PrevLevel();
  } else if (is("profiles_delete")) {
    menu.ShowDeleteProfileDialog();
  } else if (is("profiles_select")) {
    menu.ShowSelectProfileDialog();
  } else if (is("profiles_create")) {
    menu.ShowCreateProfileDialog();
  } else if (is("profiles_select_ok")) {
    const std::u16string player = MenuSelectedPlayerRow(menu);
    menu.SetCurrentPlayer(player);
    menu.ShowProfilesPage();
    menu.SetButtonsInputActive(true);
  } else if (is("profiles_select_cancel") || is("profiles_delete_cancel") || is("profiles_create_cancel")) {
    menu.ShowProfilesPage();
    menu.SetButtonsInputActive(true);
  } else if (is("player_exist_ok")) {
    // Returns to the name dialog by way of the profile page. Button input is not switched on here,
    // unlike in the branches that end on the profile page itself.
    menu.ShowProfilesPage();
    menu.ShowCreateProfileDialog();
  } else if (is("profiles_create_ok")) {
    menu.ShowProfilesPage();
    SIStaticText* edit = menuwidgets::FindText(menu.textEditPrefix + "_editName");
    if (!edit) {
      // No name edit (its description file did not load): no name to make a
      // player of; the profile page stays usable.
      ENGINE_LOG(3, "menu: no name edit to read a new player's name from");
      menu.SetButtonsInputActive(true);
      return;
    }
    const std::u16string player = edit->GetText();
    // A name already taken leaves the current player unchanged and opens the notice, whose ok
    // button leads back to the name dialog. Only a new name is made current.
    if (menu.PlayerExists(player)) {
      menu.ShowPlayerExistDialog();
    } else {
      menu.SetCurrentPlayer(player);
      menu.SetButtonsInputActive(true);
    }
  } else if (is("profiles_delete_ok")) {
    menu.DeleteSelectedPlayer();
    menu.ShowProfilesPage();
    menu.SetButtonsInputActive(true);
    // Tested after the deletion, so removing the only player ends in the create dialog, opened
    // over the profile page.
    if (ProfileNames.empty()) menu.ShowCreateProfileDialog();
  } else if (is("settings_back") || is("profiles_back")) {
    menu.ShowMainPage();
  } else if (is("exit")) {
    // OnBarEvent and OnCheckEvent change their settings without calling SaveConfig; leaving
    // through this button does call it.
    QuitRequested = 1;
    SaveConfig(0);
  } else if (is("profile")) {
    menu.ShowProfilesPage();
  } else if (is("save_load")) {
    menu.ShowSavesPage();
  } else if (is("saves_save")) {
    menu.SaveIntoSelectedSlot();
  } else if (is("saves_load")) {
    menu.LoadSelectedSlot();
  } else if (is("saves_back")) {
    menu.ShowMainPage();
  } else {
    menu.OnKeyButtonClicked(element);
  }
}

}  // namespace menucontrols

void CreateMenuButton(MenuManager& menu, const std::string& role, int queue, MenuCaptionLayout layout) {
  const std::string name = menu.buttonPrefix + role;
  addButtonFromXml(name, "scripts/interface/button_" + role + ".xml", std::string(), false);
  // The unchecked cast is valid only because the lookup asks for the same type; the result may be
  // null, and the steps below allow for that.
  auto* button = static_cast<SIButton*>(menuwidgets::FindOfType(name, kSIButton));
  if (button) {
    button->SetEnabled(true);
    button->SetEventCallback(&MenuManager::OnElementEvent);
    button->SetRenderQueue(queue);
  }
  const int textIndex = button ? button->textIndex : -1;
  // A key-binding button shows its key on itself; a caption beside it only
  // when its file names one (-1 would show the whole text table).
  if (layout == MenuCaptionLayout::Left && textIndex < 0) return;
  const std::string caption = menu.textPrefix + role;
  addStaticTextFromUniFile(caption, "txt/system.txt", static_cast<uint32_t>(textIndex));
  auto* text = static_cast<SIStaticText*>(menuwidgets::FindOfType(caption, kSIStaticText));
  if (!text) return;
  text->SetRenderQueue(queue + 1);
  if (menucontrols::IsOneOf(role, {"settings", "start_game", "exit", "profile"}))
    text->SetFont(GetFont("font.ttf", 30, false, false, true));
  text->SetColor(InterfaceTextColor);
  // Without the button there is no rectangle to lay the caption out against.
  if (!button) return;
  const SIRect r = button->rect;
  // Interface rectangles are fractions of the screen, so the pixel height of the text is divided
  // by the screen height; a height of 0 gives 0 instead of a division by zero.
  const float lineHeight = ScreenHeight > 0.0f ? text->MeasureTextHeight(u"1") / ScreenHeight : 0.0f;
  // Puts the text's middle an eighth of a line above the button's. For a button from 0.40 to 0.50
  // and a line of 0.04, the middle is 0.45, the top 0.425 and the bottom 0.465, so the text is
  // centred on 0.445.
  const float top = r.y1 + (r.y2 - r.y1) * 0.5f - lineHeight * 0.625f;
  if (layout == MenuCaptionLayout::Centred) {
    text->centered = true;
    // The rectangle of a centred text starts at the button's middle, not at its left edge: a
    // button from 0.40 to 0.60 gives 0.50 to 0.60. CreateBars lays out its labels the same way.
    text->SetRect(r.x1 + (r.x2 - r.x1) * 0.5f, top, r.x2, top + lineHeight);
  } else {
    // A strip 0.24 wide that ends 0.01 before the button: a left edge of 0.50 gives 0.25 to 0.49.
    text->SetRect(r.x1 - 0.25f, top, r.x1 - 0.01f, top + lineHeight);
  }
}

void MenuManager::CreateButtons() {
  size_t count = buttonNames.size();
  // A buttonCount of -1 stands for the whole list; other negative values give no buttons, and a
  // count beyond the list is cut to its size.
  if (buttonCount != -1) count = std::min(count, static_cast<size_t>(std::max(buttonCount, 0)));
  for (size_t i = 0; i < count; ++i) {
    const std::string role = buttonNames[i];
    CreateMenuButton(*this, role, menucontrols::ButtonQueue(role), MenuCaptionLayout::Centred);
  }
  // Fixes the border between menu buttons and names appended later. With 20 names the count
  // becomes 20, and the first key role then stands at index 20, where OnKeyButtonClicked begins
  // its search.
  if (buttonCount == -1) buttonCount = static_cast<int32_t>(buttonNames.size());
}

void MenuManager::CreateBars() {
  for (const std::string& role : barNames) {
    const std::string name = barPrefix + role;
    addInterfaceElement(name, kSIBar, "scripts/interface/bar_" + role + ".xml");
    auto* bar = static_cast<SIBar*>(menuwidgets::FindOfType(name, kSIBar));
    if (bar) {
      bar->SetRenderQueue(15);
      bar->SetEventCallback(&MenuManager::OnElementEvent);
    }
    const std::string label = textPrefix + role;
    addStaticTextFromUniFile(label, "txt/system.txt", static_cast<uint32_t>(bar ? bar->textIndex : -1));
    auto* text = static_cast<SIStaticText*>(menuwidgets::FindOfType(label, kSIStaticText));
    if (!text) continue;
    text->centered = true;
    if (bar) {
      const SIRect r = bar->rect;
      // The label stands above the bar, 1.35 bar heights tall: a bar from 0.50 to 0.54 gets a
      // label from 0.446 down to 0.50.
      text->SetRect(r.x1 + (r.x2 - r.x1) * 0.5f, r.y1 - (r.y2 - r.y1) * 1.35f, r.x2, r.y1);
    }
    text->SetRenderQueue(15);
    text->SetColor(InterfaceTextColor);
  }
  // The inverse of OnBarEvent: volume 50 becomes 0.5 and mouse speed 1.25 becomes 0.75. Settings
  // outside the bar's range are clamped, so a mouse speed of 2 shows as a full bar while the
  // setting itself stays 2.
  const struct {
    const char* role;
    float value;
  } values[] = {{"sound_effects", SoundVolume * 0.01f},
                {"sound_music", MusicVolume * 0.01f},
                {"mouse_speed", MouseSpeed - 0.5f}};
  for (const auto& v : values)
    if (auto* bar = static_cast<SIBar*>(menuwidgets::FindOfType(barPrefix + v.role, kSIBar)))
      bar->SetValue(std::clamp(v.value, 0.0f, 1.0f));
}

void MenuManager::CreateCheckBoxes() {
  for (const std::string& role : checkNames) {
    const std::string name = checkPrefix + role;
    addInterfaceElement(name, kSICheck, "scripts/interface/check_" + role + ".xml");
    if (SIInterfaceElement* box = menuwidgets::FindOfType(name, kSICheck)) {
      box->SetRenderQueue(15);
      box->SetEventCallback(&MenuManager::OnElementEvent);
    }
    menuwidgets::SetColor(name + "_text", InterfaceTextColor);
  }
  // Uses the same inversions as OnCheckEvent: a box for a setting kept as "not" or "off" is ticked
  // when the variable is 0. A new check box needs an entry here and a branch there.
  const struct {
    const char* role;
    bool ticked;
  } states[] = {{"sound_mute", SoundNotMuted == 0}, {"Mirror", Mirrors != 0},
                {"Inking", Inking != 0},            {"fur", Fur != 0},
                {"cameraAutoTracking", CameraAutoTracking != 0}, {"Plaincamera", PlainCameraOff == 0}};
  for (const auto& s : states)
    if (auto* box = static_cast<SICheck*>(menuwidgets::FindOfType(checkPrefix + s.role, kSICheck)))
      box->SetChecked(s.ticked);
}

void MenuManager::OnElementEvent(SIInterfaceElement* element, int code) {
  // Attaching the handler calls it at once (code 12): ignored before the
  // menu is asked for, as the menu may be attaching it while it is built.
  if (!element || code == kSIEventCallbackSet) return;
  MenuManager& menu = *GetMenuManager();
  switch (element->type) {
    case kSIButton:
      if (code == kSIEventEnter) {
        // While a key is awaited, passing over other buttons lights none of them; the leave event
        // is handled regardless, so a button lit before the wait can still go dark.
        if (menu.bindingSlot == kNoActionSlot) menu.HighlightButton(element->name, true);
      } else if (code == kSIEventLeave) {
        menu.HighlightButton(element->name, false);
      } else if (code == kSIEventClickEnded) {
        menucontrols::OnButtonClick(menu, element);
      }
      break;
    case kSITextEdit:
      // Ending the input in the name edit sets the player without a click on the ok button. The
      // text is copied out before the page changes.
      if (code == kSIEventInputEnded && element->name == menu.textEditPrefix + "_editName") {
        const std::u16string player = static_cast<SIStaticText*>(element)->GetText();
        menu.SetCurrentPlayer(player);
        menu.ShowProfilesPage();
        menu.SetButtonsInputActive(true);
      }
      break;
    case kSIBar:
      menucontrols::OnBarEvent(menu, element, code);
      break;
    case kSICheck:
      menucontrols::OnCheckEvent(menu, element, code);
      break;
    default:
      break;
  }
}

void MenuManager::OnKeyButtonClicked(SIInterfaceElement* button) {
  if (!button || button->name.compare(0, buttonPrefix.size(), buttonPrefix) != 0) return;
  const std::string role = button->name.substr(buttonPrefix.size());
  // Only names from index buttonCount onwards can start a binding. An ordinary menu button without
  // a branch in OnButtonClick is therefore ignored here, even if its role were also the name of an
  // action.
  const size_t first = static_cast<size_t>(std::max(buttonCount, 0));
  if (first >= buttonNames.size() || std::find(buttonNames.begin() + static_cast<std::ptrdiff_t>(first),
                                               buttonNames.end(), role) == buttonNames.end())
    return;
  const int slot = ActionNameToSlot(role);
  if (slot != kNoActionSlot) BeginKeyCapture(slot);
  menuwidgets::SetColor(button->name + "_text", InterfaceTextColor);
}

void MenuManager::BeginKeyCapture(int slot) {
  // The range test protects the later indexing of ActionKeyTable. A second call before a key is
  // pressed simply moves the wait to the new slot.
  if (slot < 0 || slot >= kActionSlotCount) return;
  bindingSlot = slot;
  menuwidgets::SetVisible(kMenuClickKeyPrompt, true);
}

bool MenuManager::KeyCaptureStep() {
  if (bindingSlot == kNoActionSlot) return false;
  if (bindingSlot < 0 || bindingSlot >= kActionSlotCount) {
    bindingSlot = kNoActionSlot;
    return false;
  }
  // Code 0 means no key is down, so the wait goes on and false is returned; true comes back only
  // from the call that binds a key.
  const uint8_t code = FindPressedKeyCode();
  if (code == 0) return false;
  // A key belongs to one action: every slot that had it loses it.
  for (int i = 0; i < kActionSlotCount; ++i) {
    // Clearing has to come before the assignment below, because the loop also visits the slot
    // being bound. If slot 2 holds code 17 and slot 4 is being bound to 17, slot 2 drops to 0 and
    // shows "...", then slot 4 receives 17.
    if (ActionKeyTable[i] != code) continue;
    ActionKeyTable[i] = 0;
    const std::string action = ActionSlotName(i);
    if (action.empty()) continue;
    const std::string textName = buttonPrefix + action + "_text";
    if (SIStaticText* text = menuwidgets::FindText(textName)) {
      text->SetText(u"...");
      CenterTextInParent(textName);
    }
  }
  ActionKeyTable[bindingSlot] = code;
  const std::string textName = buttonPrefix + ActionSlotName(bindingSlot) + "_text";
  if (SIStaticText* text = menuwidgets::FindText(textName)) {
    text->SetText(menucontrols::KeyName(code));
    text->SetColor(InterfaceTextColor);
    CenterTextInParent(textName);
  }
  // Ends the wait; without this the next call would go on reading keys and rebind the same action.
  bindingSlot = kNoActionSlot;
  SaveConfig(0);
  menuwidgets::SetVisible(kMenuClickKeyPrompt, false);
  return true;
}

void MenuManager::CreateKeyButtons() {
  for (const char* role : kMenuKeyRoles) {
    // The role is listed even when its button cannot be made; the steps that need the button are
    // then skipped for this role alone.
    buttonNames.push_back(role);
    CreateMenuButton(*this, role, 14, MenuCaptionLayout::Left);
    const std::string buttonName = buttonPrefix + role;
    if (!menuwidgets::FindOfType(buttonName, kSIButton)) continue;
    const std::string textName = buttonName + "_text";
    // The text child may already exist once the button is made; otherwise an empty one is added
    // and attached, since KeyCaptureStep finds it by this name.
    if (!menuwidgets::Find(textName)) {
      if (ScripInterfaceManager* m = GetWidgetManager()) {
        // The registry lock covers just the direct call on the manager and is released before the
        // parent is set.
        std::lock_guard<std::recursive_mutex> lock(m->RegistryLock());
        m->AddStaticTextFromUniFile(textName, std::string(), -1);
      }
      siElementSetParent(textName, buttonName);
    }
    SIStaticText* text = menuwidgets::FindText(textName);
    if (!text) continue;
    const int slot = ActionNameToSlot(role);
    // The slot is tested before it is used as an index. Key 0 means unbound and is shown as "...",
    // the same mark KeyCaptureStep writes when an action loses its key.
    const uint8_t key = slot != kNoActionSlot ? ActionKeyTable[slot] : 0;
    text->SetText(key != 0 ? menucontrols::KeyName(key) : std::u16string(u"..."));
    text->SetColor(InterfaceTextColor);
    CenterTextInParent(textName);
  }
  addStaticText(kMenuClickKeyPrompt, "scripts/interface/text_click_key.xml");
  if (SIInterfaceElement* prompt = menuwidgets::Find(kMenuClickKeyPrompt)) {
    prompt->SetRenderQueue(15);
    // Visible at once if a binding is already waiting when the controls are built, otherwise
    // hidden until BeginKeyCapture shows it.
    prompt->SetVisible(bindingSlot != kNoActionSlot);
  }
}
