#include "app/LevelStart.h"
#include "core/TestMode.h"
#include "core/LevelRequest.h"
#include "game/LevelInterface.h"

#include "app/LevelLoad.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "entity/Entity.h"
#include "entity/control/GameMgr.h"
#include "game/save/LevelDump.h"
#include "game/save/SaveSlots.h"
#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "core/LoopState.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "base/StringUtil.h"
#include "core/Input.h"
#include "base/log/StartupLog.h"
#include "core/ActionKeys.h"
#include "game/Interface.h"
#include "game/Weapons.h"
#include "game/weapons/CartridgeCases.h"
#include "game/weapons/ExplosionSounds.h"
#include "game/weapons/ProjectilePool.h"
#include "core/TextTables.h"
#include "game/PlayerController.h"
#include "game/Menu.h"
#include "persons/PersonTable.h"
#include "platform/win32/process.h"
#include "scene/Capture.h"
#include "scene/FixedFrame.h"
#include "device/Font.h"
#include "world/BurningPersons.h"
#include "effects/particles/EmitterInstances.h"
#include "effects/particles/SpriteLists.h"
#include "world/SceneRecords.h"
#include "device/LoadingScreen.h"
#include "scene/SceneRender.h"
#include "sound/EaxZones.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "device/CameraState.h"
#include "world/LevelLoadEntry.h"
#include "device/LoadingScreenTexts.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"
#include "scene/visibility/ZonePortals.h"
#include "effects/VisualEffects.h"
#include "scene/visibility/Visibility.h"
#include "scene/shadows/SunShadowSplits.h"
#include "scene/shadows/ShadowLights.h"



