/*
 * Exercises the start-up and main-loop helpers one at a time: choosing the working directory,
 * sizing fonts, pacing frames, queueing a level load and driving the worker thread. Several of
 * them act on process-wide state, namely the current directory, the pending-level flag and the
 * worker's control block. Tests that touch the first two put them back, and the worker test stops
 * its thread. The worker is driven in a fixed order: start it, store a command, post it, wait for
 * its events, then stop.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "PollUntil.h"
#include "TestFiles.h"
#include "app/GameWorker.h"
#include "core/LevelRequest.h"
#include "app/MainLoop.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "app/WinMain.h"
#include "platform/win32/process.h"

namespace {
std::string Cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}
}  // namespace

TEST(ProgramFolder, CurrentDirectoryFollowsTheProgramPathRule) {
  testfiles::TempDir dir;
  const std::string dotted = dir / "game.data";
  ASSERT_EQ(system(("mkdir -p '" + dotted + "' '" + (dir / "plain") + "'").c_str()), 0);
  const std::string before = Cwd();
  struct Case {
    std::string programPath;
    bool changes;
    std::string expected;
  } cases[] = {
      {dir / "plain/engine", true, dir.path() + "/plain"},  // the temp folder's name holds no dot
      {dotted + "/engine", true, dotted},                     // a dot in a folder name counts
      {dir / "plain/engine.bin", true, dir.path() + "/plain"},
      {"engine", false, ""},     // no dot at all: unchanged
      {"x.exe", false, ""},      // a dot but no separator: unchanged
      {"/engine.bin", false, ""},  // the scan stops at index 1: the root separator is never cut
  };
  for (const Case& c : cases) {
    // Every case starts from the same directory, since a successful case before it has moved the
    // whole process elsewhere.
    ASSERT_EQ(chdir(before.c_str()), 0);
    // The whole path is searched, folder names included, and the temporary folder's location is
    // known only at run time. A path without any dot must leave the directory alone, whatever the
    // row's flag says.
    const bool hasDot = c.programPath.find('.') != std::string::npos;
    const bool changed = SetCurrentDirectoryFromProgramPath(c.programPath.c_str());
    if (!hasDot) {
      EXPECT_FALSE(changed) << c.programPath;
      EXPECT_EQ(Cwd(), before) << c.programPath;
    } else if (c.changes) {
      EXPECT_TRUE(changed) << c.programPath;
      EXPECT_EQ(Cwd(), c.expected) << c.programPath;
    } else {
      EXPECT_FALSE(changed) << c.programPath;
      EXPECT_EQ(Cwd(), before) << c.programPath;
    }
  }
  ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(GameFonts, SizesFollowTheScreenSize) {
  struct Case {
    float w, h;
    int first, row, second;
  } cases[] = {
      {1024, 768, 14, 21, 12},  // s = 0.95
      {640, 480, 8, 12, 7},     // s = 0.59375
      {1280, 1024, 18, 28, 16}, // s = (0.8 + 0.2) * 1.25 = 1.25
  };
  for (const Case& c : cases) {
    GameFontSizes s = ComputeGameFontSizes(c.w, c.h);
    EXPECT_EQ(s.first, c.first) << c.w << "x" << c.h;
    EXPECT_EQ(s.consoleRowHeight, c.row) << c.w << "x" << c.h;
    EXPECT_EQ(s.second, c.second) << c.w << "x" << c.h;
    // The third size is 10 at each of these resolutions, while the other values change with the
    // screen.
    EXPECT_EQ(s.third, 10);
  }
}

TEST(FramePacer, WaitsUntilTenMillisecondsHavePassed) {
  LARGE_INTEGER now, freq;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&now);
  // PaceFrame takes the previous frame's counter value and returns a later one. Dividing the
  // difference by the frequency gives seconds, so 0.01 is ten milliseconds. There is no upper
  // limit, as a busy machine may overshoot.
  const int64_t after = PaceFrame(now.QuadPart);
  EXPECT_GE(static_cast<double>(after - now.QuadPart) / static_cast<double>(freq.QuadPart), 0.01);
}

TEST(FramePacer, NoWaitForZeroOrNegativeElapsedTime) {
  LARGE_INTEGER now, freq;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&now);
  // A previous frame "in the future" (elapsed negative) returns at once: the
  // result stays far below the future mark instead of spinning up to it.
  const int64_t future = now.QuadPart + 10 * freq.QuadPart;
  EXPECT_LT(PaceFrame(future), future);
}

TEST(LevelRequest, NamesOf512CharactersOrMoreAreRefused) {
  // 511 characters plus a terminator make 512, so 511 is the longest name accepted and 512 the
  // shortest refused.
  std::string longName(512, 'a');
  // Starting from 0 lets the test see that a refused request does not raise the flag.
  LevelStartPending = 0;
  EXPECT_FALSE(RequestLevelLoad(longName.c_str(), 0));
  EXPECT_EQ(LevelStartPending.load(), 0);
  std::string okName(511, 'b');
  EXPECT_TRUE(RequestLevelLoad(okName.c_str(), 1));
  EXPECT_EQ(std::string(LevelLoadControl.levelName), okName);
  EXPECT_EQ(LevelLoadControl.mode, 1);
  EXPECT_EQ(LevelStartPending.load(), 1);
  // The flag is global, so the accepted request is withdrawn to keep it from reaching later tests.
  LevelStartPending = 0;
}

TEST(GameWorker, CommandsSignalDoneAndCommandZeroSignalsCull) {
  MainThreadEvents.workerStartRequest = 1;
  StartGameWorkerThread();
  ASSERT_NE(GameWorkerControl.thread, nullptr);
  // The worker switches "multicore" on once it runs.
  ASSERT_TRUE(testwait::PollUntil([] { return cv::multicore != 0; }));
  ASSERT_EQ(cv::multicore.load(), 1);
  for (uint8_t command : {0, 9, 12}) {
    // The command is stored before it is posted, and the next one is not stored until doneEvent
    // has arrived, because every round reuses the same control block.
    GameWorkerControl.command = command;
    PostWorkerCommand();
    // Command 0 signals cullEvent as well as doneEvent, so both are waited for; the other two
    // commands are checked for doneEvent alone. The timeout turns a stuck worker into a failure
    // instead of a hang.
    if (command == 0) {
      EXPECT_EQ(WaitForSingleObject(GameWorkerControl.cullEvent, testwait::kHungGuardMs), WAIT_OBJECT_0);
    }
    EXPECT_EQ(WaitForSingleObject(GameWorkerControl.doneEvent, testwait::kHungGuardMs), WAIT_OBJECT_0)
        << int(command);
    EXPECT_EQ(GameWorkerControl.idle.load(), 1);
  }
  StopGameWorkerThread();
  // The timeout is 0, so the thread must already have ended when StopGameWorkerThread returns.
  EXPECT_EQ(WaitForThread(GameWorkerControl.thread, 0), WAIT_OBJECT_0);
}
