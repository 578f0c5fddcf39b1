#include "game/Menu.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <memory>

#include "LUA/LogMgr.h"
#include "LUA/SIElementPanel.h"
#include "LUA/SIManager.h"
#include "LUA/SISwitcher.h"
#include "LUA/SIStaticText.h"
#include "LUA/SITextEdit.h"
#include "LUA/ScriptInterface.h"
#include "LUA/siButton.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "game/PlayerController.h"
#include "game/SaveLoadPage.h"
#include "game/SpriteMenu.h"
#include "game/save/SaveSlots.h"
#include "platform/win32/process.h"
#include "core/Console.h"
#include "core/StringUtil.h"
#include "game/ActionKeys.h"
#include "game/ComicsPlayer.h"
#include "game/HudMessages.h"
#include "game/Interface.h"
#include "game/CreditsScroller.h"
#include "game/TextTables.h"
#include "persons/PersonControl.h"
#include "render/Font.h"
#include "render/FrameClock.h"
#include "render/RenderSurfaces.h"
#include "render/ZonePortals.h"
#include "render/Video.h"
#include "sound/SoundSets.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelTrigger.h"
#include "game/UserDataFolder.h"
#include "world/TriggerActions.h"

const SIColor InterfaceTextColor{255.0f, 101.0f, 24.0f, 0.0f};
const SIColor InterfaceHighlightColor{255.0f, 190.0f, 90.0f, 60.0f};
std::set<std::u16string> ProfileNames;
uint8_t GameEnded = 0;
float BarClickTimer = 0.0f;

namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::unique_ptr<MenuManager> g_menu;
// The menu whose elements raise events: the newest one made.
MenuManager* g_eventTarget = nullptr;

const char* const kButtonRoles[] = {"start_game",         "profile",
                                    "settings",           "exit",
                                    "settings_back",      "profiles_back",
                                    "profiles_delete",    "profiles_create",
                                    "profiles_select",    "profiles_delete_ok",
                                    "profiles_delete_cancel", "profiles_create_ok",
                                    "profiles_create_cancel", "profiles_select_ok",
                                    "profiles_select_cancel", "start_game_back",
                                    "start_game_start",   "start_game_next",
                                    "start_game_previous", "player_exist_ok",
                                    "save_game",          "load_game"};
const char* const kBarRoles[] = {"sound_effects", "sound_music", "mouse_speed"};
const char* const kCheckRoles[] = {"cameraAutoTracking", "Plaincamera", "sound_mute", "Mirror", "Inking", "fur"};

struct Plate {
  const char* name;
  const char* texture;
  int tx1, ty1, tx2, ty2;
  float x1, y1, x2, y2;
  uint8_t queue;
};
const Plate kPlates[] = {
    {"MainMenuBack", "textures/Interface/main_menu_back.dds", 0, 0, 1024, 768, 0, 0, 1, 1, 13},
    {"StartGameBack", "textures/Interface/start_game_back.dds", 0, 0, 1024, 768, 0, 0, 1, 1, 13},
    {"DialogBack", "textures/Interface/player.dds", 0, 70, 512, 280, 0.25f, 0.36328125f, 0.75f, 0.63671875f, 15},
    {"playerAlreadyExistBack", "textures/Interface/defeat.dds", 0, 65, 512, 275, 0.25f, 0.36328125f, 0.75f,
     0.63671875f, 15},
    {"SettingsBack", "textures/Interface/settings_back.dds", 0, 0, 1024, 768, 0, 0, 1, 1, 13},
    {"ProfilesBack", "textures/Interface/profiles_back.dds", 0, 0, 1024, 768, 0, 0, 1, 1, 10},
};

bool IsOneOf(const std::string& role, std::initializer_list<const char*> roles) {
  for (const char* r : roles)
    if (role == r) return true;
  return false;
}

bool IsDialogButton(const std::string& role) {
  return IsOneOf(role, {"profiles_delete_ok", "profiles_delete_cancel", "profiles_create_ok", "profiles_create_cancel",
                        "player_exist_ok", "profiles_select_ok", "profiles_select_cancel"});
}

bool IsProfilePageButton(const std::string& role) {
  return IsOneOf(role, {"profiles_back", "profiles_create", "profiles_delete", "profiles_select"});
}

