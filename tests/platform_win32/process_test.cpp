// Time, threads, events, critical sections, module path, current directory,
// command line and private fonts.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "PollUntil.h"
#include "TestFiles.h"
#include "platform/win32/process.h"
#include "platform/win32/sdl_keys.h"
#include "platform/win32/window.h"

namespace {

// Seconds since this process started, from the kernel's record of its start
// (in clock ticks since boot, rounded down: never less than the true age).
double ProcessAgeSeconds() {
  std::ifstream stat("/proc/self/stat");
  // The whole line is read first because the command name in it may hold spaces and parentheses,
  // so only the last ')' marks its end for certain.
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 22, counted after the command name's closing parenthesis (field 2).
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  // The text now starts at field 3, so the 19 reads for i = 3 to 21 leave the stream just before
  // field 22, the start time.
  for (int i = 3; i < 22; ++i) fields >> field;
  unsigned long long startTicks = 0;
  fields >> startTicks;
  timespec boot{};
  // CLOCK_BOOTTIME also counts time spent suspended, as the kernel's start field does. A clock
  // that stops in suspend would make the age too small.
  clock_gettime(CLOCK_BOOTTIME, &boot);
  // Ticks become seconds through the system's tick rate: at 100 per second, 12345 ticks are 123.45
  // s after boot.
  return boot.tv_sec + boot.tv_nsec * 1e-9 - static_cast<double>(startTicks) / sysconf(_SC_CLK_TCK);
}

TEST(Time, MillisecondClockStartsNearZeroAndCounterIsMonotonic) {
  // The millisecond clock counts from the program's start, so it never shows
  // more than the process's age (however long the suite ran before).
  const DWORD sinceStart = timeGetTime();
  // The age is read after the clock, so time passing between the two calls can only widen the
  // limit. The extra 1 covers the cut to whole milliseconds.
  EXPECT_LE(sinceStart, static_cast<DWORD>(ProcessAgeSeconds() * 1000.0) + 1u);
  LARGE_INTEGER freq;
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  // One count is one nanosecond, which is why the 20 ms sleep below is checked as 20000000 counts.
  EXPECT_EQ(freq.QuadPart, 1000000000LL);
  LARGE_INTEGER prev, now;
  QueryPerformanceCounter(&prev);
  for (int i = 0; i < 10000; ++i) {
    QueryPerformanceCounter(&now);
    // Two reads in a row may give the same value, so equal is allowed and only a step back fails.
    ASSERT_GE(now.QuadPart, prev.QuadPart);
    prev = now;
  }
  DWORD t0 = timeGetTime();
  LARGE_INTEGER c0;
  QueryPerformanceCounter(&c0);
  Sleep(20);
  DWORD t1 = timeGetTime();
  QueryPerformanceCounter(&now);
  // The coarse clock gets one millisecond of slack; the nanosecond counter must show the full 20
  // ms.
  EXPECT_GE(t1 - t0, 19u);
  EXPECT_GE(now.QuadPart - c0.QuadPart, 20000000LL);
  // The tick count is the same clock: read in between, it lies between the two.
  const DWORD tick = GetTickCount();
  const DWORD t2 = timeGetTime();
  EXPECT_LE(t1, tick);
  EXPECT_LE(tick, t2);
}

TEST(Events, ManualResetStaysSignalledAutoResetReleasesOneWait) {
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(manual, nullptr);
  ASSERT_NE(automatic, nullptr);
  EXPECT_NE(manual, automatic);

  // A timeout of 0 only asks for the state and returns at once; both events were created
  // unsignalled.
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(automatic, 10), WAIT_TIMEOUT);

