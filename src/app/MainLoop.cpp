/*
 * Runs the program from one thread: each pass hands one window message to WindowProc or, when none
 * is queued, waits or does one step of work, such as a tool status refresh, a level-start step or
 * a game frame. Key presses arrive through WindowProc and change shared state such as MenuState,
 * LevelStartPending and QuitRequested, which later passes read to choose what to run. Quitting
 * takes the same path: a set QuitRequested posts WM_CLOSE, and WM_DESTROY then ends the background
 * threads, releases the sounds and the device and posts the quit message that ends the loop.
 */
#include "app/MainLoop.h"
#include "core/TestMode.h"
#include "core/LoopState.h"

#include <cstring>
#include <string>

#include "app/GameWorker.h"
#include "app/InitApp.h"
#include "core/Input.h"
#include "app/LevelStart.h"
#include "app/MapScreenKeys.h"
#include "core/LevelRequest.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "core/Profiler.h"
#include "base/files/ResourceManager.h"
#include "app/WinMain.h"
#include "core/ProgramModes.h"
#include "editor/Tools.h"
#include "game/Interface.h"
#include "game/Menu.h"
#include "game/screens/PageScreens.h"
#include "game/PlayerController.h"
#include "scripts/ScriptInterfaceEdit.h"
#include "scripts/interface/SIManager.h"
#include "base/log/LogMgr.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "scene/SceneRender.h"
#include "device/video/Video.h"
#include "sound/EaxZones.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundSets.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "app/LevelLoad.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"


