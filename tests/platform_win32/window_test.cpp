// Windows, the message queue, SDL event translation and close signals, under
// SDL's offscreen video driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/dialogs.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"

namespace {

// One message as it reached the window procedure, kept so that tests can check order and arguments
// afterwards.
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::mutex g_seenMutex;
std::vector<Seen> g_seen;
// While true, RecordingProc refuses WM_CREATE. A test that sets it must clear it before it creates
// other windows; SetUp clears it as well.
std::atomic<bool> g_refuseCreate{false};

// Records every message; paints two status lines; leaves the rest to the default handling.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    // The lock covers only the push. The default handling further down can send another message to
    // this same procedure (WM_CLOSE leads to WM_DESTROY), and locking the mutex again on the same
    // thread would hang.
    std::lock_guard<std::mutex> lock(g_seenMutex);
    g_seen.push_back({hwnd, message, wParam, lParam});
  }
  // A result of -1 for WM_CREATE makes the window's creation fail.
  if (message == WM_CREATE && g_refuseCreate) return -1;
  // Gives a result that can be told from the default one: 21 comes back as 42.
  if (message == WM_USER + 50) return static_cast<LRESULT>(wParam * 2);
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    DrawTextA(dc, "Status title", -1, &r, DT_CENTER);
    r.top += 16;
    // The count of 5 cuts the text to "Start", while -1 above means up to the terminator. The
    // rectangle was moved down 16 so that this becomes the second line.
    DrawTextA(dc, "Start and more", 5, &r, DT_CENTER);
    EndPaint(hwnd, &ps);
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

const char* kClassName = "test window class";

std::vector<Seen> TakeSeen() {
  std::lock_guard<std::mutex> lock(g_seenMutex);
  std::vector<Seen> out;
  // Swapping under the lock takes the record and empties it in one step, so a message recorded
  // meanwhile is neither lost nor returned twice.
  out.swap(g_seen);
  return out;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The class belongs to the process and a second registration under the same name fails, so
    // only the first test of the fixture registers it.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.style = CS_HREDRAW | CS_VREDRAW;
      wc.lpfnWndProc = RecordingProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      wc.lpszClassName = kClassName;
      ASSERT_NE(RegisterClassA(&wc), 0);
      registered = true;
    }
    g_refuseCreate = false;
    // The style is 0, a window without a frame, so the client area is the full 400 x 300.
    window = CreateWindowA(kClassName, "test", 0, CW_USEDEFAULT, 0, 400, 300, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // Creating the window can leave messages behind. The queue is emptied first and the record
    // after it, so each test starts with nothing waiting and nothing recorded.
    Drain();
    TakeSeen();
  }
  void TearDown() override {
    // Some tests destroy the window themselves, and a second DestroyWindow on it would fail.
    if (IsWindow(window)) DestroyWindow(window);
    Drain();
  }
  static void Drain() {
    MSG m;
    // Messages are thrown away without being dispatched, so the window procedure does not get them
    // from here.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // SDL events name their window by this id. Tests put it into the events they push so that the
  // translation can find the HWND.
  Uint32 SdlId() const { return SDL_GetWindowID(GetSDLWindow(window)); }

  HWND window = nullptr;
};

TEST_F(WindowTest, QueueKeepsPostOrderAndNoRemoveLeavesMessage) {
  // Each message carries ten times its number, so a check of 20 proves that message 2 came with
  // its own argument.
  for (UINT i = 1; i <= 3; ++i) ASSERT_TRUE(PostMessageA(window, WM_USER + i, i * 10, 0));
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);  // still first in line
  // A filter takes a later message out of turn.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 2);
  EXPECT_EQ(m.wParam, 20u);
  EXPECT_EQ(m.hwnd, window);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 3);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, PostToUnknownWindowFails) {
  // The handle is a made-up value that no window was created with, so it must be looked up and
  // refused, not followed as a pointer.
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
}