SIInterfaceElement* Find(const std::string& name, int type) {
  ScripInterfaceManager* m = GetWidgetManager();
  return m ? m->FindElementOfType(name, type) : nullptr;
}

SIStaticText* FindText(const std::string& name) {
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m) return nullptr;
  SIInterfaceElement* e = m->FindElement(name);
  if (!e || (e->type != kSIStaticText && e->type != kSITextEdit)) return nullptr;
  return static_cast<SIStaticText*>(e);
}

void Show(const std::string& name, bool on) {
  if (ScripInterfaceManager* m = GetWidgetManager())
    if (SIInterfaceElement* e = m->FindElement(name)) e->SetVisible(on);
}

}  // namespace

// --- the object ---

MenuManager* GetMenuManager() {
  if (g_menu) return g_menu.get();
  // With a level named on the command line that level starts at once; the
  // menu shows its pages when the player asks for it (Escape).
  // The menu's elements live in the widget manager, which lasts the program.
  CreateWidgetManager();
  g_menu = std::make_unique<MenuManager>(!LoadLevelFromCommandLine);
  return g_menu.get();
}

MenuManager* FindMenuManager() { return g_menu.get(); }

void DestroyMenuManager() { g_menu.reset(); }

MenuManager::MenuManager(bool showPage) {
  g_eventTarget = this;
  Build();
  if (!showPage) {
    HideAllPages();
    awaitingCommandLineLevel = true;
    return;
  }
  if (playerName.empty()) {
    ShowProfilesPage();
    ShowCreateProfileDialog();
  } else {
    ShowMainPage();
  }
}

MenuManager::~MenuManager() {
  if (g_eventTarget == this) g_eventTarget = nullptr;
}

MenuManager* MenuEventTarget() { return g_eventTarget; }

void MenuManager::ShowStartPage() {
  ShowMainPage();
  if (pageId != kPageMain) {
    ShowProfilesPage();
    ShowCreateProfileDialog();
  }
}

void MenuManager::Build() {
  if (!profileFolder.empty()) DestroyElements();
  for (const Plate& p : kPlates) {
    if (std::strcmp(p.name, "playerAlreadyExistBack") == 0) playerExistBackName = p.name;
    const std::string sprite = std::string(p.name) + "sprite";
    addScriptSprite(sprite, p.texture, p.tx1, p.ty1, p.tx2, p.ty2);
    addStaticImage(p.name, sprite, "");
    siElementSetPosition(p.name, p.x1, p.y1, p.x2, p.y2);
    siElementSetBlendType(p.name, 1);
    siElementSetRenderQueue(p.name, p.queue);
  }
  buttonNames.insert(buttonNames.end(), std::begin(kButtonRoles), std::end(kButtonRoles));
  barNames.insert(barNames.end(), std::begin(kBarRoles), std::end(kBarRoles));
  checkNames.insert(checkNames.end(), std::begin(kCheckRoles), std::end(kCheckRoles));
  CreateButtons();
  CreateKeyButtons();

  const std::string edit = textEditPrefix + "_editName";
  addTextEdit(edit, "scripts/interface/textEdit_name.xml");
  if (auto* e = static_cast<SITextEdit*>(Find(edit, kSITextEdit))) {
    e->SetVisible(true);
    e->SetRenderQueue(16);
    e->SetEventCallback(&MenuManager::OnElementEvent);
    e->SetColor(InterfaceTextColor);
    e->SetMaxLength(static_cast<int>(kMaxProfileNameLength));
    siElementSetRenderQueue(textEditPrefix + "_editName_background", 15);
  }

  const std::string list = listPrefix + "player";
  addListBox(list, "");
  siElementSetRenderQueue(list, 14);
  siElementSetEventHandler(list, &MenuManager::OnElementEvent);
  siElementSetPosition(list, 0.361328125f, 0.234375f, 0.609375f, 0.59244794f);
  siElementSetColor(list, InterfaceTextColor);
  listBoxSetRowHeight(list, 0.07f);
  ScanProfiles();
  for (const std::u16string& name : ProfileNames) listBoxAddItem(list, WideToString(name));
  LoadCurrentPlayer();

  const std::string restart = textPrefix + "_need_restart";
  addStaticTextFromUniFile(restart, "txt/system.txt", 16);
  siElementSetRenderQueue(restart, 15);
  siElementSetPosition(restart, 0.26f, 0.7f, 0.6f, 0.8f);
  siElementHide(restart);
  staticTextSetColorLerpLoop(restart, true);
  siElementSetColorLerpParam(restart, SIColor{255.0f, 255.0f, 0.0f, 0.0f}, 3.0f);

  CreateBars();
  CreateCheckBoxes();
  CreateDialogTexts();
  BuildLevelPage();
  RefreshLevelResults();
  comics = std::make_unique<ComicsPlayer>("scripts/comics/comics_1.xml");
  ENGINE_LOG(1, "front-end menu built: %zu players, %zu levels", ProfileNames.size(), levels.size());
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
  for (const std::string& name : {mainBackName, dialogBackName, settingsBackName, profilesBackName})
    siElementDeleteNow(name);
  siElementDeleteNow(textEditPrefix + "_editName");
  // The dialog texts survive a rebuild; their names are kept once.
  dialogTextNames.clear();
  comics.reset();
}

