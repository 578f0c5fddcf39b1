// The front-end menu object: its creation, the build of every menu element
// on the widget layer, the tear-down before a rebuild, leaving the menu for
// play, the per-frame step, and the ways into the menu from play.
#include "game/Menu.h"

#include <cstring>

#include "base/log/LogMgr.h"
#include "core/ActionKeys.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "game/menu/ComicsPlayer.h"
#include "game/menu/Credits.h"
#include "game/menu/MenuHooks.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/MenuWidgets.h"
#include "game/save/SaveSlots.h"
#include "platform/win32/process.h"
#include "scene/SceneRender.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIElementPanel.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SITextEdit.h"
#include "sound/SoundSets.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"

const SIColor InterfaceTextColor{255.0f, 101.0f, 24.0f, 0.0f};
const SIColor InterfaceHighlightColor{255.0f, 190.0f, 90.0f, 60.0f};
float BarClickTimer = 0.0f;

namespace menumanager {

MenuManager* g_menu = nullptr;
void (*g_postWorkerSync)() = nullptr;

struct PlateRow {
  const char* texture;
  int tex[4];
  float screen[4];
  int queue;
};

// One page plate: its sprite (plate name + "sprite"), the image showing it,
// its place, alpha blending and render queue.
void AddPlate(const std::string& name, const PlateRow& row) {
  const std::string sprite = name + "sprite";
  addScriptSprite(sprite, row.texture, row.tex[0], row.tex[1], row.tex[2], row.tex[3]);
  addStaticImage(name, sprite, std::string());
  if (SIInterfaceElement* e = menuwidgets::Find(name)) {
    e->SetRect(row.screen[0], row.screen[1], row.screen[2], row.screen[3]);
    e->blendType = 1;
    e->SetRenderQueue(row.queue);
  }
}

}  // namespace menumanager

SIListBox* AddMenuList(const std::string& name) {
  addListBox(name, std::string());
  auto* list = static_cast<SIListBox*>(menuwidgets::FindOfType(name, kSIListBox));
  if (!list) return nullptr;
  list->SetRenderQueue(14);
  list->SetEventCallback(&MenuManager::OnElementEvent);
  list->SetRect(0.361328125f, 0.234375f, 0.609375f, 0.59244794f);
  list->SetColor(InterfaceTextColor);
  list->rowHeight = 0.07f;
  return list;
}

void SetMenuWorkerSyncHook(void (*postWorkerSync)()) { menumanager::g_postWorkerSync = postWorkerSync; }

MenuManager* GetMenuManager() {
  if (menumanager::g_menu) return menumanager::g_menu;
  // The constructor stores the pointer before it builds: code that the build
  // reaches (the widgets call the event handler as soon as it is attached)
  // asks for the menu again and must find this one, not make another.
  new MenuManager();
  // The new menu starts from an empty working slot of the current profile.
  DeleteSavedGame();
  return menumanager::g_menu;
}

bool MenuManagerExists() { return menumanager::g_menu != nullptr; }

void DestroyMenuManagerForTests() {
  delete menumanager::g_menu;
  menumanager::g_menu = nullptr;
}

MenuManager::MenuManager() {
  menumanager::g_menu = this;
  Build();
  if (playerName.empty()) {
    ShowProfilesPage();
    ShowCreateProfileDialog();
  } else {
    ShowMainPage();
  }
}

MenuManager::~MenuManager() {
  if (menumanager::g_menu == this) menumanager::g_menu = nullptr;
}

