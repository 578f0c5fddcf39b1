/*
 * Takes the program from process start to the main loop, in stages that each depend on the ones
 * before: folder check, command line, background threads, window and device, physics, then input,
 * fonts and scene. Between stages it polls for a close signal and leaves through one of two exits,
 * depending on whether the window exists yet. Failures stop the background threads and return an
 * exit code. Map tool modes skip the input, font and scene stages and run their work on a thread
 * beside the main loop, while the texture converter finishes before it.
 */
#include "app/WinMain.h"
#include "app/ServiceBindings.h"
#include "core/ProgramModes.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/log/LogMgr.h"
#include "core/TestMode.h"
#include "physics/PhysicsProbe.h"
#include "core/PhysicsSwitch.h"
#include "app/GameWorker.h"
#include "app/InitApp.h"
#include "core/Input.h"
#include "app/LevelStart.h"
#include "core/LevelRequest.h"
#include "app/MainLoop.h"
#include "core/LoopState.h"
#include "core/Config.h"
#include "device/RenderDevice.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "base/log/StartupLog.h"
#include "editor/Tools.h"
#include "base/files/UserDataFolder.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"
#include "scene/Capture.h"
#include "device/Font.h"
#include "scene/SceneSetup.h"
#include "device/video/Video.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"



HANDLE LoadThreadHandle = nullptr, SoundThreadHandle = nullptr, GameWorkerThreadHandle = nullptr,
       ToolThreadHandle = nullptr;
DWORD ToolThreadId = 0;

namespace {

constexpr unsigned kThreadStack = 65536;

// Uses _beginthreadex because the bodies call the C runtime, which sets up its per-thread data
// this way. A failed start returns 0, which becomes a null handle.
HANDLE StartRuntimeThread(ThreadStartRoutine body) {
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, kThreadStack, body, nullptr, 0, nullptr));
}

unsigned SoundThreadBody(void*) {
  SoundLoaderThread();
  return 0;
}

DWORD MapCompileThreadBody(LPVOID) {
  CompileMap();
  // Set last, so whoever sees the flag knows that the compile call has returned.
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
  // Cleared before the thread exists; clearing it afterwards could wipe out the 1 of a thread that
  // finished quickly.
  ToolThreadDone = 0;
  LoadThreadHandle = StartRuntimeThread(LoadThreadProc);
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
  ToolThreadDone = 0;
  ToolThreadHandle = CreateThread(nullptr, 0, MapCompileThreadBody, nullptr, 0, &ToolThreadId);
}

void StartMapBatchThread() {
  ToolThreadDone = 0;
  ToolThreadHandle = CreateThread(nullptr, 0, MapBatchThreadBody, nullptr, 0, &ToolThreadId);
}

// Cuts the path at its last separator: "C:\game\run.exe" gives "C:\game". A path without any dot
// gives an empty string, and so does a file directly under "/", because the search stops at index
// 1. Null counts as empty, and input beyond 260 characters is cut off.
std::string ProgramFolderFromPath(const char* programPath) {
  char path[261] = {};
  std::strncpy(path, programPath ? programPath : "", sizeof path - 1);
  if (!std::strchr(path, '.')) return "";
  for (int i = static_cast<int>(std::strlen(path)) - 1; i >= 1; --i) {
    if (path[i] == '\\' || path[i] == '/') {
      path[i] = 0;
      return path;
    }
  }
  return "";
}

bool SetCurrentDirectoryFromProgramPath(const char* programPath) {
  const std::string folder = ProgramFolderFromPath(programPath);
  return !folder.empty() && SetCurrentDirectoryA(folder.c_str()) != FALSE;
}

GameFontSizes ComputeGameFontSizes(float screenWidth, float screenHeight) {
  // The factor 0.0009765625 is 1/1024, so sizes grow with the width and are corrected for the
  // screen's shape. At 1024 x 768 s is 0.75 + 0.2 = 0.95, which gives 14 for the first size, 21
  // for the console row (7.6 + 14, cut) and 12 for the second. The width must not be 0.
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
  Font* font = new Font("font", size, 0);
  *slot = font;
  // The restore step runs only if the initialisation succeeded.
  if (font->InitDeviceObjects(RenderDevice.device) < 0 || font->RestoreDeviceObjects() < 0) {
    MessageBoxA(MainWindow, "Error init font", "Qyd", MB_ICONERROR);
    return false;
  }
  return true;
}