// --- controls ---

void MenuManager::CreateKeyButtons() {
  // The settings page offers a key button for every action whose
  // description file the game folder has; its child text shows the key.
  for (int slot = 0; slot < kActionSlotCount; ++slot) {
    const std::string action = ActionSlotName(slot);
    const std::string file = "scripts/interface/button_" + action + ".xml";
    if (action.empty() || !FileExists(file)) continue;
    if (std::find(buttonNames.begin(), buttonNames.end(), action) != buttonNames.end()) continue;
    buttonNames.push_back(action);
    const std::string button = buttonPrefix + action;
    addButtonFromXml(button, file, "", false);
    buttonEnable(button, true);
    siElementSetEventHandler(button, &MenuManager::OnElementEvent);
    siElementSetRenderQueue(button, 14);
    auto* b = static_cast<SIButton*>(Find(button, kSIButton));
    if (!b) continue;
    const std::string caption = textPrefix + action;
    addStaticTextFromUniFile(caption, "txt/system.txt", static_cast<uint32_t>(b->textIndex));
    float x1, y1, x2, y2;
    siElementGetPosition(button, x1, y1, x2, y2);
    if (SIStaticText* text = FindText(caption)) {
      text->centered = true;
      text->SetRect(x1 + (x2 - x1) * 0.5f, y1 - 0.04f, x2, y1);
      text->SetRenderQueue(15);
      text->SetColor(InterfaceTextColor);
    }
    const std::string key = button + "_text";
    addStaticTextFromUniFile(key, "txt/key_tokens.txt", ActionKeyTable[slot]);
    siElementSetParent(key, button);
    siElementSetRenderQueue(key, 15);
    siElementSetColor(key, InterfaceTextColor);
    if (ActionKeyTable[slot] == 0) staticTextSetText(key, "...");
    CenterTextInParent(key);
  }
  addStaticTextFromUniFile("text_click_key", "txt/system.txt", 324);
  siElementSetPosition("text_click_key", 0.3f, 0.1f, 0.7f, 0.15f);
  siElementSetRenderQueue("text_click_key", 17);
  siElementSetColor("text_click_key", InterfaceHighlightColor);
  siElementHide("text_click_key");
}

void MenuManager::CreateButtons() {
  const size_t count = buttonCount < 0 ? buttonNames.size()
                                        : std::min(buttonNames.size(), static_cast<size_t>(buttonCount));
  for (size_t i = 0; i < count; ++i) {
    const std::string& role = buttonNames[i];
    const std::string button = buttonPrefix + role;
    const std::string caption = textPrefix + role;
    addButtonFromXml(button, "scripts/interface/button_" + role + ".xml", "", false);
    buttonEnable(button, true);
    siElementSetEventHandler(button, &MenuManager::OnElementEvent);
    const uint8_t queue = IsDialogButton(role) ? 16 : IsProfilePageButton(role) ? 11 : 14;
    siElementSetRenderQueue(button, queue);
    auto* b = static_cast<SIButton*>(Find(button, kSIButton));
    // Without its button a caption would have nothing to stand on.
    if (!b) continue;
    addStaticTextFromUniFile(caption, "txt/system.txt", static_cast<uint32_t>(b->textIndex));
    SIStaticText* text = FindText(caption);
    if (!text) continue;
    text->SetRenderQueue(queue + 1);
    if (IsOneOf(role, {"settings", "start_game", "exit", "profile"})) text->SetFont(GetFont("font.ttf", 30, 0, 0, 1));
    float x1, y1, x2, y2;
    siElementGetPosition(button, x1, y1, x2, y2);
    const float lineHeight = ScreenHeight > 0.0f ? text->MeasureTextHeight(u"1") / ScreenHeight : 0.0f;
    text->SetColor(InterfaceTextColor);
    text->centered = true;
    const float top = y1 + (y2 - y1) * 0.5f - lineHeight * 0.625f;
    text->SetRect(x1 + (x2 - x1) * 0.5f, top, x2, top + lineHeight);
  }
  if (buttonCount < 0) buttonCount = static_cast<int32_t>(buttonNames.size());
}

