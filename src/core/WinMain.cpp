/*
 * Brings the program up and hands control to the main loop. WinMain reads the command line first,
 * because the mode flags defined here choose its later path, then starts the load and sound
 * threads, sets the working directory and initialises the application. A texture conversion ends
 * the program, while the map tools run on their own thread and skip input, fonts and scene set-up.
 * The thread starters share ToolThreadDone, which each clears before its thread exists and the map
 * tool bodies set to 1 when their work returns.
 */
#include "core/WinMain.h"

#include <cmath>
#include <cstring>
#include <string>

#include "LUA/LogMgr.h"
#include "PhysX/PhysicsProbe.h"
#include "core/GameWorker.h"
#include "core/InitApp.h"
#include "core/Input.h"
#include "core/LevelStart.h"
#include "core/MainLoop.h"
#include "core/Config.h"
#include "render/InitAppRender.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "core/StartupLog.h"
#include "editor/Tools.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"
#include "render/Capture.h"
#include "render/Font.h"
#include "render/SceneSetup.h"
#include "render/Video.h"
#include "sound/Sound.h"

uint8_t TextureConverterMode = 0;
uint8_t MapCompileMode = 0;
int32_t MapBatchMode = 0;
uint8_t ImportToolMode = 0;
uint8_t SettingsOnlyMode = 0;
uint8_t ForceWindowDefault = 0;
uint8_t WindowedDefault = 0;
uint32_t TextureConverterFormat = 0x31545844u;  // "DXT1"

// Atomic because the tool threads write it while other threads may read it.
std::atomic<int32_t> ToolThreadDone{0};
char ToolStatusTitle[256] = {};
char ToolStatusText[256] = {};

HANDLE LoadThreadHandle = nullptr, SoundThreadHandle = nullptr, GameWorkerThreadHandle = nullptr,
       ToolThreadHandle = nullptr;
DWORD ToolThreadId = 0;

namespace {

constexpr unsigned kThreadStack = 65536;

// _beginthreadex sets up the C runtime's per-thread state. It returns 0 on failure, which becomes
// a null handle here.
HANDLE StartRuntimeThread(ThreadStartRoutine body) {
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, kThreadStack, body, nullptr, 0, nullptr));
}

unsigned SoundThreadBody(void*) {
  SoundLoaderThread();
  return 0;
}

DWORD MapCompileThreadBody(LPVOID) {
  CompileMap();
  // Set only after CompileMap has returned, so a reader that sees 1 knows the work is over.
  ToolThreadDone = 1;
  return 0;
}

DWORD MapBatchThreadBody(LPVOID) {
  CleanMapTextures();
  ToolThreadDone = 1;
  return 0;
}

}  // namespace

void StartLoadThread() {
  ToolThreadDone = 0;
  LoadThreadHandle = StartRuntimeThread(LoadThreadProc);
  // The thread may already be running at this point, so its body cannot count on finding this
  // handle at its start.
  LevelLoadControl.thread = LoadThreadHandle;
}

void StartSoundThread() {
  ToolThreadDone = 0;
  SoundThreadHandle = StartRuntimeThread(SoundThreadBody);
}

void StartGameWorkerThread() {
  ToolThreadDone = 0;
  GameWorkerThreadHandle = StartRuntimeThread(GameWorkerThreadProc);
  GameWorkerControl.thread = GameWorkerThreadHandle;
}

void StartMapCompileThread() {
  // Cleared before the thread is created; clearing it afterwards could erase the 1 of a tool that
  // finished quickly.
  ToolThreadDone = 0;
  ToolThreadHandle = CreateThread(nullptr, 0, MapCompileThreadBody, nullptr, 0, &ToolThreadId);
}

void StartMapBatchThread() {
  ToolThreadDone = 0;
  ToolThreadHandle = CreateThread(nullptr, 0, MapBatchThreadBody, nullptr, 0, &ToolThreadId);
}

bool SetCurrentDirectoryFromProgramPath(const char* programPath) {
  char path[261] = {};
  // At most 260 characters are copied, so the last zero of the cleared buffer always ends the
  // string. A null path becomes empty and fails the dot test below.
  std::strncpy(path, programPath ? programPath : "", sizeof path - 1);
  if (!std::strchr(path, '.')) return false;
  // Cuts at the last separator: C:\Game\run.exe becomes C:\Game. Index 0 is not examined, so a
  // path whose only separator comes first returns false.
  for (int i = static_cast<int>(std::strlen(path)) - 1; i >= 1; --i) {
    if (path[i] == '\\' || path[i] == '/') {
      path[i] = 0;
      return SetCurrentDirectoryA(path) != FALSE;
    }
  }
  return false;
}