std::string CurrentFolder() {
  char folder[4096] = {};
  return GetCurrentDirectoryA(sizeof folder, folder) ? std::string(folder) : std::string(".");
}

// Ends a start that failed: the background threads stop before the process
// ends, and the cause goes to stderr with its exit code.
int EndFailedStart(StartupFailure failure, const std::string& detail) {
  StopBackgroundThreads();
  return ReportStartupFailure(failure, detail);
}

// A close signal arrived during start-up: the orderly close from where the
// start got to. Once InitApp has built the window and the device, the
// window's destruction runs the normal shutdown (settings saved, device and
// devices released); before that only the threads are stopped, and nothing
// is saved over the user's settings.
int CloseDuringStartup(bool initAppDone) {
  ENGINE_LOG(2, "Closed by a signal during start-up");
  // IsWindow guards against a window that was already destroyed while MainWindow still holds its
  // handle.
  if (initAppDone && MainWindow && IsWindow(MainWindow)) {
    DestroyWindow(MainWindow);
    MainWindow = nullptr;
    return 0;
  }
  StopBackgroundThreads();
  return 0;
}

}  // namespace

const char* const GameFolderMarkers[2] = {"font.ttf", "txt"};

std::string MissingGameFolderMarkers(const std::string& folder) {
  std::string missing;
  for (const char* marker : GameFolderMarkers) {
    struct stat st;
    const std::string path = folder + "/" + marker;
    // A marker without a dot is expected to be a folder, so a plain file called "txt" counts as
    // missing. With both markers absent the result reads: no "font.ttf" and no "txt/" folder.
    const bool wantFolder = std::strchr(marker, '.') == nullptr;
    const bool present = ::stat(path.c_str(), &st) == 0 && (wantFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
    if (present) continue;
    if (!missing.empty()) missing += " and ";
    missing += wantFolder ? std::string("no \"") + marker + "/\" folder" : std::string("no \"") + marker + "\"";
  }
  return missing;
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int showCommand) {
  // Close signals are handled from the first moment: a close during start-up
  // ends the start in the orderly way at the next stage.
  InstallCloseSignals(nullptr);
  BindCoreServices();

  CreateStartupLog();

  // The game runs in its game folder (the current folder, or the program's
  // own when step 3 below moves there): a folder without the game's files
  // ends the start before anything reads or makes anything there.
  char programPath[261] = {};
  GetModuleFileNameA(nullptr, programPath, sizeof programPath);
  const bool toolBuild = TextureConverterMode || MapCompileMode || MapBatchMode || ImportToolMode ||
                         SettingsOnlyMode;
  if (!toolBuild) {
    const std::string programFolder = ProgramFolderFromPath(programPath);
    // Checks the folder that SetCurrentDirectoryFromProgramPath moves to further down, or the
    // current one when the path yields none, so that the check and the later move agree.
    const std::string folder = programFolder.empty() ? CurrentFolder() : programFolder;
    const std::string missing = MissingGameFolderMarkers(folder);
    if (!missing.empty()) {
      const std::string text = "Not a game folder: " + folder + " has " + missing;
      WriteStartupLog(text.c_str());
      ENGINE_LOG(4, "%s", text.c_str());
      return ReportStartupFailure(StartupFailure::NotAGameFolder, folder + " has " + missing);
    }
  }

  // The end-to-end scenarios' test mode (nothing without ENGINE_TEST_CLOCK).
  StartTestMode();
  WriteStartupLog("CheckCommandLineParams Start");
  CheckCommandLineParams();
  WriteStartupLog("CheckCommandLineParams Ok");
  const std::string& userFolderProblem = UserDataFolderProblem();
  // Only a warning; the start goes on without a usable user folder.
  if (!userFolderProblem.empty())
    ENGINE_LOG(3, "The user folder %s cannot be used (%s)", GetUserDataFolder().c_str(),
               userFolderProblem.c_str());
  if (CloseSignalReceived()) return CloseDuringStartup(false);

  StartLoadThread();
  StartSoundThread();

  SetCurrentDirectoryFromProgramPath(programPath);
  if (CloseSignalReceived()) return CloseDuringStartup(false);

  WriteStartupLog("InitApp Start");
  if (InitApp(instance, showCommand) != 0) {
    // A close signal can itself be why InitApp gave up, so it is checked first and not reported as
    // a failed start.
    if (CloseSignalReceived()) return CloseDuringStartup(false);
    return EndFailedStart(InitAppFailure, InitAppFailureDetail);
  }
  WriteStartupLog("InitApp Ok");
  UseFrameCounter = 1;
  // The signal handler gets the window as soon as it exists; the check right after catches a
  // signal that came in before that.
  if (MainWindow) SetCloseSignalWindow(MainWindow);
  if (CloseSignalReceived()) return CloseDuringStartup(true);

  if (!ProbePhysicsRuntime()) {
    WriteStartupLog("Not Found PhysX Driver");
    MessageBoxA(nullptr, "Not Found PhysX Driver", "Error", MB_ICONERROR);
    return EndFailedStart(StartupFailure::NoPhysics, "");
  }
  PhysicsEnabledFlag = 1;

  ReadVideoCaptureConfig();

  bool toolMode = false;
  if (TextureConverterMode) {
    ConvertTexturesTool(TextureConverterFormat);
    return E_FAIL;
  }
  if (MapCompileMode) {
    // With both map modes set, the batch thread is the one that runs.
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

  // Tool runs need no player input, game fonts or scene, but they still reach the main loop.
  if (!toolMode) {
    if (CloseSignalReceived()) return CloseDuringStartup(true);
    WriteStartupLog("Init Direct Input Start");
    if (InitDirectInput(MainWindow, instance) < 0 || AcquireInputDevices(MainWindow) < 0) {
      MessageBoxA(MainWindow, "Error init mouse", "Qyd", MB_ICONERROR);
      return EndFailedStart(StartupFailure::InputDevices, "");
    }
    WriteStartupLog("Init Direct Input Ok");
    if (CloseSignalReceived()) return CloseDuringStartup(true);

    WriteStartupLog("Init font Start");
    // Built after the change of folder, so it names the font in the game folder. FR_PRIVATE makes
    // the font available to this process only, and it must be registered before the game fonts are
    // created.
    const std::string fontFile = CurrentFolder() + "/font.ttf";
    AddFontResourceExA(fontFile.c_str(), FR_PRIVATE, nullptr);

    const GameFontSizes sizes = ComputeGameFontSizes(ScreenWidth, ScreenHeight);
    ConsoleRowHeight = sizes.consoleRowHeight;
    if (!CreateGameFont(sizes.first, &MainFont) || !CreateGameFont(sizes.second, &FontCache[0]) ||
        !CreateGameFont(sizes.third, &FontCache[1]))
      return EndFailedStart(StartupFailure::Fonts, fontFile);
    WriteStartupLog("Init font Ok");
    if (CloseSignalReceived()) return CloseDuringStartup(true);

    WriteStartupLog("App_OneTimeSceneInit Start");
    if (App_OneTimeSceneInit() != 0) return EndFailedStart(StartupFailure::SceneSetup, "");
    WriteStartupLog("App_OneTimeSceneInit Ok");
  }
  if (CloseSignalReceived()) return CloseDuringStartup(true);

  InitMainThreadEvents();

  // The logo is skipped for a benchmark and for a level named on the command line.
  if (BenchmarkState == 0 && !LoadLevelFromCommandLine) StartPlayVideo("video/logo.avi");

  // Tests whether a video really plays, not whether one was requested, so music also starts when
  // the logo could not be opened. During a video both streams are held at volume 0.
  if (!VideoPlaying) {
    RestoreMusicPosition();
    RestoreAmbientStreamPosition();
    SetMusicVolume(MusicVolume);
    SetAmbientStreamVolume(MusicVolume);
  } else {
    SetMusicVolume(0);
    SetAmbientStreamVolume(0);
  }

  // A close that came from here on is a WM_CLOSE waiting for the main loop.
  return RunMainLoop();
}