void MenuManager::CreateBars() {
  for (const std::string& role : barNames) {
    const std::string bar = barPrefix + role;
    addInterfaceElement(bar, kSIBar, "scripts/interface/bar_" + role + ".xml");
    siElementSetRenderQueue(bar, 15);
    siElementSetEventHandler(bar, &MenuManager::OnElementEvent);
    auto* b = static_cast<SIBar*>(Find(bar, kSIBar));
    if (!b) continue;
    float x1, y1, x2, y2;
    siElementGetPosition(bar, x1, y1, x2, y2);
    const std::string label = textPrefix + role;
    addStaticTextFromUniFile(label, "txt/system.txt", static_cast<uint32_t>(b->textIndex));
    if (SIStaticText* text = FindText(label)) {
      text->centered = true;
      text->SetRect(x1 + (x2 - x1) * 0.5f, y1 - (y2 - y1) * 1.35f, x2, y1);
      text->SetRenderQueue(15);
      text->SetColor(InterfaceTextColor);
    }
  }
  if (auto* b = static_cast<SIBar*>(Find(barPrefix + "sound_effects", kSIBar)))
    b->SetValue(static_cast<float>(SoundVolume) * 0.01f);
  if (auto* b = static_cast<SIBar*>(Find(barPrefix + "sound_music", kSIBar)))
    b->SetValue(static_cast<float>(MusicVolume) * 0.01f);
  if (auto* b = static_cast<SIBar*>(Find(barPrefix + "mouse_speed", kSIBar))) b->SetValue(MouseSpeed - 0.5f);
}

void MenuManager::CreateCheckBoxes() {
  for (const std::string& role : checkNames) {
    const std::string box = checkPrefix + role;
    addInterfaceElement(box, kSICheck, "scripts/interface/check_" + role + ".xml");
    siElementSetRenderQueue(box, 15);
    siElementSetEventHandler(box, &MenuManager::OnElementEvent);
    siElementSetColor(box + "_text", InterfaceTextColor);
  }
  const struct {
    const char* role;
    bool ticked;
  } states[] = {{"sound_mute", SoundNotMuted == 0}, {"Mirror", Mirrors != 0},
                {"Inking", Inking != 0},           {"fur", Fur != 0},
                {"cameraAutoTracking", CameraAutoTracking != 0}, {"Plaincamera", PlainCameraOff == 0}};
  for (const auto& s : states)
    if (auto* c = static_cast<SICheck*>(Find(checkPrefix + s.role, kSICheck))) c->SetChecked(s.ticked);
}

void MenuManager::CreateDialogTexts() {
  static const char* const kNames[] = {"text_create_profile", "text_delete_profile", "text_select_profile",
                                       "text_player_exist"};
  for (const char* name : kNames) {
    dialogTextNames.push_back(name);
    addStaticText(name, std::string("scripts/interface/") + name + ".xml");
  }
  for (const std::string& name : dialogTextNames) {
    siElementSetColor(name, InterfaceTextColor);
    siElementSetRenderQueue(name, 14);
  }
}

// --- pages ---

