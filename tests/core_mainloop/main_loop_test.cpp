#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "app/GameWorker.h"
#include "app/MainLoop.h"
#include "core/LoopState.h"
#include "app/WinMain.h"
#include "core/ProgramModes.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"

namespace {

HWND MakeMainWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = "Kravo engine";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowA("Kravo engine", "Kravo engine", WS_OVERLAPPEDWINDOW, -4, -23, 648, 507, nullptr,
                       nullptr, nullptr, nullptr);
}

void DrainMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace

TEST(MainLoop, QuitRequestClosesTheWindowStopsTheWorkerAndEndsWithZero) {
  DrainMessages();
  MainWindow = MakeMainWindow();
  ASSERT_NE(MainWindow, nullptr);
  ShowWindow(MainWindow, SW_SHOW);  // queues the activation
  MenuState = 1;
  UseFrameCounter = 1;
  FrameCounter = 0;
  QuitRequested = 0;
  Closing = 0;
  MainThreadEvents.workerStartRequest = 1;
  MainThreadEvents.workerStarted = 0;

  int exitCode = -1;
  // Run until a few frames were drawn, then ask to quit.
  for (int pass = 0; pass < 10000 && FrameCounter < 3; ++pass) ASSERT_TRUE(MainLoopPass(&exitCode));
  EXPECT_EQ(AppActive.load(), 1);
  EXPECT_EQ(MainThreadEvents.workerStarted.load(), 1);
  EXPECT_EQ(MainThreadEvents.workerStartRequest.load(), 0);
  EXPECT_NE(GameWorkerControl.thread, nullptr);

  QuitRequested = 1;
  exitCode = -1;
  int passes = 0;
  while (MainLoopPass(&exitCode) && ++passes < 1000) {
  }
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Closing.load(), 1);
  EXPECT_EQ(cv::multicore.load(), 0);
  EXPECT_FALSE(IsWindow(MainWindow));
  // The worker was ended before shutdown released what it uses.
  EXPECT_EQ(WaitForThread(GameWorkerControl.thread, 0), WAIT_OBJECT_0);
  const int framesAtClose = FrameCounter;
  EXPECT_GE(framesAtClose, 3);
}

TEST(MainLoop, InactiveWindowDrawsNoFramesAndOnlyWaitsForMessages) {
  DrainMessages();
  AppActive = 0;
  Closing = 0;
  QuitRequested = 0;
  UseFrameCounter = 1;
  FrameCounter = 0;
  PostMessageA(nullptr, WM_USER, 0, 0);
  PostMessageA(nullptr, WM_USER + 1, 0, 0);
  int exitCode = -1;
  EXPECT_TRUE(MainLoopPass(&exitCode));
  EXPECT_TRUE(MainLoopPass(&exitCode));
  std::thread poster([] {
    Sleep(30);
    PostQuitMessage(7);
  });
  // A pass waits for the quit message (or finds it already posted, on a
  // busy machine); the pass after the wait takes it. A pass that did not wait
  // would return at once, again and again.
  int passes = 0;
  while (MainLoopPass(&exitCode)) ASSERT_LE(++passes, 1) << "an inactive window waits for messages";
  poster.join();
  EXPECT_EQ(exitCode, 7);
  EXPECT_EQ(FrameCounter.load(), 0);
}

TEST(MainLoop, ToolModeRepaintsTheStatusBandUntilTheToolThreadIsDone) {
  DrainMessages();
  MainWindow = MakeMainWindow();
  ASSERT_NE(MainWindow, nullptr);
  ShowWindow(MainWindow, SW_SHOW);
  std::strcpy(ToolStatusTitle, "Map batch");
  MapBatchMode = 1;
  StartMapBatchThread();  // the tool body returns at once and sets ToolThreadDone
  int exitCode = 0;
  int passes = 0;
  while (MainLoopPass(&exitCode) && ++passes < 1000) {
  }
  MapBatchMode = 0;
  EXPECT_EQ(exitCode, static_cast<int>(E_INVALIDARG));
  EXPECT_EQ(ToolThreadDone.load(), 1);
  // The status texts were painted into the window.
  EXPECT_NE(std::string(GetDrawnWindowText(MainWindow)).find("Map batch"), std::string::npos);
  DestroyWindow(MainWindow);
  MainWindow = nullptr;
}