namespace {

bool InToolMode() { return MapCompileMode || TextureConverterMode || MapBatchMode; }

// The tool's file name and the first line of its status text also go into
// the window's title, where a window manager shows them.
void ShowToolStatusInTitle() {
  // Last line sent to the window, kept between calls so that the title is set only when it
  // changes, although the tool branch calls this on every pass.
  static std::string shown;
  // strnlen stops at the buffer's size, so a text that fills the buffer without a terminator is
  // not read past its end.
  const std::string title(ToolStatusTitle, strnlen(ToolStatusTitle, sizeof ToolStatusTitle));
  std::string text(ToolStatusText, strnlen(ToolStatusText, sizeof ToolStatusText));
  // Without a newline, find gives npos and the whole text stays. Title "a" with text "Reading\n3
  // of 9" becomes "a: Reading".
  text = text.substr(0, text.find('\n'));
  const std::string line = title.empty() ? text : title + ": " + text;
  if (line == shown) return;
  shown = line;
  SetWindowTextA(MainWindow, line.c_str());
}

void RunFrame() {
  // In play with multicore on, this thread leaves the sound upkeep out; a menu brings it back here
  // whatever the setting.
  if (cv::multicore == 0 || MenuState != 0) {
    MusicFade.UpdateFade();
    startPlayMusic();
    UpdateAmbientStream();
    UpdateSoundEmitters();
    if (MenuState != 0) PollKeyboardAndMouse();
  }
  // The map screen stops the game update, which reads the input in play.
  if (MenuState == 0 && MapScreenState != 0) PollKeyboardAndMouse();
  // HandleEscape ignores the key while this is above zero. The last subtraction may take it below
  // zero, which counts as run out.
  if (!MenuEscapeDisabled && MenuEscapeDelay > 0.0f) MenuEscapeDelay -= FrameTime;
  // Written again on each frame, so at this quality a change made elsewhere to either variable
  // does not last.
  if (GraphicsQuality == 4) {
    cv::disable_sun = 1;
    cv::shadows = 1;
  }
  if (NewRendererSwitch)
    RenderFrame();
  else
    RenderFrameFixed();
  if (UseFrameCounter) ++FrameCounter;
  // These run after drawing, so what they change is not in the picture just drawn.
  if (MenuState == 0 && !VideoPlaying) {
    UpdateTriggers();
    PlayerController::UpdateMouseCamera();
  }
  // WindowProc stores the key on WM_KEYDOWN; clearing it here lets one frame at most see it. Of
  // two keys pressed between frames, the later one is kept.
  LastKeyDown = 0;
  GetProfilerManager()->Report();
  if (MenuState != 0) PlayerController::RestartHudAnimations();
}

// Escape on a menu page other than the main one (states 2 to 7): back to
// the main menu. False for the other states.
bool EscapeToMainMenu() {
  // Pages 5 to 7 have something of their own to close or release before the state changes; 2 to 4
  // need only the switch.
  switch (MenuState.load()) {
    case 2:
    case 3:
    case 4:
      break;
    case 5:
      CloseVolumePage();
      break;
    case 6:
      CloseMenuTextFile();
      break;
    case 7:
      ReleaseMenuPicture();
      break;
    default:
      return false;
  }
  MenuState = 1;
  return true;
}

// Escape, when no earlier rule applies: the menu branch.
// Without the widget manager (the sprite menu runs) there is no front-end
// menu to build: Escape in play opens the sprite menu, and its pages go back
// to its main page.
void EscapeSpriteMenuBranch() {
  if (!EscapeToMainMenu()) {
    if (MenuState == 0) {
      // timeGetTime counts milliseconds, so 120000 gives 2.0 minutes.
      LevelStartMinutes = static_cast<float>(timeGetTime()) / 60000.0f;
      SuspendAllSounds();
      MenuState = 1;
    } else if (MenuState == 1) {
      CloseMenuTextFile();
    }
  }
  ENGINE_LOG(2, "menu: escape to sprite menu state %d", MenuState.load());
}

void EscapeMenuBranch() {
  if (!GetWidgetManager()) {
    EscapeSpriteMenuBranch();
    return;
  }
  MenuManager* menu = GetMenuManager();
  if (menu->creditsRunning) {
    menu->ShowMainPage();
    return;
  }
  // A blocked menu ends the handling here, before the page rules, unless LoadLevelFromCommandLine
  // is set.
  if (MenuEscapeBlocked && !LoadLevelFromCommandLine) {
    if (MenuState == 0) ReleaseMenuPageTextures();
    return;
  }
  if (EscapeToMainMenu()) return;
  if (MenuState == 0) {
    EnterMenuFromPlay();
  } else if (MenuState == 1) {
    CloseMenuTextFile();
    // Going back to play needs all four conditions. If one fails, the main page stays up and
    // Escape has only closed the text file.
    if (TriggersEnabled && !ResumeBlocked && menu->mainPageUp && menu->menuActive) {
      StopMusicAndAmbientStream();
      ResumeAllSounds();
      menu->Close(true);
      MenuState = 0;
      SmoothedFps = 30.0f;
      ReleaseMenuPageTextures();
    }
  }
}

// Returns true when the menu branch handled the key (no default handling).
bool HandleEscape() {
  // The rules below are tried in order and the first match takes the key, so one press ends one
  // thing: with a video playing over an open page screen, the first Escape stops the video and the
  // second closes the page.
  if (MenuEscapeDisabled || MenuEscapeDelay > 0.0f) return false;
  if (LevelStartPending) {
    LevelLoadControl.skipRequested = 1;
    return false;
  }
  if (!ConsoleOpen && CutsceneSkip.armed && (CameraPathActive != 0 || VolumeCameraActive != 0)) {
    // Disarmed at once, so the skip works once and a further Escape goes on to the later rules.
    CutsceneSkip.armed = 0;
    // All triggers stop before the target is started, so the target ends up running even if it ran
    // before. A target of -1, or one past the end, leaves them all stopped.
    for (LevelTrigger& trigger : LevelTriggers) trigger.running = 0;
    const int target = CutsceneSkip.targetTrigger;
    if (target >= 0 && target < static_cast<int>(LevelTriggers.size())) {
      LevelTriggers[target].running = 1;
      LevelTriggers[target].cursor = CutsceneSkip.targetSlot;
    }
    return false;
  }
  if (OverlayPageOpen) {
    OverlayPageOpen = 0;
    CloseOverlayPage();
    return false;
  }
  if (BenchmarkState != 0) {
    QuitRequested = 1;
    return false;
  }
  if (VideoPlaying) {
    StopVideo();
    return false;
  }
  if (PageScreen != 0) {
    PageScreen = 0;
    ClosePageScreen();
    return false;
  }
  EscapeMenuBranch();
  return true;
}

// Takes space to '9', the letters, underscore, backspace (8), return (13) and the codes 123 to
// 128. So '.' (46) passes and ':' (58) does not.
bool AcceptedChar(unsigned char c) {
  return (c >= 32 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 128) || c == 8 || c == 13 ||
         c == 95;
}

}  // namespace