void MenuManager::HideAllPages() {
  SaveConfig(0);
  mainPageUp = false;
  for (const std::string& name : {mainBackName, settingsBackName, profilesBackName, dialogBackName, startGameBackName,
                                  playerExistBackName, textEditPrefix + "_editName", listPrefix + "player",
                                  std::string("text_question_del_player"), switcherPrefix + "screen_param",
                                  switcherPrefix + "level_texture", switcherPrefix + "quality_shades",
                                  std::string("text_data"), textPrefix + "_need_restart"})
    Show(name, false);
  for (const std::string& role : buttonNames) ShowButton(role, false);
  for (const std::string& role : switcherNames) {
    Show(switcherPrefix + role, false);
    Show(textPrefix + role, false);
  }
  for (const std::string& role : barNames) {
    Show(barPrefix + role, false);
    Show(textPrefix + role, false);
  }
  for (const std::string& role : checkNames) Show(checkPrefix + role, false);
  for (const std::string& name : dialogTextNames) Show(name, false);
  Show("text_click_key", false);
  for (const LevelEntry& e : levels)
    for (const std::string* name : {&e.iconElement, &e.ratingElement, &e.timeElement, &e.actionElement,
                                    &e.textBackElement, &e.goldCupElement})
      Show(*name, false);
  pageId = kPageNone;
}

void MenuManager::ShowMainPage() {
  if (creditsRunning) {
    SetButtonsInputActive(true);
    CloseCredits();
  }
  HideAllPages();
  if (ProfileNames.empty()) return;
  creditsRunning = false;
  mainPageUp = true;
  menuActive = true;
  Show(mainBackName, true);
  for (const char* role : {"start_game", "profile", "settings", "exit", "load_game"}) ShowButton(role, true);
  // Only a running game can be saved.
  ShowButton("save_game", GameResumable());
  staticTextSetTextWide(textPrefix + "profile", StringToWide(playerName));
  ShowPage(kPageMain);
}

void MenuManager::ShowSaveLoadPage(bool save) {
  if (save ? !GameResumable() : LevelStartPending.load() != 0) return;
  HideAllPages();
  MarkSaveLoadPageStale();
  MenuState = save ? 2 : 3;
  ShowPage(save ? kPageSaveGame : kPageLoadGame);
}

void MenuManager::ShowStartGamePage() {
  HideAllPages();
  Show(startGameBackName, true);
  for (const char* role : {"start_game_back", "start_game_start", "start_game_next", "start_game_previous"})
    ShowButton(role, true);
  ShowPage(kPageStartGame);
}

void MenuManager::ShowSettingsPage() {
  HideAllPages();
  Show(settingsBackName, true);
  ShowButton("settings_back", true);
  for (const std::string& role : checkNames) Show(checkPrefix + role, true);
  // The key buttons stand behind the menu's own buttons.
  for (size_t i = static_cast<size_t>(std::max(buttonCount, 0)); i < buttonNames.size(); ++i)
    ShowButton(buttonNames[i], true);
  for (const std::string& role : barNames) {
    Show(barPrefix + role, true);
    Show(textPrefix + role, true);
  }
  ShowPage(kPageSettings);
}

void MenuManager::ShowProfilesPage() {
  HideAllPages();
  Show(profilesBackName, true);
  for (const char* role : {"profiles_back", "profiles_delete", "profiles_create", "profiles_select"})
    ShowButton(role, true);
  Show(listPrefix + "player", true);
  listBoxSelectItem(listPrefix + "player", playerName);
  ShowPage(kPageProfiles);
}

void MenuManager::ShowCreditsPage() {
  HideAllPages();
  Show(mainBackName, true);
  StartCredits();
  creditsRunning = true;
  for (const char* role : {"start_game", "profile", "settings", "exit"}) ShowButton(role, true);
  staticTextSetTextWide(textPrefix + "profile", StringToWide(playerName));
  SetButtonsInputActive(false);
  ShowPage(kPageCredits);
}

void MenuManager::StartIntroComics() {
  if (ScripInterfaceManager* m = GetWidgetManager()) m->HideAllElements();
  HideAllPages();
  ShowPage(kPageIntroComics);
}

void MenuManager::PlayEndComics() {
  if (ScripInterfaceManager* m = GetWidgetManager()) m->HideAllElements();
  HideAllPages();
  if (comics) {
    comics.reset();
    comics = std::make_unique<ComicsPlayer>("scripts/comics/comics_end_1.xml");
  }
  ShowPage(kPageEndComics);
}