TEST_F(WindowTest, GetMessageReturnsZeroOnQuitAfterEarlierMessages) {
  // The quit is asked for before the other message is posted, yet it must be delivered last. It
  // waits until the queue is empty rather than taking a place in it.
  PostQuitMessage(7);
  ASSERT_TRUE(PostMessageA(window, WM_USER, 0, 0));
  MSG m;
  // WM_QUIT comes after the messages already posted.
  EXPECT_NE(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, WM_USER);
  // Zero is the signal for a message loop to stop; the exit code of 7 travels in wParam.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  // A quit is delivered once. If it stayed pending, it would end the loop of a later test.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, PostFromAnotherThreadWakesWaitAndGet) {
  std::thread poster([this] {
    Sleep(30);
    PostMessageA(window, WM_USER + 9, 99, 0);
  });
  // WaitMessage only reports that something has arrived and leaves it in the queue, so the
  // GetMessageA below still finds it.
  EXPECT_TRUE(WaitMessage());
  MSG m;
  EXPECT_NE(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, WM_USER + 9);
  EXPECT_EQ(m.wParam, 99u);
  poster.join();

  std::thread quitter([] {
    Sleep(20);
    PostQuitMessage(3);
  });
  // Here GetMessageA itself does the blocking. The quit is posted by another thread and must still
  // reach this one, where Windows would give it to the thread that called PostQuitMessage.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.wParam, 3u);
  quitter.join();
}