void MenuManager::Build() {
  using menumanager::AddPlate;
  using menumanager::PlateRow;
  // 1. A rebuild with a current player deletes what it makes again.
  if (!profileFolder.empty()) DestroyElements();

  // 2. The page plates.
  const float dlg[4] = {0.25f, 0.36328125f, 0.75f, 0.63671875f};
  AddPlate(mainBackName, PlateRow{"textures/Interface/main_menu_back.dds", {0, 0, 1024, 768}, {0, 0, 1, 1}, 13});
  AddPlate(startGameBackName,
           PlateRow{"textures/Interface/start_game_back.dds", {0, 0, 1024, 768}, {0, 0, 1, 1}, 13});
  AddPlate(dialogBackName,
           PlateRow{"textures/Interface/player.dds", {0, 70, 512, 280}, {dlg[0], dlg[1], dlg[2], dlg[3]}, 15});
  playerExistBackName = "playerAlreadyExistBack";
  AddPlate(playerExistBackName,
           PlateRow{"textures/Interface/defeat.dds", {0, 65, 512, 275}, {dlg[0], dlg[1], dlg[2], dlg[3]}, 15});
  AddPlate(settingsBackName,
           PlateRow{"textures/Interface/settings_back.dds", {0, 0, 1024, 768}, {0, 0, 1, 1}, 13});
  AddPlate(profilesBackName,
           PlateRow{"textures/Interface/profiles_back.dds", {0, 0, 1024, 768}, {0, 0, 1, 1}, 10});

  // 3. The roles.
  for (const char* role :
       {"start_game", "profile", "settings", "exit", "settings_back", "profiles_back", "profiles_delete",
        "profiles_create", "profiles_select", "profiles_delete_ok", "profiles_delete_cancel", "profiles_create_ok",
        "profiles_create_cancel", "profiles_select_ok", "profiles_select_cancel", "start_game_back",
        "start_game_start", "start_game_next", "start_game_previous", "player_exist_ok"})
    buttonNames.push_back(role);
  for (const char* role : {"sound_effects", "sound_music", "mouse_speed"}) barNames.push_back(role);
  for (const char* role : {"cameraAutoTracking", "Plaincamera", "sound_mute", "Mirror", "Inking", "fur"})
    checkNames.push_back(role);

  // 4. The buttons with their captions, then the key-binding buttons and the
  // saved-game page's controls behind them.
  CreateButtons();
  CreateKeyButtons();
  CreateMenuSavesControls(*this);

  // 5. The name edit.
  const std::string editName = textEditPrefix + "_editName";
  addTextEdit(editName, "scripts/interface/textEdit_name.xml");
  if (auto* edit = static_cast<SITextEdit*>(menuwidgets::FindOfType(editName, kSITextEdit))) {
    edit->SetVisible(true);
    edit->SetRenderQueue(16);
    edit->SetEventCallback(&MenuManager::OnElementEvent);
    edit->SetColor(InterfaceTextColor);
    edit->SetMaxLength(10);
  }
  menuwidgets::SetQueue(textEditPrefix + "_editName_background", 15);

  // 6. The profile list.
  const std::string listName = listPrefix + "player";
  AddMenuList(listName);

  // 7. The known players as rows of the list.
  ScanProfiles();
  if (auto* list = static_cast<SIListBox*>(menuwidgets::FindOfType(listName, kSIListBox)))
    for (const std::u16string& name : ProfileNames) list->AddRow(name);

  // 8. The current player.
  LoadCurrentPlayer();

  // 9. The restart notice (hidden; its colour swings to red and back).
  const std::string restart = textPrefix + "_need_restart";
  addStaticTextFromUniFile(restart, "txt/system.txt", 16);
  if (SIStaticText* text = menuwidgets::FindText(restart)) {
    text->SetRenderQueue(15);
    text->SetRect(0.26f, 0.7f, 0.6f, 0.8f);
    text->SetVisible(false);
    text->SetColorLoop(true);
    text->StartColorLerp(SIColor{255.0f, 255.0f, 0.0f, 0.0f}, 3.0f);
  }

  // 10. Bars and check boxes.
  CreateBars();
  CreateCheckBoxes();
  // 11. The profile dialogs' texts.
  CreateDialogTexts();
  // 12. The level list and the current player's results.
  BuildLevelPage();
  RefreshLevelResults();
  // 13. The opening comics.
  comics.reset(new ComicsPlayer("scripts/comics/comics_1.xml"));
  ENGINE_LOG(2, "menu: built");
}