void MenuManager::ShowDialog(const std::string& back, const std::vector<std::string>& roles,
                             const std::string& textName) {
  SetButtonsInputActive(false);
  Show(back, true);
  for (const std::string& role : roles) {
    ShowButton(role, true);
    siElementSetInputActive(buttonPrefix + role, true);
  }
  ENGINE_LOG(1, "menu dialog %s", textName.c_str());
  const int queue = siElementGetRenderQueue(back);
  if (queue >= 0) siElementSetRenderQueue(textName, static_cast<uint8_t>(std::min(queue + 1, 255)));
  Show(textName, true);
}

void MenuManager::ShowCreateProfileDialog() {
  ShowDialog(dialogBackName, {"profiles_create_ok", "profiles_create_cancel"}, "text_create_profile");
  buttonEnable(buttonPrefix + "profiles_create_cancel", !ProfileNames.empty());
  const std::string edit = textEditPrefix + "_editName";
  if (auto* e = static_cast<SITextEdit*>(Find(edit, kSITextEdit))) {
    e->SetVisible(true);
    e->BeginInput();
    e->SetText(GetTextLineString("txt/system.txt", 35));
  }
}

void MenuManager::ShowSelectProfileDialog() {
  ShowDialog(dialogBackName, {"profiles_select_ok", "profiles_select_cancel"}, "text_select_profile");
  staticTextSetTextWide("text_select_profile", GetTextLineString("txt/system.txt", 26) + u" " +
                                                   listBoxGetSelectedText(listPrefix + "player"));
}

void MenuManager::ShowDeleteProfileDialog() {
  ShowDialog(dialogBackName, {"profiles_delete_ok", "profiles_delete_cancel"}, "text_delete_profile");
  staticTextSetTextWide("text_delete_profile", GetTextLineString("txt/system.txt", 23) + u" " +
                                                   listBoxGetSelectedText(listPrefix + "player"));
}

void MenuManager::ShowPlayerExistDialog() {
  ShowDialog(playerExistBackName, {"player_exist_ok"}, "text_player_exist");
}

void MenuManager::SetButtonsInputActive(bool on) {
  for (const std::string& role : buttonNames) siElementSetInputActive(buttonPrefix + role, on);
  siElementSetInputActive(listPrefix + "player", on);
}

void MenuManager::HighlightButton(const std::string& buttonName, bool on) {
  const std::string caption = textPrefix + Role(buttonName, buttonPrefix);
  staticTextSetColorLerpLoop(caption, on);
  siElementSetColorLerpParam(caption, on ? InterfaceHighlightColor : InterfaceTextColor, 1.3f);
}

void MenuManager::CenterTextInParent(const std::string& name) {
  SIStaticText* text = FindText(name);
  if (!text) return;
  float w = 0.0f;
  if (text->parent && ScreenWidth > 0.0f) {
    const float parentWidth = text->parent->rect.x2 - text->parent->rect.x1;
    if (parentWidth > 0.0f) w = text->MeasureTextWidth(text->GetText()) / ScreenWidth / parentWidth;
  }
  text->SetRect(0.5f - w / 2.0f, 0.2f, 1.0f, 1.0f);
}

void MenuManager::ShowButton(const std::string& role, bool on) {
  Show(buttonPrefix + role, on);
  Show(textPrefix + role, on);
}

void MenuManager::ShowPage(int32_t id) {
  pageId = id;
  ENGINE_LOG(1, "menu page %d", id);
}

std::string MenuManager::Role(const std::string& name, const std::string& prefix) const {
  return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : std::string();
}

void MenuManager::Close(bool noResume) {
  SaveConfig(0);
  menuActive = false;
  HideAllPages();
  FireKeyBlocked = true;
  MenuState = 0;
  StopMusicAndAmbientStream();
  if (!noResume) ResumeAllSounds();
  stopInterfaceSounds();
  ENGINE_LOG(1, "menu closed");
}

void MenuManager::Update() { Update(FrameTime.load()); }

void MenuManager::Update(float dt) {
  if (awaitingCommandLineLevel) {
    if (LevelStartPending.load() || VideoPlaying.load() || !LevelLoaded.load() || !TriggersEnabled.load()) return;
    awaitingCommandLineLevel = false;
    Close(false);
    return;
  }
  if (bindingSlot != 128) CaptureKey(FindPressedKeyCode());
  if (pageId == kPageStartGame) UpdateLevelPage(dt);
  if (pageId == kPageIntroComics || pageId == kPageEndComics) UpdateComics(dt);
}

