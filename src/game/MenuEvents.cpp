// The front-end menu's event handler (every operable menu element carries
// it) and the key binding of the settings.
#include <algorithm>
#include <cmath>

#include "LUA/SIListBox.h"
#include "LUA/SIManager.h"
#include "LUA/SISwitcher.h"
#include "LUA/SITextEdit.h"
#include "LUA/ScriptInterface.h"
#include "LUA/siButton.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "game/ActionKeys.h"
#include "game/Menu.h"
#include "game/TextTables.h"
#include "render/FrameClock.h"
#include "sound/SoundSources.h"

namespace {

// The mouse bar's left end maps just above the lowest speed the settings
// loader keeps (0.5 itself would be reset to 1.0 at the next start).
constexpr float kLowestMouseSpeed = 0.51f;

// Plays nothing when no sound source comes back.
void PlayBarClick() {
  SoundSource* click = GetSoundSource("sounds/menu/click1.wav", false, false, false);
  if (click) PlaySoundAtListener(click, 0.0f, 1000.0f, 1.0f);
}

}  // namespace

// Being static, the handler has no menu of its own and takes it from MenuEventTarget. A null
// element, a missing menu or the event for the callback's own setting ends here, so HandleEvent
// can use the element unchecked.
void MenuManager::OnElementEvent(SIInterfaceElement* element, int code) {
  MenuManager* menu = MenuEventTarget();
  if (element && menu && code != kSIEventCallbackSet) menu->HandleEvent(element, code);
}

// Chooses first by element type, then by the role that Role takes from the element's name and the
// prefix of its kind. Element types without a case are ignored.
void MenuManager::HandleEvent(SIInterfaceElement* element, int code) {
  const std::string& name = element->name;
  switch (element->type) {
    case kSIButton: {
      if (code == kSIEventEnter) {
        // A bindingSlot other than 128 means a key is awaited, and no new button lights up
        // meanwhile. Leaving is not held back, so a button lit before the wait can still go dark.
        if (bindingSlot == 128) HighlightButton(name, true);
        return;
      }
      if (code == kSIEventLeave) {
        HighlightButton(name, false);
        return;
      }
      if (code != kSIEventClickEnded) return;
      const std::string role = Role(name, buttonPrefix);
      const std::string list = listPrefix + "player";
      if (role == "settings") {
        ShowSettingsPage();
      } else if (role == "start_game") {
        ShowStartGamePage();
      } else if (role == "start_game_back") {
        ShowMainPage();
      } else if (role == "start_game_start") {
        StartSelectedLevel();
      } else if (role == "start_game_next") {
        NextLevel();
      } else if (role == "start_game_previous") {
        PrevLevel();
      } else if (role == "profiles_delete") {
        ShowDeleteProfileDialog();
      } else if (role == "profiles_select") {
        ShowSelectProfileDialog();
      } else if (role == "profiles_create") {
        ShowCreateProfileDialog();
      } else if (role == "profiles_select_ok") {
        // With nothing selected the text is empty, and SetCurrentPlayer turns that into "Player".
        SetCurrentPlayer(listBoxGetSelectedText(list));
        ShowProfilesPage();
        SetButtonsInputActive(true);
      } else if (role == "profiles_select_cancel" || role == "profiles_delete_cancel" ||
                 role == "profiles_create_cancel") {
        ShowProfilesPage();
        SetButtonsInputActive(true);
      } else if (role == "player_exist_ok") {
        ShowProfilesPage();
        ShowCreateProfileDialog();
      } else if (role == "profiles_create_ok") {
        ShowProfilesPage();
        ScripInterfaceManager* m = GetWidgetManager();
        // The lookup asks for the element type as well as the name, which the cast relies on.
        // Without a manager or edit field the typed name counts as empty.
        auto* edit = m ? static_cast<SITextEdit*>(m->FindElementOfType(textEditPrefix + "_editName", kSITextEdit))
                       : nullptr;
        const std::u16string typed = edit ? edit->GetText() : std::u16string();
        // A name already listed leads to the dialog and leaves the current player as it was.
        if (PlayerExists(typed)) {
          ShowPlayerExistDialog();
        } else {
          SetCurrentPlayer(typed);
          SetButtonsInputActive(true);
        }
      } else if (role == "profiles_delete_ok") {
        DeleteSelectedPlayer();
        ShowProfilesPage();
        SetButtonsInputActive(true);
        // Runs after the profiles page is up, so the create dialog opens on top of it when the
        // last player is gone.
        if (ProfileNames.empty()) ShowCreateProfileDialog();
      } else if (role == "settings_back" || role == "profiles_back") {
        ShowMainPage();
      } else if (role == "exit") {
        QuitRequested = 1;
        SaveConfig(0);
      } else if (role == "profile") {
        ShowProfilesPage();
      } else if (role == "save_game" || role == "load_game") {
        ShowSaveLoadPage(role == "save_game");
      } else {
        // Must stay the last branch: a button role not named above is tried as a key button, and
        // OnKeyButtonClicked drops it if it is not one.
        OnKeyButtonClicked(element);
      }
      return;
    }
    case kSITextEdit:
      if (code == kSIEventInputEnded && name == textEditPrefix + "_editName") {
        // Ending the input skips the PlayerExists test of the OK button, so a listed name simply
        // becomes the current player.
        SetCurrentPlayer(static_cast<SITextEdit*>(element)->GetText());
        ShowProfilesPage();
        SetButtonsInputActive(true);
      }
      return;
    case kSIBar: {
      if (code != kSIEventBarReleased && code != kSIEventBarUp && code != kSIEventBarDown &&
          code != kSIEventBarDragged)
        return;
      const float value = static_cast<SIBar*>(element)->GetValue();
      const std::string role = Role(name, barPrefix);
      if (role == "sound_effects") {
        // The cast cuts the fraction: a bar value of 0.756 is stored as 75.
        SoundVolume = static_cast<int32_t>(value * 100.0f);
        // Time adds up per bar event, not per frame, to keep a drag from clicking at each step.
        // With a frame time of 0.125, four events reach exactly 0.5, which is not enough, and the
        // fifth one clicks.
        BarClickTimer += FrameTime.load();
        if (std::fabs(BarClickTimer) > 0.5f) {
          PlayBarClick();
          BarClickTimer = 0.0f;
        }
      } else if (role == "sound_music") {
        MusicVolume = static_cast<int32_t>(value * 100.0f);
      } else if (role == "mouse_speed") {
        // A bar value of 0.75 gives 1.25, while 0.0 gives 0.5 and is lifted to 0.51.
        MouseSpeed = std::max(value + 0.5f, kLowestMouseSpeed);
      }
      return;
    }
    case kSICheck: {
      if (code != kSIEventChecked) return;
      const bool ticked = static_cast<SICheck*>(element)->IsChecked();
      const std::string role = Role(name, checkPrefix);
      if (role == "sound_mute") {
        // Stored the other way round: a tick means muted, so the flag becomes 0.
        SoundNotMuted = ticked ? 0 : 1;
      } else if (role == "Mirror" || role == "Inking" || role == "fur") {
        if (role == "Mirror") Mirrors = ticked;
        if (role == "Inking") Inking = ticked;
        if (role == "fur") Fur = ticked;
        // Ticking one of the three effects sets the quality to 5; clearing it leaves the quality
        // alone.
        if (ticked) GraphicsQuality = 5;
      } else if (role == "cameraAutoTracking") {
        CameraAutoTracking = ticked;
      } else if (role == "Plaincamera") {
        PlainCameraOff = ticked ? 0 : 1;
      }
      return;
    }
    default:
      return;
  }
}