TEST_F(WindowTest, DispatchAndSendReachTheClassProcedure) {
  ASSERT_TRUE(PostMessageA(window, WM_USER + 50, 21, 5));
  MSG m;
  ASSERT_NE(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_FALSE(TranslateMessage(&m));  // not a key message
  // DispatchMessageA hands back what the procedure returned: 21 * 2.
  EXPECT_EQ(DispatchMessageA(&m), 42);
  auto seen = TakeSeen();
  // Exactly one record shows that neither the get nor the translation called the procedure on its
  // own.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].hwnd, window);
  EXPECT_EQ(seen[0].message, WM_USER + 50);
  EXPECT_EQ(seen[0].lParam, 5);
  // Sending skips the queue and calls the procedure directly, so the result 4 * 2 is there on
  // return.
  EXPECT_EQ(SendMessageA(window, WM_USER + 50, 4, 0), 8);
}

TEST_F(WindowTest, CreateSendsWmCreateAndRefusalFailsCreation) {
  HWND other = CreateWindowA(kClassName, "second", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             reinterpret_cast<LPVOID>(0x77));
  ASSERT_NE(other, nullptr);
  auto seen = TakeSeen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].message, WM_CREATE);
  // The structure is only good while WM_CREATE is being handled, so the test compares the pointer
  // with null and does not read through it.
  EXPECT_EQ(reinterpret_cast<CREATESTRUCTA*>(seen[0].lParam) != nullptr, true);
  DestroyWindow(other);

  // From here each creation ends in the procedure's refusal, and the caller must get null rather
  // than a half-made window.
  g_refuseCreate = true;
  EXPECT_EQ(CreateWindowA(kClassName, "refused", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  g_refuseCreate = false;
  EXPECT_EQ(CreateWindowA("no such class", "x", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

// The outer size is what CreateWindowA is given; the client size is what must be left once the
// style's frame is taken off.
struct SizeCase {
  DWORD style;
  int outerW, outerH;
  int clientW, clientH;
};

TEST_F(WindowTest, ClientSizeDependsOnStyle) {
  // An overlapped window loses 8 across and 27 down: 1032 - 8 = 1024 and 795 - 27 = 768. Plain and
  // popup windows have no frame, so both sizes agree.
  const SizeCase cases[] = {
      {WS_OVERLAPPEDWINDOW, 1032, 795, 1024, 768},  // windowed game: frame 8 x 27
      {WS_OVERLAPPEDWINDOW, 400, 300, 392, 273},    // tool window
      {0, 400, 300, 400, 300},                       // full-screen game's plain window
      {WS_POPUP, 640, 480, 640, 480},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.style);
    HWND w = CreateWindowA(kClassName, "size", c.style, -4, -23, c.outerW, c.outerH, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    RECT r;
    ASSERT_TRUE(GetClientRect(w, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, c.clientW);
    EXPECT_EQ(r.bottom, c.clientH);
    SDL_Window* sdl = GetSDLWindow(w);
    ASSERT_NE(sdl, nullptr);
    int sw = 0, sh = 0;
    // SDL's own window has the client size, not the outer one. Drawing sized from SDL and from
    // GetClientRect must agree.
    SDL_GetWindowSize(sdl, &sw, &sh);
    EXPECT_EQ(sw, c.clientW);
    EXPECT_EQ(sh, c.clientH);
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL, 0u);
    DestroyWindow(w);
  }
}

TEST(WindowOnDesktop, FitKeepsTheWindowAndItsFrameInsideTheUsableArea) {
  // The frame a window manager (openbox) draws: 1 left and right, a title
  // bar of 20 above, a handle of 5 below.
  const WindowFrame frame{1, 20, 1, 5};
  // Example for a window that is moved back: with a usable bottom of 1080 and a handle of 5, the
  // client area may end at 1075, so a height of 768 puts its top at 307. The left edge of 600
  // already fits and stays.
  struct Case {
    const char* name;
    RECT client, usable, expected;
  } cases[] = {
      {"fits where it is", {1, 20, 1025, 788}, {0, 0, 1280, 1024}, {1, 20, 1025, 788}},
      {"title bar above the screen: moved down", {0, 0, 1024, 768}, {0, 0, 1280, 1024},
       {1, 20, 1025, 788}},
      {"off the right and bottom: moved back", {600, 500, 1624, 1268}, {0, 0, 1920, 1080},
       {600, 307, 1624, 1075}},
      {"as large as the screen: smaller, at the corner", {0, 0, 1280, 1024}, {0, 0, 1280, 1024},
       {1, 20, 1279, 1019}},
      {"only too tall: the width stays", {100, 0, 1124, 1080}, {0, 0, 1920, 1080},
       {1, 20, 1025, 1075}},
      {"a panel on top: below it", {0, 0, 1024, 768}, {0, 30, 1280, 1024}, {1, 50, 1025, 818}},
      {"usable area on a second display", {0, 0, 640, 480}, {1280, 0, 2560, 1024},
       {1281, 20, 1921, 500}},
      {"an area smaller than the frame: one pixel", {0, 0, 640, 480}, {0, 0, 2, 20},
       {1, 20, 2, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A window that is too large in one direction goes to the corner in both: the "only too tall"
    // case keeps its width of 1024 but moves from left 100 to 1. If the frame leaves no room at
    // all, each side is still at least 1, as in the 2 x 20 area.
    const RECT r = FitWindowInside(c.client, frame, c.usable);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
  // Before a window manager says anything the frame is judged as an
  // overlapped window's (8 x 27 around the client area).
  const WindowFrame estimate = GetWindowFrame(nullptr);
  // Only the sums are checked, so the estimate is free to split the frame between opposite sides
  // as it likes.
  EXPECT_EQ(estimate.left + estimate.right, 8);
  EXPECT_EQ(estimate.top + estimate.bottom, 27);
}

TEST_F(WindowTest, ClientSizeChangeReportsWmSize) {
  // The last argument chooses full screen; false keeps or brings back a window.
  ASSERT_TRUE(SetWindowClientSize(window, 800, 600, false));
  RECT r;
  ASSERT_TRUE(GetClientRect(window, &r));
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 600);
  MSG m;
  bool sized = false;
  // The resize may queue other messages too, so the whole queue is read and only WM_SIZE is
  // examined.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message == WM_SIZE) {
      sized = true;
      // The width sits in the low 16 bits and the height in the high 16, as Windows packs them.
      EXPECT_EQ(m.lParam, 800 | (600 << 16));
    }
  EXPECT_TRUE(sized);

  // A mode change to full screen and back keeps the client size asked for.
  EXPECT_TRUE(SetWindowClientSize(window, 1024, 768, true));
  ASSERT_TRUE(GetClientRect(window, &r));
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(r.bottom, 768);
  EXPECT_NE(SDL_GetWindowFlags(GetSDLWindow(window)) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_TRUE(SetWindowClientSize(window, 640, 480, false));
  EXPECT_EQ(SDL_GetWindowFlags(GetSDLWindow(window)) & SDL_WINDOW_FULLSCREEN, 0u);
  ASSERT_TRUE(GetClientRect(window, &r));
  EXPECT_EQ(r.right, 640);
  // A size of zero is refused and must not reach the window.
  EXPECT_FALSE(SetWindowClientSize(window, 0, 480, false));
}

TEST_F(WindowTest, CloseDefaultHandlingDestroysAndSendsDestroy) {
  ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
  ASSERT_TRUE(PostMessageA(window, WM_USER, 0, 0));  // dropped with the window
  MSG m;
  ASSERT_NE(GetMessageA(&m, nullptr, 0, 0), 0);
  ASSERT_EQ(m.message, WM_CLOSE);
  // RecordingProc passes WM_CLOSE to the default handling, which destroys the window. WM_DESTROY
  // is sent directly within this call, so both are on record when it returns.
  DispatchMessageA(&m);
  auto seen = TakeSeen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, WM_CLOSE);
  EXPECT_EQ(seen[1].message, WM_DESTROY);
  EXPECT_EQ(seen[1].hwnd, window);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(GetSDLWindow(window), nullptr);
  // Destroying the window also removed the WM_USER posted for it, so no message for a dead handle
  // can turn up later.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // The old handle must be refused by each call from here on. TearDown relies on IsWindow being
  // false and does not destroy it again.
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
}

TEST_F(WindowTest, CloseSignalsBecomeWmCloseToTheMainWindow) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    // Installing again for each signal starts with a clear state, so the second pass is not taken
    // for a repeat of the first.
    InstallCloseSignals(window);
    // raise returns after the handler has run on this thread, so the request is already noted when
    // the queue is read.
    ASSERT_EQ(raise(sig), 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_CLOSE);
    EXPECT_EQ(m.hwnd, window);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  }
}

TEST_F(WindowTest, CloseSignalFromAnotherThreadWakesGetMessage) {
  InstallCloseSignals(window);
  std::thread sender([] {
    Sleep(20);
    raise(SIGTERM);  // the handler runs on this thread; the main thread must notice
  });
  MSG m;
  // The main thread is blocked here with an empty queue. The signal has to wake it, or the program
  // would notice the close only at the next unrelated message.
  ASSERT_NE(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, WM_CLOSE);
  sender.join();
}

// A process manager signals the process and then its group: both arrive
// together and make one close, and the program lives on to close in order.
TEST_F(WindowTest, RepeatedCloseSignalsTogetherAreOneClose) {
  InstallCloseSignals(window);
  // All three signals arrive before a message is read, and they are of two kinds. They still count
  // as one request, so the second read below finds nothing.
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_TRUE(CloseSignalReceived());
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

// A signal before the main window exists is kept until the window is set.
TEST_F(WindowTest, CloseSignalBeforeTheMainWindowWaitsForIt) {
  InstallCloseSignals(nullptr);
  // Signals raised by earlier tests must not show here: installing clears what was received
  // before.
  EXPECT_FALSE(CloseSignalReceived());
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_TRUE(CloseSignalReceived());
  MSG m;
  // With no window to address, the request stays noted but no message is made from it.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // Naming the window releases the kept request, and the next read of the queue turns it into
  // WM_CLOSE.
  SetCloseSignalWindow(window);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_EQ(m.hwnd, window);
}

// A second request after the window, while the close still runs, is the
// user's hard one.
TEST(CloseSignalsDeathTest, ALaterRepeatEndsTheProgram) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The block runs in a child process. The first SIGTERM is only noted as a request; after a sleep
  // 200 ms longer than the repeat window, the second must kill the process by the signal itself.
  // Reaching _exit(0) would mean that it survived, which KilledBySignal reports as a failure.
  EXPECT_EXIT(
      {
        InstallCloseSignals(nullptr);
        raise(SIGTERM);
        usleep((CloseSignalRepeatWindowMs + 200) * 1000);
        raise(SIGTERM);
        usleep(2000 * 1000);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

LRESULT QuitOnDestroyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Recording is left to RecordingProc, but WM_PAINT is passed on as WM_NULL so that it does not
  // draw its status lines in this window. The real WM_PAINT still gets the default handling at the
  // end.
  RecordingProc(hwnd, message == WM_PAINT ? WM_NULL : message, wParam, lParam);
  if (message == WM_DESTROY) {
    // This ties the end of the loop to the end of the window: the quit is posted while WM_DESTROY
    // is handled, and its 0 becomes the exit code.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The engine's loop shape: peek, get, translate, dispatch; wait while idle.
TEST(MessageLoop, SigtermEndsTheLoopThroughCloseDestroyAndQuit) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = QuitOnDestroyProc;
  wc.lpszClassName = "quit on destroy";
  ASSERT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(RegisterClassA(&wc), 0);  // a class registers once
  // With the frame of 8 x 27 taken off, 648 x 507 leaves a client area of 640 x 480.
  HWND main = CreateWindowA(wc.lpszClassName, "main", WS_OVERLAPPEDWINDOW, -4, -23, 648, 507, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  ShowWindow(main, SW_SHOWDEFAULT);
  UpdateWindow(main);
  InstallCloseSignals(main);
  // Drops what creating and showing the window recorded, so that only the messages of the loop are
  // compared at the end.
  TakeSeen();
  std::thread sender([] {
    Sleep(30);
    // The signal goes to the process, not to one thread as with raise, so the kernel may run the
    // handler on either thread.
    kill(getpid(), SIGTERM);
  });
  int exitCode = -1;
  // The limit on passes ends the test if the loop keeps finding messages but no quit arrives.
  for (int pass = 0; pass < 100000 && exitCode < 0; ++pass) {
    MSG m;
    // The peek leaves the message in place for GetMessageA, which therefore has something to
    // return and does not block.
    if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!GetMessageA(&m, nullptr, 0, 0)) {
        // The code starts at -1, so a 0 here can only have come from the quit message.
        exitCode = static_cast<int>(m.wParam);
        break;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
      // Goes back to peek again, so the thread sleeps only once the queue is empty.
      continue;
    }
    WaitMessage();
  }
  sender.join();
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(IsWindow(main));
  std::vector<UINT> order;
  for (const Seen& s : TakeSeen())
    if (s.message == WM_CLOSE || s.message == WM_DESTROY) order.push_back(s.message);
  EXPECT_EQ(order, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  // The class can be given up now that its window is gone, which leaves the name free again.
  EXPECT_TRUE(UnregisterClassA(wc.lpszClassName, nullptr));
}

TEST_F(WindowTest, ShowWindowActivatesWithoutFocusEvents) {
  // The result is whether the window was visible before the call, not whether the call worked, so
  // the first show gives false and the hide below gives true.
  EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL));  // was hidden
  EXPECT_EQ(GetActiveWindow(), window);
  MSG m;
  bool activated = false;
  // No SDL focus event is pushed here, so the activation has to come from ShowWindow itself.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message == WM_ACTIVATE && m.hwnd == window) {
      activated = true;
      EXPECT_EQ(m.wParam, WA_ACTIVE);
    }
  EXPECT_TRUE(activated);
  EXPECT_TRUE(ShowWindow(window, SW_HIDE));
  // The filter skips whatever else hiding the window may have queued.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_ACTIVATE, WM_ACTIVATE, PM_REMOVE));
  EXPECT_EQ(m.wParam, WA_INACTIVE);
}

TEST_F(WindowTest, PaintRecordsDrawnTextAndCoalesces) {
  InvalidateRect(window, nullptr, TRUE);
  // Two requests before a paint make one WM_PAINT, as the check for an empty queue below shows.
  InvalidateRect(window, nullptr, TRUE);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  // Taking the message out is enough to stop it from coming back, even though the window has not
  // been painted yet.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  DispatchMessageA(&m);
  // The text drawn in one paint is kept as lines joined by a newline; the second is cut to the 5
  // characters RecordingProc asked for.
  EXPECT_STREQ(GetDrawnWindowText(window), "Status title\nStart");

  // UpdateWindow paints at once when the window needs it.
  InvalidateRect(window, nullptr, TRUE);
  TakeSeen();
  // The paint is sent straight to the procedure, so it is on record at once and no WM_PAINT is
  // left in the queue.
  UpdateWindow(window);
  auto seen = TakeSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, WM_PAINT);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
}

// --- SDL keyboard, text and mouse events ---------------------------------

struct KeyCase {
  SDL_Scancode scancode;
  SDL_Keycode sym;
  int vk;
};

TEST_F(WindowTest, KeyEventsBecomeVirtualKeys) {
  // The expected code follows the position of the key, so bindings work on any of the layouts
  // listed. Several keys share a code: both Enter keys give VK_RETURN, and a left or right
  // modifier gives the common one.
  const KeyCase cases[] = {
      {SDL_SCANCODE_A, SDLK_a, 'A'},
      {SDL_SCANCODE_Z, SDLK_z, 'Z'},
      {SDL_SCANCODE_F, 0x0430, 'F'},  // Cyrillic layout: the letter key keeps its position's code
      {SDL_SCANCODE_5, SDLK_5, '5'},
      {SDL_SCANCODE_0, SDLK_0, '0'},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, VK_RETURN},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, VK_RETURN},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, VK_ESCAPE},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, VK_BACK},
      {SDL_SCANCODE_UP, SDLK_UP, VK_UP},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, VK_DOWN},
      {SDL_SCANCODE_F1, SDLK_F1, VK_F1},
      {SDL_SCANCODE_F4, SDLK_F4, VK_F4},
      {SDL_SCANCODE_F12, SDLK_F12, VK_F12},
      {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, VK_ADD},
      {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, VK_SUBTRACT},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, VK_NUMPAD0},
      {SDL_SCANCODE_KP_7, SDLK_KP_7, VK_NUMPAD7},
      {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, VK_OEM_3},
      {SDL_SCANCODE_GRAVE, 0x0451, VK_OEM_3},  // the same key on a Cyrillic layout
      {SDL_SCANCODE_SPACE, SDLK_SPACE, VK_SPACE},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, VK_SHIFT},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, VK_CONTROL},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, VK_DELETE},
      {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, VK_PRIOR},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.vk);
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      // Ties the event to the test's window; the check of m.hwnd below shows that the id was
      // turned back into the handle.
      e.key.windowID = SdlId();
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = c.scancode;
      e.key.keysym.sym = c.sym;
      ASSERT_EQ(SDL_PushEvent(&e), 1);
      MSG m;
      // One message is read for each event. A surplus one would be met by the next pass and fail
      // its check there.
      ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
      EXPECT_EQ(m.message, type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP);
      EXPECT_EQ(m.wParam, static_cast<WPARAM>(c.vk));
      EXPECT_EQ(m.hwnd, window);
    }
  }
}