namespace {

std::atomic<bool> g_loadStop{false};
constexpr DWORD kLoadStopWaitMs = 10000;
// A device that keeps failing must not hold the loading screen.
constexpr int kMaxInputReads = 8;


// The file dialog's buffers (there is no file dialog here: see ResolveCommandLineLevel).
char g_savedDirectory[512] = {};
char g_dialogFile[512] = "*.txt";
char g_dialogTitle[512] = {};
char g_dialogInitialDir[512] = "levels";

// Loading-screen layout (pixels of the 1024 x 768 virtual screen or of the picture).
int g_sprite511[4] = {0, 0, 1024, 768};
int g_sprite512[4] = {237, 919, 547, 36};
int g_sprite500[4] = {0, 0, 0, 0};
RECT g_buttonPrev = {0, 0, 0, 0};
RECT g_buttonNext = {0, 0, 0, 0};
char16_t g_doneText[512] = {};
bool g_doneTextRead = false;

// Input of the loading frames.
int g_cursorX = 0, g_cursorY = 0;
bool g_leftHeld = false;

HANDLE LoadStartEvent() {
  static std::once_flag once;
  std::call_once(once, [] {
    LevelLoadControl.startEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    LevelLoadControl.doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  });
  return LevelLoadControl.startEvent.load();
}

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The loose-file rule of the data files: the extension of the last path
// component is cut to its dot and three characters.
FILE* OpenLevelTextFile(const std::string& path) { return OpenDataFile(path.c_str(), "rb", nullptr, nullptr); }

// The part of the normalised name behind "levels" and its separator; the
// whole name when it has no "levels".
std::string RelativeLevelName(const char* name) {
  char normal[512];
  if (!NormalizeConfinedPath(name, normal, sizeof normal)) return std::string();
  const char* hit = std::strstr(normal, "levels");
  if (!hit) return normal;
  const size_t skip = static_cast<size_t>(hit - normal) + 7;
  return skip < std::strlen(normal) ? std::string(normal + skip) : std::string();
}

// A start that cannot go on after the per-level state was reset: the level is
// gone, so triggers stop and the game returns to the menu state. A level the
// player chose in the menu goes back to the menu's main page; the level of
// the command line (a start without the menu) ends the program in the orderly
// way with its own exit code, and says so on stderr and in both logs, rather
// than leave a window with nothing to choose.
void AbandonStart(const char* reason, const char* name) {
  const std::string what = std::string(reason) + " (" + name + ")";
  const bool fromCommandLine = LevelLoadControl.mode == 1;
  TriggersEnabled = 0;
  LevelLoaded = 0;
  std::memset(CurrentLevelName, 0, sizeof CurrentLevelName);
  LevelLoadControl.inStep = 0;
  LevelLoadControl.started = 0;
  LevelStartPending = 0;
  WriteStartupLog(("Level start abandoned: " + what).c_str());
  if (fromCommandLine) {
    const char* next = "the level of the command line could not be started, so the program ends";
    const int code = StartupExitCode(StartupFailure::NoLevel);
    ENGINE_LOG(3, "level start abandoned: %s; %s (exit code %d)", what.c_str(), next, code);
    ReportStartupFailure(StartupFailure::NoLevel, what + "; " + next);
    QuitExitCode = code;
    QuitRequested = 1;
  } else {
    ENGINE_LOG(3, "level start abandoned: %s; back to the menu", what.c_str());
  }
  OpenMenuMainPage();
}

void ResetPerLevelState() {
  ReleaseModelInstances();
  FreeLevelEmitterInstances();
  ExtinguishAllPersons();
  SetShadowSettingsDefaults();
  MusicFade.FadeFactor = 1.0f;
  MusicFade.FadeDirection = 0;
  ClearPlayerCameraViewFlag();
  PostProcessManager::Init();
  PostProcessManager::SetFade(0.02f);
  ClearSpriteBatches();
  ResetWeaponLiveCounts();
  ResetLevelCounter();
  ResetZoneAmbience();
  ClearWeaponEffectSlots();
  ResetModelTrails();
  ResetSceneObjectFlags();
  ResetWeaponEffectStates();
  ClearCartridgeCases();
}

// The rest of a saved game's header, the music and the emitters.
void StartTail() {
  if (LevelLoadControl.savedGamePending) {
    LevelLoadControl.savedGamePending = 0;
    LevelStartMinutes = static_cast<float>(timeGetTime()) * 0.001f / 60.0f;
    if (!LoadGameHeaderRest()) WriteStartupLog("LoadGameHeaderRest: the header was short");
    cv::noclip = 0;
    if (GetLevelMusicName().find('.') != std::string::npos) PlayMusic();
    RestoreMusicPosition();
    RestoreAmbientStreamPosition();
    ClearSlowMotionBlend();
  }
  SavedGameLoading = 0;
  if (!LevelLoadControl.sameLevel) {
    ResumeSoundEmitters();
    LevelStartMinutes = static_cast<float>(timeGetTime()) * 0.001f / 60.0f;
  }
}

void FastRestore() {
  LevelLoadControl.sameLevel = 1;
  LoadLightningEffect();
  LoadTrailTextures();
  WeaponEffectSet::Load();
  WeaponEffectSet::Clear();
  ClearPersonRestoreFields();
  // The per-level reset released the persons' model instances; the persons
  // stay, so they get theirs again or the restored level draws nobody.
  RecreateModelInstances();
  ClearNakModelRestoreFields();
  FreeSoundSources();
  SetAllSoundsVolume(-10000);
  const bool commandLine = LevelLoadControl.mode == 1;
  WriteStartupLog("game()->reset Start");
  if (commandLine) game()->Release();
  WriteStartupLog("game()->reset Ok");
  WriteStartupLog("game()->reset Start");
  if (commandLine) game()->Init();
  WriteStartupLog("game()->reset Ok");
  WriteStartupLog("LoadSavedGame Start");
  WriteStartupLog(LoadSavedGame() ? "LoadSavedGame Ok" : "LoadSavedGame failed");
  MusicFade.StartFade(1, 0.1f);
  ResetHitStatistics();
  FreeProjectileSlots();
  FreeWeaponEffectTables();
  ClearDecals();
  LevelLoadControl.inStep = 0;
  LevelStartPending = 0;
  SavedGameLoading = 0;
  StartTail();
}

// The level of the command line. The file dialog that would let the user
// pick a level file does not exist on this platform: the level named by
// "startLevel.txt" stands for the dialog's choice, with or without
// "-loadlevel".
void ResolveCommandLineLevel() {
  GetCurrentDirectoryA(sizeof g_savedDirectory, g_savedDirectory);
  CopyBounded(g_dialogFile, sizeof g_dialogFile, StartLevelName.c_str());
  const char* slash = std::strrchr(g_dialogFile, '/');
  const char* backslash = std::strrchr(g_dialogFile, '\\');
  const char* title = slash > backslash ? slash + 1 : (backslash ? backslash + 1 : g_dialogFile);
  CopyBounded(g_dialogTitle, sizeof g_dialogTitle, title);
  CopyBounded(g_dialogInitialDir, sizeof g_dialogInitialDir, g_dialogFile);
  g_dialogInitialDir[title - g_dialogFile] = 0;
  CopyBounded(LevelLoadControl.levelName, sizeof LevelLoadControl.levelName,
              LevelNameFromChosenPath(g_dialogFile).c_str());
  if (g_savedDirectory[0]) SetCurrentDirectoryA(g_savedDirectory);
}

// Reads the "SCREEN" line of the level file; false when the file does not open.
bool ReadLevelScreenEntry(const std::string& relative) {
  FILE* file = OpenLevelTextFile("levels/" + relative);
  if (!file) return false;
  HasScreenPicture = 0;
  char line[1024];
  char word[1024];
  while (std::fgets(line, sizeof line, file)) {
    if (std::sscanf(line, "SCREEN %1023s", word) != 1) continue;
    const std::string cut = CutScreenName(word);
    if (cut.size() >= sizeof ScreenName) {
      ENGINE_LOG(3, "loading screen picture name too long in levels/%s", relative.c_str());
      break;
    }
    CopyBounded(ScreenName, sizeof ScreenName, cut.c_str());
    HasScreenPicture = 1;
    break;
  }
  std::fclose(file);
  return true;
}

void SetUpLoadingScreen(float sx, float sy) {
  LevelLoadControl.loadDone = 0;
  SetEvent(LoadStartEvent());
  UINT w = 0, h = 0, w2 = 0, h2 = 0;
  LevelLoadControl.buttonTexture = LoadingScreenLoadTexture("textures/Interface/comics/click.dds", &w, &h);
  LevelLoadControl.buttonPressedTexture = LoadingScreenLoadTexture("textures/Interface/comics/click1.dds", &w2, &h2);
  LevelLoadControl.loadingTexture = nullptr;
  if (HasScreenPicture) {
    LoadScreenTexture(ScreenName, ScreenPage);
    SetMenuSprite(511, 0, g_sprite511[0], g_sprite511[1], g_sprite511[2], g_sprite511[3]);
    SetMenuSprite(512, 0, g_sprite512[0], g_sprite512[1], g_sprite512[2], g_sprite512[3]);
  }
  const float W = static_cast<float>(w), H = static_cast<float>(h);
  g_buttonPrev = {static_cast<LONG>(210.0f * sx), static_cast<LONG>(680.0f * sy),
                  static_cast<LONG>((210.0f + W) * sx), static_cast<LONG>((680.0f + H) * sy)};
  g_buttonNext = {static_cast<LONG>(750.0f * sx), static_cast<LONG>(680.0f * sy),
                  static_cast<LONG>((750.0f + W) * sx), static_cast<LONG>((680.0f + H) * sy)};
  SetGlyphRect(230, g_buttonPrev.left, g_buttonPrev.top, g_buttonPrev.right, g_buttonPrev.bottom);
  SetGlyphRect(231, g_buttonNext.left, g_buttonNext.top, g_buttonNext.right, g_buttonNext.bottom);
  g_sprite500[2] = static_cast<int>(w);
  g_sprite500[3] = static_cast<int>(h);
  SetMenuSprite(500, 0, 0, 0, g_sprite500[2], g_sprite500[3]);
  g_doneTextRead = false;
}

// The first call's work; false when the start ended in it.
bool FirstCall(float sx, float sy) {
  // The widget layer's mouse starts where the cursor is.
  MouseState.posX = MouseCursor[0];
  MouseState.posY = MouseCursor[1];
  GetTextLine("txt/system.txt", 5, LoadingText, sizeof LoadingText / sizeof LoadingText[0]);
  PageAdvance = 1;
  LevelLoadControl.sameLevel = 0;
  ScreenPage = 0;
  LevelLoadControl.started = 1;
  LevelLoadControl.skipRequested = 0;
  ResetPerLevelState();
  if (std::strcmp(LevelLoadControl.levelName, CurrentLevelName) == 0 && CurrentLevelName[0]) {
    FastRestore();
    return false;
  }
  StopLevelEmitterStreams();
  ReleaseLevelTextures();
  if (LevelLoadControl.mode == 1) {
    ResolveCommandLineLevel();
  } else {
    const int hour = GameClockHour();
    DaytimeFlag = (hour >= 5 && hour <= 22) ? 1 : 0;
  }
  // An empty name names no level file (reported below as not found).
  char checked[512] = {};
  if (LevelLoadControl.levelName[0] && !NormalizeConfinedPath(LevelLoadControl.levelName, checked, sizeof checked)) {
    AbandonStart("level name leaves the level folder", LevelLoadControl.levelName);
    return false;
  }
  const std::string relative = RelativeLevelName(checked);
  CopyBounded(CurrentLevelName, sizeof CurrentLevelName, relative.c_str());
  if (relative.empty() || !ReadLevelScreenEntry(relative)) {
    // The name as asked for when it names no file inside the level folder.
    std::string shown = "levels/" + relative;
    if (relative.empty())
      shown = LevelLoadControl.levelName[0] ? std::string("\"") + LevelLoadControl.levelName + "\""
              : LevelLoadControl.mode != 1  ? std::string("no level name given")
              : g_dialogFile[0] ? std::string("startLevel.txt names \"") + g_dialogFile + "\", no level file"
              // The level named was not found, so the command line kept no name.
              : !StartLevelFileText.empty()
                  ? "startLevel.txt names \"" + StartLevelFileText + "\", which is not in the game folder"
                  : std::string("startLevel.txt names no level");
    else if (LevelLoadControl.mode == 1)
      shown += ", named by startLevel.txt";
    AbandonStart("level file not found", shown.c_str());
    return false;
  }
  SetUpLoadingScreen(sx, sy);
  return true;
}

HRESULT ReadInputDevice(bool keyboard, uint8_t* keys, LoadingMouseState* mouse) {
  HRESULT hr = E_FAIL;
  for (int attempt = 0; attempt < kMaxInputReads; ++attempt) {
    hr = keyboard ? LoadingScreenReadKeyboard(keys) : LoadingScreenReadMouse(mouse);
    if (hr >= 0) return hr;
    if (hr == kLoadingInputLost || hr == kLoadingNotAcquired) {
      if (keyboard)
        LoadingScreenAcquireKeyboard();
      else
        LoadingScreenAcquireMouse();
      continue;
    }
    if (hr == E_INVALIDARG || (keyboard && hr == kLoadingNotInitialized)) break;
  }
  if (keyboard)
    std::memset(keys, 0, 256);
  else
    *mouse = LoadingMouseState();
  return hr;
}

void DrawLoadingFrame(float sx, float sy, bool loadDone) {
  LoadingScreenBeginFrame();
  LevelLoadControlRecord& c = LevelLoadControl;
  if (c.loadingTexture) {
    DrawScreenImage(c.loadingTexture, 0.0f, 0.0f, g_sprite511, 0, 0, 0xFFFFFFFFu, sx, sy, 0.0f, 0.0f, 0, 0.0f);
    int bar[4] = {g_sprite512[0], g_sprite512[1], LoadingBarWidth(LoadingProgress.load(), loadDone),
                  g_sprite512[3]};
    DrawScreenImage(c.loadingTexture, 237.0f * sx, 657.0f * sy, bar, 1, 0, 0xFFFFFFFFu, sx, sy, 0.0f, 0.0f, 0,
                    0.0f);
  }
  const bool prevPressed = g_leftHeld && Inside(g_buttonPrev, g_cursorX, g_cursorY);
  const bool nextPressed = g_leftHeld && Inside(g_buttonNext, g_cursorX, g_cursorY);
  DrawScreenImageFiltered(prevPressed ? c.buttonPressedTexture : c.buttonTexture,
                          static_cast<float>(g_buttonPrev.left), static_cast<float>(g_buttonPrev.top), g_sprite500,
                          1, 0, 0xFFFFFFFFu, sx, sy, 0.0f, 0.0f, 0, 3.14159265f);
  DrawScreenImage(nextPressed ? c.buttonPressedTexture : c.buttonTexture, static_cast<float>(g_buttonNext.left),
                  static_cast<float>(g_buttonNext.top), g_sprite500, 1, 0, 0xFFFFFFFFu, sx, sy, 0.0f, 0.0f, 0,
                  0.0f);
  const char16_t* text = LoadingText;
  uint32_t colour = 0xFFFFFFFFu;
  if (!loadDone) {
    LoadingPulse = 1.0f;
  } else {
    if (!g_doneTextRead) {
      GetTextLine("txt/system.txt", 6, g_doneText, sizeof g_doneText / sizeof g_doneText[0]);
      g_doneTextRead = true;
    }
    text = g_doneText;
    const uint32_t grey = static_cast<uint32_t>(LoadingPulse * 255.0f) & 0xFFu;
    colour = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
  }
  if (!c.loadingTextHidden)
    LoadingScreenDrawText(MainFont, text, 0, static_cast<int>(1024.0f * sx), static_cast<int>(710.0f * sy), colour);
  for (const LevelScreenText& t : GetLevelScreenTexts())
    LoadingScreenDrawText(MainFont, t.text.c_str(), static_cast<int>(t.left * sx), static_cast<int>(t.right * sx),
                          static_cast<int>(t.top * sy), t.colour);
  DrawMouseCursor(g_cursorX, g_cursorY);
  LoadingScreenEndFrame();
  char music[sizeof MenuMusicName];
  CopyBounded(music, sizeof music, GetLevelMusicName().c_str());
  std::memcpy(MenuMusicName, music, sizeof music);
  startPlayMusic();
}

void FinishStart() {
  LevelLoadControlRecord& c = LevelLoadControl;
  SetGameCursor(g_cursorX, g_cursorY);
  IgnoreFirstInterfaceClick();
  WaitForSingleObject(c.doneEvent.load(), INFINITE);
  StopMusicAndAmbientStream();
  LoadingScreenReleaseTexture(c.buttonTexture);
  LoadingScreenReleaseTexture(c.buttonPressedTexture);
  c.buttonTexture = c.buttonPressedTexture = nullptr;
  if (HasScreenPicture) {
    LoadingScreenReleaseTexture(c.loadingTexture);
    c.loadingTexture = nullptr;
  }
  c.loadingTextHidden = 0;
  if (LevelLoadFailed) {
    // The previous level is gone and this one did not load: back to the menu.
    AbandonStart("the level could not be loaded", c.levelName);
    return;
  }
  c.inStep = 0;
  ResetTestTurns();
  TestRow("level started, frame %lld", static_cast<long long>(TestClockFrames()));
  RunCubeTexRequests();  // the level objects' environment cubes, drawn here on the main thread
  LoadLevelInterface();
  LevelStartPending = 0;
  if (!SavedGameLoading) {
    const std::string portal = GetLevelStartPortalName();
    if (c.mode == 0 && !portal.empty()) {
      const int index = FindZonePortalByName(portal.c_str());
      if (index >= 0) MoveCameraToPortal(index);
    } else {
      PortalCursor = 0;
      JumpToNextPortal();
    }
  }
  StartTail();
}

}  // namespace