void MenuManager::DestroyElements() {
  for (const std::string& role : buttonNames) {
    siElementDeleteNow(buttonPrefix + role);
    siElementDeleteNow(textPrefix + role);
  }
  buttonNames.clear();
  for (const std::string& role : barNames) {
    siElementDeleteNow(barPrefix + role);
    siElementDeleteNow(textPrefix + role);
  }
  barNames.clear();
  for (const std::string& role : checkNames) siElementDeleteNow(checkPrefix + role);
  checkNames.clear();
  for (const std::string* plate : {&mainBackName, &dialogBackName, &settingsBackName, &profilesBackName})
    siElementDeleteNow(*plate);
  siElementDeleteNow(textEditPrefix + "_editName");
  comics.reset();
}

void EnterMenuFromPlay() {
  LevelStartMinutes = static_cast<float>(timeGetTime()) / 60000.0f;
  CopyFrameToMenuBackground();
  SuspendAllSounds();
  SetAllSoundsVolume(-10000);
  ApplyMenuSoundsVolume();
  OpenMenuMainPage();
}

void OpenMenuMainPage() {
  MenuManager* menu = GetMenuManager();
  menu->Build();
  menu->ShowMainPage();
  MenuState = 1;
  std::strncpy(MenuMusicName, "music//menu.ogg", sizeof MenuMusicName - 1);
}

void StartEndComics() {
  MenuState = 1;
  MenuManager* menu = GetMenuManager();
  menu->Build();
  menu->ShowMainPage();
  menu->PlayEndComics();
}

void CloseOverlayPage() {}
void CloseMenuTextFile() { CloseCredits(); }
void CloseVolumePage() {}
void ReleaseMenuPicture() {}
void ReleaseMenuPageTextures() {}

void MenuManager::Close(bool noResume) {
  SaveConfig(0);
  menuActive = false;
  HideAllPages();
  // The click that closed the menu must not fire in play.
  FireKeyBlocked = true;
  MenuState = 0;
  StopMusicAndAmbientStream();
  if (!noResume) {
    if (cv::multicore.load() != 0 && cv::deffered == 1 && menumanager::g_postWorkerSync)
      menumanager::g_postWorkerSync();
    ResumeAllSounds();
  }
  if (ScripInterfaceManager* manager = GetWidgetManager()) manager->StopInterfaceSounds();
  ENGINE_LOG(2, "menu: closed");
}

void MenuManager::Update() {
  // 1. A key binding waiting for its key.
  if (bindingSlot != kNoActionSlot) KeyCaptureStep();
  // 2. The level choice page.
  if (pageId == kMenuPageStartGame) UpdateLevelPage(FrameTime.load());
  // 3. The comics pages.
  if ((pageId != kMenuPageIntroComics && pageId != kMenuPageEndComics) || !comics) return;
  comics->Update();
  if (comics->IsNextComicsDue()) {
    const std::string next = comics->GetNextComicsName();
    comics.reset(new ComicsPlayer(next));
  }
  bool skip = MouseState.b1Down && !PrevMouseState.b1Down;
  if (!skip && comics->AllPagesShown() && comics->GetNextComicsName().empty() && FindPressedKeyCode() != 0)
    skip = true;
  if (!skip) return;
  if (!comics->AllPagesShown()) {
    comics->SkipToNextPage();
    return;
  }
  const std::string next = comics->GetNextComicsName();
  if (!next.empty()) {
    comics.reset(new ComicsPlayer(next));
  } else if (pageId == kMenuPageIntroComics) {
    if (selectedLevel >= 0 && selectedLevel < static_cast<int32_t>(levels.size())) {
      RequestLevelLoad(levels[static_cast<size_t>(selectedLevel)].levelPath.c_str(), 0);
      Close(false);
    } else {
      // No level to start: back to the main page rather than into play
      // without a level.
      ENGINE_LOG(3, "menu: no level %d to start after the comics", selectedLevel);
      ShowMainPage();
    }
  } else {
    ShowCreditsPage();
    comics.reset(new ComicsPlayer("scripts/comics/comics_1.xml"));
  }
}