// The bytes are the expected WM_CHAR values in order; an empty list means that no message may
// arrive.
struct TextCase {
  const char* utf8;
  std::vector<unsigned char> bytes;
};

TEST_F(WindowTest, TextInputBecomesCp1251Chars) {
  // For example D0 B9 is U+0439, 41 past U+0410, so its byte is 0xC0 + 41 = 0xE9. A character
  // without a byte is left out and its neighbours are kept, with no substitute in between.
  const TextCase cases[] = {
      {"a", {'a'}},
      {"Z_", {'Z', '_'}},
      {"\xD0\xB9", {0xE9}},              // й
      {"\xD0\x93\xD0\xB3", {0xC3, 0xE3}},  // Гг, the laser_edit keys
      {"\xD0\x81", {0xA8}},              // Ё
      {"\xD1\x8F", {0xFF}},              // я
      {"\xE2\x82\xAC", {0x88}},          // euro sign
      {"\xE6\x97\xA5", {}},              // a CJK character has no byte: dropped
      {"x\xF0\x9F\x98\x80y", {'x', 'y'}},  // emoji dropped
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.utf8);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SdlId();
    // The event was zeroed and the copy stops one short of the array, so the text stays
    // terminated.
    std::strncpy(e.text.text, c.utf8, sizeof(e.text.text) - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    std::vector<unsigned char> got;
    MSG m;
    // One text event can carry several characters and each becomes its own message, so the queue
    // is read until it is empty.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      EXPECT_EQ(m.message, WM_CHAR);
      got.push_back(static_cast<unsigned char>(m.wParam));
    }
    EXPECT_EQ(got, c.bytes);
  }
}