std::string CutScreenName(const char* word) {
  std::string s = word ? word : "";
  const size_t dot = s.find('.');
  if (dot != std::string::npos && s.size() > dot + 4) s.resize(dot + 4);
  return s;
}

std::string LevelNameFromChosenPath(const char* path) {
  if (!path) return std::string();
  const char* hit = std::strstr(path, "levels");
  if (!hit) hit = std::strstr(path, "Levels");
  if (!hit) hit = std::strstr(path, "LEVELS");
  if (!hit || std::strlen(hit) < 7) return std::string();
  return hit + 7;
}

int LoadingBarWidth(int32_t progress, bool loadDone) {
  float p = static_cast<float>(progress) / static_cast<float>(kLoadingProgressTotal);
  if (p >= 1.0f) p = loadDone ? 1.0f : 0.95f;
  if (p < 0.0f) p = 0.0f;
  return static_cast<int>(p * 547.0f);
}


int LoadScreenTexture(const char* name, int page) {
  if (!name || page < 0) return -1;
  std::string file = name;
  if (page > 0) {
    // Further pages: the picture name with "_<page>" before its extension.
    const size_t dot = file.find_last_of('.');
    const std::string suffix = "_" + std::to_string(page);
    if (dot == std::string::npos)
      file += suffix;
    else
      file.insert(dot, suffix);
  }
  UINT w = 0, h = 0;
  IDirect3DTexture9* texture = LoadingScreenLoadTexture(file.c_str(), &w, &h);
  if (!texture) return -1;
  LoadingScreenReleaseTexture(LevelLoadControl.loadingTexture);
  LevelLoadControl.loadingTexture = texture;
  return 0;
}