void MenuManager::UpdateComics(float dt) {
  if (!comics) return;
  comics->Update(dt);
  if (comics->IsNextComicsDue()) comics = std::make_unique<ComicsPlayer>(comics->GetNextComicsName());
  const bool click = MouseState.b1Down && !PrevMouseState.b1Down;
  const bool key = comics->AllPagesShown() && comics->GetNextComicsName().empty() && FindPressedKeyCode() != 0;
  if (!click && !key) return;
  if (!comics->AllPagesShown()) {
    comics->SkipToNextPage();
    ENGINE_LOG(1, "comics skipped to %.2f s", comics->clock);
    return;
  }
  const std::string next = comics->GetNextComicsName();
  if (!next.empty()) {
    comics = std::make_unique<ComicsPlayer>(next);
  } else if (pageId == kPageIntroComics) {
    ENGINE_LOG(1, "comics ended: the level starts");
    // Its panels and captions must not stay over the level.
    comics.reset();
    LaunchLevel(selectedLevel);
  } else {
    ENGINE_LOG(1, "comics ended: the credits run");
    ShowCreditsPage();
    comics = std::make_unique<ComicsPlayer>("scripts/comics/comics_1.xml");
  }
}

// --- leaving and entering play ---

void ReturnToMainMenu() {
  if (MenuManager* menu = FindMenuManager()) menu->awaitingCommandLineLevel = false;
  LevelStartMinutes = static_cast<float>(timeGetTime()) / 60000.0f;
  CopyFrameToMenuBackground();
  SuspendAllSounds();
  SetAllSoundsVolume(-10000);
  ApplyMenuSoundsVolume();
  MenuManager* menu = GetMenuManager();
  menu->Build();
  menu->ShowStartPage();
  std::strncpy(MenuMusicName, "music//menu.ogg", sizeof MenuMusicName - 1);
  MenuState = 1;
}

void StartEndComics() {
  MenuState = 1;
  MenuManager* menu = GetMenuManager();
  menu->Build();
  menu->ShowMainPage();
  menu->PlayEndComics();
}

void StartNewGame(const std::string& level) {
  StopMusicAndAmbientStream();
  // The game state of the last game: its variables, its camera view and hero
  // lock, the tools in use.
  ClearLocalFlags();
  ClearGlobalFlags();
  CameraViewShown = 0;
  HeroControlBlocked = 0;
  ClearActiveToolList();
  CurrentSaveSlot = kWorkingSlot;
  DeleteSavedGame();
  // A new game's calendar starts on 29 September 2002 at 10:00.
  GameClock = GameClockState{};
  MenuState = 0;
  MusicFade.StartFade(1, 0.1f);
  HudMessageLine.active = 0;
  DialogPlaying = 0;
  // A new game is not the level that may still be loaded: the level is
  // loaded afresh even when it is the same one.
  CurrentLevelName[0] = '\0';
  LevelLoaded = 0;
  RequestLevelLoad(level.c_str(), 0);
  PortalCursor = 0;
  JumpToNextPortal();
  // The play time starts now and the game time at 0.
  LevelStartMinutes = static_cast<float>(timeGetTime()) / 60000.0f;
  SceneClock = 0.0;
  PreviousSceneClock = 0.0;
  ENGINE_LOG(1, "new game: %s", level.c_str());
}

void ResetMenu() {
  if (MenuManager* menu = FindMenuManager()) {
    menu->loadRequested = 0;
    menu->loadSlot = -1;
    menu->bindingSlot = 128;
    if (menu->creditsRunning) CloseCredits();
    menu->creditsRunning = false;
  }
  MainMenuRebuild = true;
  MarkSaveLoadPageStale();
}

const char* MenuSaveFolderText() {
  static const std::string folder = GetUserDataFolder().empty() ? std::string() : GetUserDataFolder() + "Profile/";
  return folder.c_str();
}

// --- the older pages the main loop closes ---

void CloseOverlayPage() {}
void CloseMenuTextFile() { CloseCredits(); }
void CloseVolumePage() {}
void ReleaseMenuPicture() {}
void ReleaseMenuPageTextures() {}