TEST_F(WindowTest, TranslateMessageMakesCharsForControlKeysNext) {
  const struct {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    int ch;  // 0: no character from translation
  } cases[] = {
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 8},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 13},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 13},
      {SDL_SCANCODE_A, SDLK_a, 0},  // printable: the text event brings it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ch);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SdlId();
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = c.scancode;
    e.key.keysym.sym = c.sym;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(m.message, WM_KEYDOWN);
    // This message is in the queue before the character is made, so it shows where the character
    // goes: ahead of what was already waiting.
    ASSERT_TRUE(PostMessageA(window, WM_USER, 0, 0));  // already waiting when the key is translated
    // The result only says that this was a key message. It is true for the letter A as well,
    // although no character is made for it.
    EXPECT_TRUE(TranslateMessage(&m));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    if (c.ch) {
      EXPECT_EQ(m.message, WM_CHAR);
      EXPECT_EQ(m.wParam, static_cast<WPARAM>(c.ch));
      // After the character has been checked, the next message is read, so both branches meet at
      // the same WM_USER check.
      ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    }
    EXPECT_EQ(m.message, WM_USER);
    Drain();
  }
}

TEST_F(WindowTest, MouseEventsBecomeMouseMessages) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SdlId();
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = 12;
  e.button.y = 34;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  // The event is reused, so the button release keeps the position 12, 34 of the press.
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.state = SDL_RELEASED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  // One notch up and two down. Each notch counts 120, so the expected values are 120 and -240.
  for (int notches : {1, -2}) {
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.windowID = SdlId();
    w.wheel.y = notches;
    w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&w), 1);
  }
  SDL_Event mv{};
  mv.type = SDL_MOUSEMOTION;
  mv.motion.windowID = SdlId();
  mv.motion.x = 5;
  mv.motion.y = 6;
  ASSERT_EQ(SDL_PushEvent(&mv), 1);
  // The two moves stand side by side in the queue and become one message with the last position: x
  // is 7 and y is still 6.
  mv.motion.x = 7;  // coalesces with the move before
  ASSERT_EQ(SDL_PushEvent(&mv), 1);

  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_LBUTTONDOWN);
  // The position is packed with x in the low 16 bits and y in the high 16.
  EXPECT_EQ(m.lParam, 12 | (34 << 16));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_RBUTTONUP);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_MOUSEWHEEL);
  // The amount is the high half of wParam and signed. Without the cast to 16 bits, a turn down
  // would read as a large positive number.
  EXPECT_EQ(static_cast<int16_t>((m.wParam >> 16) & 0xFFFF), 120);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_MOUSEWHEEL);
  EXPECT_EQ(static_cast<int16_t>((m.wParam >> 16) & 0xFFFF), -240);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  EXPECT_EQ(m.lParam, 7 | (6 << 16));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, WindowCloseAndQuitEventsBecomeOneWmClose) {
  // SDL_QUIT names no window, so the main window has to be known before the event is translated.
  InstallCloseSignals(window);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SdlId();
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  // Closing the last window makes SDL report both events. Two WM_CLOSE messages would ask the
  // program to close twice.
  SDL_Event q{};
  q.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&q), 1);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_EQ(m.hwnd, window);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