int64_t PaceFrame(int64_t lastTicks) {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  const double freq = static_cast<double>(frequency.QuadPart);
  double elapsed = static_cast<double>(counter.QuadPart - lastTicks) / freq;
  // Spins without sleeping. At 10,000,000 ticks per second the limit is 100,000 ticks: a call
  // 40,000 ticks after lastTicks spins for about 60,000 more.
  while (elapsed > 0.0 && elapsed < 0.01) {
    QueryPerformanceCounter(&counter);
    elapsed = static_cast<double>(counter.QuadPart - lastTicks) / freq;
  }
  // This becomes the next lastTicks, so a frame that took 0.015 s is not made up for by a shorter
  // one.
  return counter.QuadPart;
}

bool MainLoopPass(int* exitCode) {
  MSG msg;
  // Only one message is taken per pass, so no frame runs until the queue is empty.
  if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      *exitCode = static_cast<int>(msg.wParam);
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
  }
  // A test holding the game: the window's events go on being taken above.
  if (TestHolding()) return true;
  // WaitMessage sleeps until a message comes. This test stands before the tool branch, so an
  // inactive window gets no status refresh either.
  if (!AppActive) {
    WaitMessage();
    return true;
  }
  if (InToolMode()) {
    RECT band = {0, 0, MapBatchMode ? 800 : 400, 150};
    // UpdateWindow sends WM_PAINT straight to WindowProc, but only when some area is invalid, so
    // the band is marked first.
    InvalidateRect(MainWindow, &band, TRUE);
    UpdateWindow(MainWindow);
    ShowToolStatusInTitle();
    Sleep(50);
    if (ToolThreadDone) {
      ShowWindow(MainWindow, SW_HIDE);
      // A tool that stopped without its result ends the program with E_FAIL.
      *exitCode = ToolFailed ? E_FAIL : E_INVALIDARG;
      return false;
    }
    return true;
  }
  if (LevelStartPending) {
    // Loading steps are not paced, but the ticks are still taken, so the first frame of play is
    // measured from the last loading step and not from before the load.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    FrameTicks = counter.QuadPart;
  } else {
    FrameTicks = PaceFrame(FrameTicks);
  }
  if (MainThreadEvents.workerStartRequest && !MainThreadEvents.workerStarted) {
    MainThreadEvents.workerStarted = 1;
    MainThreadEvents.workerStartRequest = 0;
    StartGameWorkerThread();
  }
  HoldTestClock(LevelStartPending != 0);
  if (!Closing) {
    if (LevelStartPending)
      RunLevelStart();
    else
      RunFrame();
  }
  // Closing stops the drawing from the next pass on. WindowProc has no case for WM_CLOSE, so
  // DefWindowProcA destroys the window and WM_DESTROY does the shutdown.
  if (QuitRequested) {
    cv::multicore = 0;
    Closing = 1;
    PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  }
  return true;
}

int RunMainLoop() {
  int exitCode = 0;
  while (MainLoopPass(&exitCode)) {
  }
  return exitCode;
}

void ReleaseDevice() {
  ReleaseDynamicLightBuffers();
  FreeAllSounds();
  ReleaseSoundDevice();
  // The streams and their device close here, before the program's end
  // takes their globals apart.
  FreeSoundEmitters();
  FreeZoneAmbience();
  CloseAudioDevice();
  // The set-up's buffers hold the device: let them go so the device dies here,
  // while its window still exists.
  ReleaseInitAppObjects();
  // The device goes before the Direct3D object that created it.
  SafeRelease(RenderDevice.device);
  SafeRelease(RenderDevice.d3d);
}