void RunLevelStart() {
  LevelLoadControlRecord& c = LevelLoadControl;
  const float sx = ScreenWidth * 0.0009765625f;
  const float sy = ScreenHeight * 0.0013020834f;
  c.inStep = 1;
  if (LoadingPulseFalling) {
    LoadingPulse -= 0.025f;
    if (LoadingPulse < 0.0f) {
      LoadingPulse = 0.0f;
      LoadingPulseFalling = 0;
    }
  } else {
    LoadingPulse += 0.025f;
    if (LoadingPulse > 1.0f) {
      LoadingPulse = 1.0f;
      LoadingPulseFalling = 1;
    }
  }
  if (!c.started && !FirstCall(sx, sy)) return;

  const HRESULT device = LoadingScreenTestDevice();
  if (device == kLoadingDeviceLost) return;
  if (device == kLoadingDeviceNotReset) {
    ReleaseDynamicLightBuffers();
    if (LoadingScreenResetDevice() >= 0) CreateDynamicLightBuffers();
    return;
  }

  // The reads fill the input state that the action keys read, so that the
  // key test below sees this pass's keys and clicks.
  uint8_t keys[256];
  LoadingMouseState mouse;
  ReadInputDevice(true, keys, nullptr);
  ReadInputDevice(false, nullptr, &mouse);
  std::memcpy(KeyboardState, keys, sizeof KeyboardState);
  MouseDeviceState.lX = mouse.x;
  MouseDeviceState.lY = mouse.y;
  MouseDeviceState.lZ = mouse.z;
  std::memcpy(MouseDeviceState.rgbButtons, mouse.buttons, sizeof MouseDeviceState.rgbButtons);
  UpdateMouseClickFlags();
  const bool leftDown = (mouse.buttons[0] & 0x80) != 0;
  const bool click = MouseClickFlags.clicked[0] != 0;
  g_leftHeld = leftDown;
  g_cursorX += mouse.x;
  g_cursorY += mouse.y;
  const int maxX = static_cast<int>(ScreenWidth) - 1, maxY = static_cast<int>(ScreenHeight) - 1;
  g_cursorX = g_cursorX < 0 ? 0 : (g_cursorX > maxX ? maxX : g_cursorX);
  g_cursorY = g_cursorY < 0 ? 0 : (g_cursorY > maxY ? maxY : g_cursorY);

  const bool loadDone = c.loadDone != 0;
  DrawLoadingFrame(sx, sy, loadDone);
  // A load that failed has no level to show: no key is waited for.
  if (loadDone && LevelLoadFailed) {
    FinishStart();
    return;
  }

  if (click && Inside(g_buttonPrev, g_cursorX, g_cursorY) && HasScreenPicture) {
    PageAdvance = 0;
    ScreenPage -= 1;
    if (LoadScreenTexture(ScreenName, ScreenPage) == -1) ScreenPage += 1;
  }
  const bool nextClicked = click && Inside(g_buttonNext, g_cursorX, g_cursorY);
  if (loadDone && FindPressedKeyCode() != 0) {
    FinishStart();
    return;
  }
  if (nextClicked) {
    PageAdvance = 1;
    if (HasScreenPicture) {
      ScreenPage += 1;
      if (LoadScreenTexture(ScreenName, ScreenPage) == -1) {
        ScreenPage -= 1;
        PageAdvance = 0;
        if (loadDone && (nextClicked || c.loadingTextHidden)) {
          FinishStart();
          return;
        }
      }
    } else if (loadDone) {
      FinishStart();
      return;
    }
  }
  if (c.skipRequested && loadDone) {
    FinishStart();
    return;
  }
  Sleep(20);
}