// --- key binding ---

void MenuManager::OnKeyButtonClicked(SIInterfaceElement* button) {
  const std::string role = Role(button->name, buttonPrefix);
  // Key buttons are the names from index buttonCount on. The starting value -1 counts as 0, and
  // the min below keeps the search start inside the vector: a count of 5 with 3 names searches
  // nothing.
  const size_t first = static_cast<size_t>(std::max(buttonCount, 0));
  if (role.empty() || std::find(buttonNames.begin() + std::min(first, buttonNames.size()), buttonNames.end(), role) ==
                          buttonNames.end())
    return;
  const int slot = ActionNameToSlot(role);
  if (slot != kNoActionSlot) BeginKeyCapture(slot);
  siElementSetColor(button->name + "_text", InterfaceTextColor);
}

// Starts the wait for a key. CaptureKey ends it by setting bindingSlot back to 128 and hiding the
// prompt.
void MenuManager::BeginKeyCapture(int slot) {
  bindingSlot = slot;
  siElementShow("text_click_key");
}

// Gives the key to the waiting slot and takes it from any other, so one key never serves two
// actions. Code 0 is refused because 0 marks a slot without a key.
void MenuManager::CaptureKey(uint8_t code) {
  if (bindingSlot < 0 || bindingSlot >= kActionSlotCount || code == 0) return;
  for (int i = 0; i < kActionSlotCount; ++i) {
    if (ActionKeyTable[i] != code) continue;
    // Clearing has to come before the new binding is stored, since the loop also visits
    // bindingSlot. If slot 2 holds code 30 and slot 5 is waiting, slot 2 becomes 0 with the
    // caption "..." and slot 5 then gets 30.
    ActionKeyTable[i] = 0;
    const std::string action = ActionSlotName(i);
    if (action.empty()) continue;
    const std::string text = buttonPrefix + action + "_text";
    staticTextSetText(text, "...");
    CenterTextInParent(text);
  }
  ActionKeyTable[bindingSlot] = code;
  const std::string text = buttonPrefix + ActionSlotName(bindingSlot) + "_text";
  // The binding holds even when the caption element does not exist.
  if (FindInterfaceElement(text)) {
    staticTextSetTextWide(text, KeyTokenName(code));
    siElementSetColor(text, InterfaceTextColor);
    CenterTextInParent(text);
  }
  // Reset only now, because the caption lookup above still needs the slot.
  bindingSlot = 128;
  SaveConfig(0);
  siElementHide("text_click_key");
}