void StopBackgroundThreads() {
  cv::multicore = 0;
  StopGameWorkerThread();
  StopLoadThread();
  StopSoundLoaderThread();
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      // The whole wParam is compared. Its high word is non-zero for a minimised window, so that
      // counts as inactive too.
      AppActive = (wParam == WA_ACTIVE || wParam == WA_CLICKACTIVE) ? 1 : 0;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT rect;
      GetClientRect(window, &rect);
      DrawTextA(dc, ToolStatusTitle, -1, &rect, DT_CENTER);
      rect.top += 16;
      DrawTextA(dc, ToolStatusText, -1, &rect, DT_CENTER);
      EndPaint(window, &paint);
      break;
    }
    case WM_SETCURSOR:
      // Returning TRUE ends the cursor handling, so DefWindowProcA cannot put the class cursor
      // back.
      SetCursor(nullptr);
      return TRUE;
    case WM_DESTROY: {
      // Covers a window destroyed without a request from the loop; a value already set is kept.
      if (QuitRequested == 0) QuitRequested = 1;
      // The background threads use what is released below: end them first.
      StopBackgroundThreads();
      if (!MapCompileMode) SaveConfig(1);
      DeleteResourceManager();  // nothing when there is none
      FreeSoundEmitters();
      LevelLoaded = 0;
      char folder[260] = {};
      GetCurrentDirectoryA(sizeof folder, folder);
      RemoveFontResourceExA((std::string(folder) + "/font.ttf").c_str(), FR_PRIVATE, nullptr);
      ReleaseDevice();
      ReleaseDirectInput();
      PostQuitMessage(QuitExitCode.load());
      return 0;
    }
    case WM_KEYDOWN: {
      LastKeyDown = static_cast<int32_t>(wParam);
      switch (static_cast<int>(wParam)) {
        case VK_RETURN:
          if (!ConsoleOpen && cv::slowmo) cv::slowmomult = 0.0f;
          break;
        case VK_ADD:
          if (cv::slowmo) cv::slowmomult = cv::slowmomult + 0.01f;
          break;
        case VK_SUBTRACT:
          if (cv::slowmo) {
            float v = cv::slowmomult - 0.01f;
            // Held at zero: 0.005 goes to 0 and not to -0.005.
            cv::slowmomult = v <= 0.0f ? 0.0f : v;
          }
          break;
        case VK_UP:
          if (ConsoleOpen) {
            ConsoleHistoryIndex += 1;
            Console::RecallHistory();
          }
          break;
        case VK_DOWN:
          if (ConsoleOpen) {
            ConsoleHistoryIndex -= 1;
            Console::RecallHistory();
          }
          break;
        case VK_F4:
          cv::noclip = cv::noclip ? 0 : 1;
          break;
        case VK_TAB:
          // Bit 30 of lParam is set when the key was already down, so holding Tab toggles the map
          // once.
          if (MapScreenKeyDown(VK_TAB, (lParam & (1 << 30)) != 0)) return 0;
          break;
        case VK_ESCAPE:
          // An open map takes Escape before HandleEscape sees it, so the same press does not also
          // open the menu.
          if (MapScreenKeyDown(VK_ESCAPE, false)) return 0;
          if (HandleEscape()) return 0;
          break;
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      const unsigned char c = static_cast<unsigned char>(wParam);
      TestRow("char %u at frame %lld", static_cast<unsigned>(c), static_cast<long long>(TestClockFrames()));
      // The two tests are independent: with a text field focused and the console open, both get
      // the character.
      if (TextEditFocus && AcceptedChar(c))
        AppendEditChar(TextEditBuffer, sizeof TextEditBuffer, static_cast<char>(c));
      if (ConsoleOpen && AcceptedChar(c)) Console::OnChar(c);
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