void LoadLevelOld() {
  const DWORD start = timeGetTime();
  WriteStartupLog("LoadLevelOld start");
  LoadLevel(LevelLoadControl.levelName, LevelLoadControl.mode);
  WriteStartupLog("LoadLevelOld ok");
  const int elapsed = static_cast<int>(timeGetTime() - start);
  LogWrite(2, LogFormat("Time Load from archive file = %d", elapsed), "load_thread", 144);
  LevelLoadControl.loadDone = 1;
}

unsigned LoadThreadProc(void*) {
  // The record starts cleared; clearing LevelStartPending here, as the thread
  // starts, could drop a request made before this thread first ran.
  HANDLE startEvent = LoadStartEvent();
  HANDLE doneEvent = LevelLoadControl.doneEvent.load();
  if (!startEvent || !doneEvent) {
    ENGINE_LOG(4, "level-load thread: events could not be created");
    return 1;
  }
  while (!g_loadStop) {
    if (WaitForSingleObject(startEvent, INFINITE) != WAIT_OBJECT_0) continue;
    if (g_loadStop) break;
    LoadLevelOld();
    if (MenuState != 0) SuspendAllSounds();
    SetEvent(doneEvent);
    Sleep(0);
  }
  return 0;
}

bool StopLoadThread() {
  HANDLE thread = LevelLoadControl.thread;
  if (!thread) return true;
  g_loadStop = true;
  SetEvent(LoadStartEvent());
  if (WaitForThread(thread, kLoadStopWaitMs) != WAIT_OBJECT_0) {
    ENGINE_LOG(3, "level-load thread did not end within %u ms", static_cast<unsigned>(kLoadStopWaitMs));
    return false;
  }
  // The wake-up of the stop may still be pending: a later thread starts clear.
  ResetEvent(LoadStartEvent());
  g_loadStop = false;
  return true;
}