// --- Message boxes, cursor, fonts -------------------------------------------

TEST(MessageBox, WritesToStderrAndCountsWithoutDisplay) {
  // The count runs for the whole process, so the test compares with the value before it rather
  // than with a fixed number.
  int before = GetMessageBoxCount();
  ::testing::internal::CaptureStderr();
  // Nobody is there to press a button, so the call must return by itself with IDOK. The text goes
  // to stderr as the caption, a colon, the message and a newline.
  EXPECT_EQ(MessageBoxA(nullptr, "Error init font", "Qyd", MB_ICONERROR), IDOK);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Qyd: Error init font\n"), std::string::npos);
  EXPECT_EQ(GetMessageBoxCount(), before + 1);
  EXPECT_STREQ(GetLastMessageBoxText(), "Error init font");
  EXPECT_STREQ(GetLastMessageBoxCaption(), "Qyd");

  // From another thread (the load thread shows boxes too).
  std::thread t([] { MessageBoxA(nullptr, "Error LMaps", "Qyd", MB_OK); });
  t.join();
  EXPECT_EQ(GetMessageBoxCount(), before + 2);
  // The last text is shared between threads. The join above makes sure the other thread has
  // finished writing it.
  EXPECT_STREQ(GetLastMessageBoxText(), "Error LMaps");
}