  ASSERT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  // This wait has no time limit, so it returns only because the wait before it left the event
  // signalled.
  EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  ASSERT_TRUE(SetEvent(automatic));
  ASSERT_TRUE(SetEvent(automatic));  // signals do not count up
  // One wait uses up both SetEvent calls above, so the poll after it has to time out.
  EXPECT_EQ(WaitForSingleObject(automatic, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

  HANDLE initiallySet = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  // The third argument of CreateEventA sets the starting state. An event born signalled releases
  // one wait and is then reset like any other automatic one.
  EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_TIMEOUT);

  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_TRUE(CloseHandle(automatic));
  EXPECT_TRUE(CloseHandle(initiallySet));
  // After the close the old value is just a stale handle. Closing, setting and waiting must each
  // report failure through their result.
  EXPECT_FALSE(CloseHandle(manual));
  EXPECT_FALSE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
}

TEST(Events, AutoResetWakesOneOfTwoWaitersPerSignal) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> woken{0};
  // The waits' guard only ends a hung test; the second waiter waits for as
  // long as the first one's wake-up takes.
  auto waiter = [&] {
    // Only a real signal counts. A wait that ends by the guard leaves the counter alone, so the
    // final count of 2 would fail.
    if (WaitForSingleObject(ev, testwait::kHungGuardMs) == WAIT_OBJECT_0) ++woken;
  };
  std::thread a(waiter), b(waiter);
  // Gives both threads time to block. A thread that comes late still works, because the event
  // stays signalled until one wait takes it.
  Sleep(20);
  SetEvent(ev);
  EXPECT_TRUE(testwait::PollUntil([&] { return woken.load() >= 1; }));
  Sleep(20);  // room for a wrong second wake-up to show
  EXPECT_EQ(woken.load(), 1);
  // The second signal is for the waiter still blocked. Both threads are joined before the event is
  // closed and the captured locals go away.
  SetEvent(ev);
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 2);
  CloseHandle(ev);
}

// The worker protocol: a command event wakes the thread, a done event answers.
TEST(Events, CommandAndDoneRoundTripBetweenThreads) {
  HANDLE command = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> runs{0};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(WaitForSingleObject(command, INFINITE), WAIT_OBJECT_0);
      ++runs;
      // The answer goes out after the count is raised, so the main thread sees the new value as
      // soon as its wait returns.
      SetEvent(done);
    }
  });
  for (int i = 0; i < 100; ++i) {
    SetEvent(command);
    ASSERT_EQ(WaitForSingleObject(done, testwait::kHungGuardMs), WAIT_OBJECT_0);
    // The worker cannot run ahead, since its next command is sent only in the next pass. After
    // pass i = 0 the count is therefore exactly 1.
    EXPECT_EQ(runs.load(), i + 1);
  }
  worker.join();
  CloseHandle(command);
  CloseHandle(done);
}

TEST(CriticalSection, TryEnterFailsFromAnotherThreadWhileHeld) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The owner now holds the section twice and must leave it twice before another thread can get
  // in.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // recursive on the owner
  LeaveCriticalSection(&cs);

  BOOL other = TRUE;
  // The attempt has to come from another thread, as the owner would succeed. Joining in the same
  // statement settles the result before it is read.
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other);

  LeaveCriticalSection(&cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    // The section must be left by the thread that entered it, and before it is deleted below.
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(other);
  DeleteCriticalSection(&cs);
  EXPECT_EQ(cs.impl, nullptr);
}

TEST(CriticalSection, SerialisesCounterAcrossThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  long counter = 0;
  auto body = [&] {
    for (int i = 0; i < 10000; ++i) {
      EnterCriticalSection(&cs);
      // The counter is a plain long, so only the section keeps two increments from overlapping.
      // With none lost, 2 threads of 10000 steps give 20000.
      ++counter;
      LeaveCriticalSection(&cs);
    }
  };
  std::thread a(body), b(body);
  a.join();
  b.join();
  EXPECT_EQ(counter, 20000);
  DeleteCriticalSection(&cs);
}

// The thread body is a plain function and cannot capture locals, so it reports its id through this
// global; atomic because the test reads it from another thread.
std::atomic<DWORD> g_bodyThreadId{0};
// Set before the blocked thread is created and closed only after that thread has ended, so the
// thread can read it without a lock.
HANDLE g_release = nullptr;