GameFontSizes ComputeGameFontSizes(float screenWidth, float screenHeight) {
  // The factor is 1/1024, so s equals (height + 0.2 * width) / 1024. At 1024 x 768 s is 0.95,
  // giving sizes 14 and 12 and a row height of 21, each truncated. The width must not be zero.
  const float s = (screenHeight / screenWidth + 0.2f) * (screenWidth * 0.0009765625f);
  GameFontSizes sizes;
  sizes.first = static_cast<int>(15.0f * s);
  sizes.consoleRowHeight = static_cast<int>(8.0f * s + static_cast<float>(sizes.first));
  sizes.second = static_cast<int>(13.0f * s);
  sizes.third = 10;
  return sizes;
}

namespace {

// Creates one game font; false (after the message box) when it fails.
bool CreateGameFont(int size, Font** slot) {
  // The slot is filled before the device objects are created, so it points at the font even when
  // this returns false.
  Font* font = new Font("font", size, 0);
  *slot = font;
  if (font->InitDeviceObjects(RenderDevice.device) < 0 || font->RestoreDeviceObjects() < 0) {
    MessageBoxA(MainWindow, "Error init font", "Qyd", MB_ICONERROR);
    return false;
  }
  return true;
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, char*, int showCommand) {
  CreateStartupLog();
  WriteStartupLog("CheckCommandLineParams Start");
  CheckCommandLineParams();
  WriteStartupLog("CheckCommandLineParams Ok");

  StartLoadThread();
  StartSoundThread();

  char programPath[261] = {};
  GetModuleFileNameA(nullptr, programPath, sizeof programPath);
  // Relative paths such as video/logo.avi, and the folder font.ttf is taken from, depend on the
  // current directory, so it is set before anything below uses it.
  SetCurrentDirectoryFromProgramPath(programPath);

  WriteStartupLog("InitApp Start");
  if (InitApp(instance, showCommand) != 0) return 0;
  WriteStartupLog("InitApp Ok");
  UseFrameCounter = 1;
  if (MainWindow) InstallCloseSignals(MainWindow);

  if (!ProbePhysicsRuntime()) {
    WriteStartupLog("Not Found PhysX Driver");
    MessageBoxA(nullptr, "Not Found PhysX Driver", "Error", MB_ICONERROR);
    return 0;
  }

  ReadVideoCaptureConfig();

  bool toolMode = false;
  // Tested first, so it wins over the map modes. The conversion runs on this thread and the main
  // loop is never entered.
  if (TextureConverterMode) {
    ConvertTexturesTool(TextureConverterFormat);
    return E_FAIL;
  }
  if (MapCompileMode) {
    // Batch mode wins when both map flags are set; the compile thread starts only with
    // MapCompileMode alone.
    if (MapBatchMode)
      StartMapBatchThread();
    else
      StartMapCompileThread();
    std::strcpy(ToolStatusText, "Start");
    toolMode = true;
  } else if (MapBatchMode) {
    StartMapBatchThread();
    std::strcpy(ToolStatusText, "Start");
    toolMode = true;
  }

  if (!toolMode) {
    WriteStartupLog("Init Direct Input Start");
    if (InitDirectInput(MainWindow, instance) < 0 || AcquireInputDevices(MainWindow) < 0) {
      MessageBoxA(MainWindow, "Error init mouse", "Qyd", MB_ICONERROR);
      return E_FAIL;
    }
    WriteStartupLog("Init Direct Input Ok");

    WriteStartupLog("Init font Start");
    char folder[260] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    const std::string fontFile = std::string(folder) + "/font.ttf";
    // FR_PRIVATE makes the font available to this process only. It must be registered before
    // CreateGameFont asks for it by name.
    AddFontResourceExA(fontFile.c_str(), FR_PRIVATE, nullptr);

    const GameFontSizes sizes = ComputeGameFontSizes(ScreenWidth, ScreenHeight);
    ConsoleRowHeight = sizes.consoleRowHeight;
    // Evaluation stops at the first font that fails, so at most one message box appears.
    if (!CreateGameFont(sizes.first, &MainFont) || !CreateGameFont(sizes.second, &FontCache[0]) ||
        !CreateGameFont(sizes.third, &FontCache[1]))
      return E_FAIL;
    WriteStartupLog("Init font Ok");

    WriteStartupLog("App_OneTimeSceneInit Start");
    if (App_OneTimeSceneInit() != 0) return 0;
    WriteStartupLog("App_OneTimeSceneInit Ok");
  }

  InitMainThreadEvents();

  // A benchmark run or a level given on the command line skips the logo.
  if (BenchmarkState == 0 && !LoadLevelFromCommandLine) StartPlayVideo("video/logo.avi");

  // Stream positions are restored only when no video plays; during one, both volumes are held at
  // 0.
  if (!VideoPlaying) {
    RestoreMusicPosition();
    RestoreAmbientStreamPosition();
    SetMusicVolume(MusicVolume);
    SetAmbientStreamVolume(MusicVolume);
  } else {
    SetMusicVolume(0);
    SetAmbientStreamVolume(0);
  }

  return RunMainLoop();
}