// A box is a dialog of this process and only the window thread shows one:
// a worker's box is written to stderr and counted, and the worker goes on.
TEST(MessageBox, OnlyTheWindowThreadShowsABoxAndItsOkEndsIt) {
  ASSERT_TRUE(WindowSystemStarted());  // this thread starts video: the window thread
  // Asks for real dialogs in place of the stderr-only path. It is unset again below, because a
  // later box without a hook would wait for a user.
  setenv("ENGINE_DIALOGS", "show", 1);
  // This local type hides the message record of the same name. It collects what the hook finds
  // while the box is open.
  struct Seen {
    int frames = 0;
    std::string caption, text;
  } seen;
  // The lambda captures nothing because the hook is passed with a separate user pointer; the
  // address of the local comes back through that pointer.
  SetDialogTestHook(
      [](HWND d, int, void* user) {
        auto* s = static_cast<Seen*>(user);
        ++s->frames;
        s->caption = GetDialogCaption(d);
        char text[256] = {};
        GetDlgItemTextA(d, -1, text, sizeof text);
        s->text = text;
        // Pressing OK in the first frame closes the box, so a total of one frame also proves that
        // the click ended it.
        EXPECT_TRUE(DialogClickButton(d, IDOK));
        return true;
      },
      &seen);
  const int before = GetMessageBoxCount();
  ::testing::internal::CaptureStderr();
  std::thread worker([] { MessageBoxA(nullptr, "models/bad.msh", "Wrong File", MB_ICONERROR); });
  worker.join();
  // The worker's box must have returned without opening a dialog, so the hook has not run yet.
  EXPECT_EQ(seen.frames, 0);
  // On this thread the call stays inside the dialog until the hook presses OK, and IDOK is the
  // result of that press.
  EXPECT_EQ(MessageBoxA(nullptr, "models/bad.msh", "Wrong File", MB_ICONERROR), IDOK);
  ::testing::internal::GetCapturedStderr();
  // The hook holds the address of a local, so it is removed before that local goes out of scope.
  SetDialogTestHook(nullptr, nullptr);
  unsetenv("ENGINE_DIALOGS");
  EXPECT_EQ(GetMessageBoxCount(), before + 2);
  EXPECT_EQ(seen.frames, 1);
  EXPECT_EQ(seen.caption, "Wrong File");
  EXPECT_EQ(seen.text, "models/bad.msh");
}

TEST(Cursor, ShowCountAndStockHandles) {
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  // The name is really a number put in the pointer's place, as Windows does for resource ids, so
  // it must not be read as a string.
  EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), reinterpret_cast<LPCSTR>(126)), nullptr);
  int n = ShowCursor(FALSE);
  // Showing and hiding move a counter by one each way. Hiding gave n, so showing gives n + 1 and
  // leaves the counter as it was before the test.
  EXPECT_EQ(ShowCursor(TRUE), n + 1);
  HCURSOR previous = SetCursor(nullptr);
  // SetCursor returns the cursor it replaces. That is the null set one line above, and this call
  // puts the earlier cursor back.
  EXPECT_EQ(SetCursor(previous), nullptr);
}

}  // namespace