unsigned RuntimeThreadBody(void* arg) {
  g_bodyThreadId = GetCurrentThreadId();
  char big[512 * 1024];  // more than the 64 KiB the starters ask for
  big[0] = 1;
  // Writing the first and the last byte touches both ends of the array, so a stack of only the
  // requested size would be overrun. With 41 as the argument the result is 1 + 41 = 42.
  big[sizeof(big) - 1] = static_cast<char>(reinterpret_cast<uintptr_t>(arg));
  return static_cast<unsigned>(big[0] + big[sizeof(big) - 1]);
}

DWORD BlockedThreadBody(LPVOID) {
  WaitForSingleObject(g_release, INFINITE);
  // The value differs from STILL_ACTIVE, so the test can tell a finished thread from a running
  // one.
  return 5;
}

TEST(Threads, HandlesWaitForTheEndAndKeepTheResult) {
  unsigned id = 0;
  uintptr_t h = _beginthreadex(nullptr, 65536, RuntimeThreadBody, reinterpret_cast<void*>(41), 0, &id);
  ASSERT_NE(h, 0u);
  HANDLE thread = reinterpret_cast<HANDLE>(h);
  EXPECT_EQ(WaitForSingleObject(thread, testwait::kHungGuardMs), WAIT_OBJECT_0);
  // Waiting on an ended thread does not use up its signal, unlike an auto-reset event, so a second
  // wait with no timeout succeeds too.
  EXPECT_EQ(WaitForThread(thread, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_NE(id, 0u);
  EXPECT_EQ(g_bodyThreadId.load(), id);
  EXPECT_NE(GetCurrentThreadId(), id);
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  // The result outlives the thread and can be read for as long as the handle is open.
  EXPECT_EQ(code, 42u);

  g_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD tid = 0;
  HANDLE blocked = CreateThread(nullptr, 0, BlockedThreadBody, nullptr, 0, &tid);
  ASSERT_NE(blocked, nullptr);
  EXPECT_NE(tid, 0u);
  EXPECT_EQ(WaitForThread(blocked, 20), WAIT_TIMEOUT);
  ASSERT_TRUE(GetExitCodeThread(blocked, &code));
  // While the thread still waits on g_release there is no result yet, and the call succeeds with
  // STILL_ACTIVE in its place.
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(g_release);
  EXPECT_EQ(WaitForThread(blocked, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(blocked, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_TRUE(CloseHandle(blocked));
  EXPECT_EQ(WaitForThread(blocked, 0), WAIT_FAILED);
  CloseHandle(thread);
  CloseHandle(g_release);
}

TEST(ModuleAndFolders, ProgramPathAndCurrentDirectory) {
  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
  ASSERT_GT(n, 0u);
  std::string p(path, n);
  EXPECT_EQ(p[0], '/');
  EXPECT_NE(p.find("test_platform_win32"), std::string::npos);
  char small[8];
  // A buffer that is too small is filled and its own size returned: here 7 characters of the path
  // and a terminator in the eighth byte.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), sizeof(small));
  EXPECT_EQ(small[7], '\0');

  char saved[4096];
  DWORD len = GetCurrentDirectoryA(sizeof(saved), saved);
  ASSERT_GT(len, 0u);
  // On success the result leaves out the terminator, but the size needed includes it: a directory
  // of 4 characters gives 4, then 5.
  EXPECT_EQ(GetCurrentDirectoryA(1, small), len + 1);  // too small: the size needed
  testfiles::TempDir dir;
  ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
  char now[4096];
  GetCurrentDirectoryA(sizeof(now), now);
  EXPECT_EQ(std::string(now), dir.path());
  EXPECT_FALSE(SetCurrentDirectoryA((dir.path() + "/missing").c_str()));
  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow.
  ASSERT_TRUE(SetCurrentDirectoryA(saved));
}

TEST(CommandLine, ArgumentsAndJoinedLine) {
  char a0[] = "/game/engine", a1[] = "-loadlevel", a2[] = "level1";
  char* argv[] = {a0, a1, a2, nullptr};
  SetProgramArguments(3, argv);
  // The line is the arguments joined by single spaces, with the program's path first.
  EXPECT_STREQ(GetCommandLineA(), "/game/engine -loadlevel level1");
  EXPECT_EQ(GetProgramArgumentCount(), 3);
  EXPECT_STREQ(GetProgramArgument(0), "/game/engine");
  EXPECT_STREQ(GetProgramArgument(2), "level1");
  // Valid indexes are 0 to 2 here. An index past the end or below zero gives null instead of
  // reading outside the list.
  EXPECT_EQ(GetProgramArgument(3), nullptr);
  EXPECT_EQ(GetProgramArgument(-1), nullptr);
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

TEST(Fonts, RegistrationNeedsAnExistingFile) {
  testfiles::TempDir dir;
  std::string font = dir / "font.ttf";
  // The content is plain text, so registration can depend only on the file being there, not on its
  // being a usable font.
  ASSERT_TRUE(testfiles::WriteFile(font, "not really a font"));
  EXPECT_EQ(AddFontResourceExA(font.c_str(), FR_PRIVATE, nullptr), 1);
  EXPECT_TRUE(IsFontResourceRegistered(font.c_str()));
  // The start-up code joins the folder and the name with a backslash.
  std::string windowsStyle = dir.path() + "\\font.ttf";
  EXPECT_EQ(AddFontResourceExA(windowsStyle.c_str(), FR_PRIVATE, nullptr), 1);
  EXPECT_EQ(AddFontResourceExA((dir / "missing.ttf").c_str(), FR_PRIVATE, nullptr), 0);
  EXPECT_FALSE(IsFontResourceRegistered((dir / "missing.ttf").c_str()));
  // The two spellings of the path are separate registrations. Removing this one leaves the
  // backslash one in place, which needs its own removal at the end.
  EXPECT_TRUE(RemoveFontResourceExA(font.c_str(), FR_PRIVATE, nullptr));
  EXPECT_FALSE(IsFontResourceRegistered(font.c_str()));
  EXPECT_FALSE(RemoveFontResourceExA(font.c_str(), FR_PRIVATE, nullptr));
  EXPECT_TRUE(RemoveFontResourceExA(windowsStyle.c_str(), FR_PRIVATE, nullptr));
}

// --- Key and text translation tables -----------------------------------------

TEST(Cp1251, CodePointsAndUtf8) {
  // A byte of -1 means that the code page has no such character. The letters from 0x0410 to 0x044F
  // run in one block, so 0x0410 + 63 lands on 0xC0 + 63 = 0xFF.
  const struct {
    uint32_t cp;
    int byte;
  } cases[] = {
      {'A', 'A'},     {0x7F, 0x7F},   {0x0410, 0xC0}, {0x044F, 0xFF}, {0x0401, 0xA8},
      {0x0451, 0xB8}, {0x2116, 0xB9}, {0x0490, 0xA5}, {0x00AB, 0xAB}, {0x2014, 0x97},
      {0x00E9, -1},   {0x4E00, -1},   {0x0080, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePointToCp1251(c.cp), c.byte) << std::hex << c.cp;
  // Malformed input is skipped without reading past the end.
  EXPECT_EQ(Utf8ToCp1251("a\xD0"), "a");
  // A stray continuation byte and an overlong two-byte form are both dropped. The literal is split
  // so that the letters b and c are not read as more hex digits.
  EXPECT_EQ(Utf8ToCp1251("\x80" "b\xC0\x81" "c"), "bc");
  // The first letter is U+041F, 15 past U+0410, so its byte is 0xC0 + 15 = 0xCF.
  EXPECT_EQ(Utf8ToCp1251("\xD0\x9F\xD1\x80\xD0\xB8"), "\xCF\xF0\xE8");  // При
  EXPECT_EQ(Utf8ToCp1251(nullptr), "");
}

}  // namespace
