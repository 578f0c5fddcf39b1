// Windows, the message queue and the window procedure on SDL2.
//
// One message queue serves the program (the engine has one window thread);
// posts may come from any thread. SDL is pumped only on the thread that
// initialised its video subsystem, whenever that thread looks at the queue.
#include "platform/win32/window.h"

#include <SDL.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/dialogs.h"
#include "platform/win32/process.h"
#include "platform/win32/sdl_keys.h"

namespace {

// The frame WS_OVERLAPPEDWINDOW puts around the client area.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;
constexpr int kFrameLeft = 4;
constexpr int kFrameTop = 23;
// How often a blocked wait looks at SDL and the close signal.
constexpr int kPollMs = 10;

struct WindowClassRecord {
  WNDPROC proc = nullptr;
  UINT style = 0;
  ATOM atom = 0;
};

struct WindowRecord {
  HWND handle = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  SDL_Window* sdl = nullptr;
  Uint32 sdlId = 0;
  int clientWidth = 0;
  int clientHeight = 0;
  bool visible = false;
  bool destroying = false;
  bool paintPending = false;
  bool painting = false;
  std::vector<std::string> paintLines;
  std::string drawnText;
};

std::mutex g_mutex;  // guards everything below
std::condition_variable g_queueChanged;
std::map<std::string, WindowClassRecord> g_classes;
ATOM g_nextAtom = 0xC000;
std::map<uintptr_t, std::shared_ptr<WindowRecord>> g_windows;
uintptr_t g_nextWindow = 0x10010;
std::deque<MSG> g_queue;
bool g_quitPending = false;
int g_quitCode = 0;
HWND g_activeWindow = nullptr;
POINT g_lastCursor = {0, 0};

// The close signals (SIGINT, SIGTERM): the handler only sets the flags.
// g_closeSignal waits to become a WM_CLOSE; g_closeReceived stays set.
std::atomic<bool> g_closeSignal{false};
std::atomic<bool> g_closeReceived{false};
std::atomic<int64_t> g_firstCloseSignalNs{0};  // 0: none since the handlers were armed
std::atomic<uintptr_t> g_closeWindow{0};
static_assert(std::atomic<bool>::is_always_lock_free, "signal flag must be lock-free");
static_assert(std::atomic<int64_t>::is_always_lock_free, "signal time must be lock-free");

// Why SDL video or the last window could not be made ("" when it could).
std::mutex g_errorMutex;
std::string g_windowSystemError;
void SetWindowSystemError(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_errorMutex);
  g_windowSystemError = text;
}

// SDL video, initialised on first use.
std::mutex g_sdlMutex;
bool g_sdlTried = false;
bool g_sdlReady = false;
std::thread::id g_sdlThread;

// Cursor: hidden unless a non-null cursor is set and the show count is >= 0.
HCURSOR g_cursor = nullptr;
int g_cursorCount = 0;

HWND ToHwnd(uintptr_t id) { return reinterpret_cast<HWND>(id); }
uintptr_t FromHwnd(HWND h) { return reinterpret_cast<uintptr_t>(h); }

// Callers hold g_mutex.
std::shared_ptr<WindowRecord> FindLocked(HWND window) {
  auto it = g_windows.find(FromHwnd(window));
  return it == g_windows.end() ? nullptr : it->second;
}

std::shared_ptr<WindowRecord> Find(HWND window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return FindLocked(window);
}

bool EnsureVideo() {
  std::lock_guard<std::mutex> lock(g_sdlMutex);
  if (g_sdlTried) return g_sdlReady;
  g_sdlTried = true;
  // The layer turns SIGINT and SIGTERM into WM_CLOSE itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    SetWindowSystemError(std::string("SDL video could not start") +
                         (driver && driver[0] ? std::string(" with driver \"") + driver + "\"" : "") +
                         ": " + SDL_GetError());
    return false;
  }
  // Without a display SDL falls back on its offscreen driver and the game
  // would run where nobody sees it: only an explicit choice runs headless.
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  const char* current = SDL_GetCurrentVideoDriver();
  if ((!chosen || !chosen[0]) && current &&
      (std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0)) {
    const char* x11 = std::getenv("DISPLAY");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SetWindowSystemError(std::string("SDL video could not start: ") +
                         (x11 && x11[0] ? std::string("no X server answers on DISPLAY=") + x11
                                        : std::string("DISPLAY is not set")));
    return false;
  }
  // The GL visual is chosen when the window is made: ask for what the device
  // layer's back buffer needs (colour, 24-bit depth, 8-bit stencil).
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  g_sdlThread = std::this_thread::get_id();
  g_sdlReady = true;
  return true;
}

// A full-screen window covers its display from the top-left corner; without
// a window manager nothing else moves it there (SDL keeps the position of a
// window that is already full screen, so this comes first).
void PlaceAtDisplayOrigin(SDL_Window* window) {
  SDL_Rect bounds;
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0)
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
}

bool OnSdlThread() {
  std::lock_guard<std::mutex> lock(g_sdlMutex);
  return g_sdlReady && std::this_thread::get_id() == g_sdlThread;
}

void ApplyCursor() {
  if (!OnSdlThread()) return;
  SDL_ShowCursor(g_cursor && g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

LPARAM MakeLParam(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

// Callers hold g_mutex.
void PushLocked(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = timeGetTime();
  m.pt = g_lastCursor;
  g_queue.push_back(m);
}

void Push(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    PushLocked(window, message, wParam, lParam);
  }
  g_queueChanged.notify_all();
}

// A close request from outside the program (signal, window manager): one
// WM_CLOSE waiting per window is enough.
void PostCloseRequest(HWND window) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!window || !FindLocked(window)) return;
    for (const MSG& m : g_queue)
      if (m.hwnd == window && m.message == WM_CLOSE) return;
    PushLocked(window, WM_CLOSE, 0, 0);
  }
  g_queueChanged.notify_all();
}

void SetPaintPending(HWND window) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto rec = FindLocked(window);
    if (!rec || rec->destroying) return;
    rec->paintPending = true;
  }
  g_queueChanged.notify_all();
}

// The window an SDL event belongs to: its own window id, else the one with
// the keyboard focus, the active window, the main window, any window.
HWND TargetWindow(Uint32 sdlId) {
  Uint32 focusId = 0;
  if (sdlId == 0) {
    if (SDL_Window* focus = SDL_GetKeyboardFocus()) focusId = SDL_GetWindowID(focus);
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  for (Uint32 id : {sdlId, focusId}) {
    if (id == 0) continue;
    for (auto& [key, rec] : g_windows)
      if (rec->sdlId == id && !rec->destroying) return rec->handle;
  }
  if (g_activeWindow && FindLocked(g_activeWindow)) return g_activeWindow;
  HWND main = ToHwnd(g_closeWindow.load());
  if (main && FindLocked(main)) return main;
  for (auto& [key, rec] : g_windows)
    if (!rec->destroying) return rec->handle;
  return nullptr;
}

// The window a program-wide close goes to: the main window, else any.
HWND MainWindow() {
  HWND main = ToHwnd(g_closeWindow.load());
  if (main && Find(main)) return main;
  return TargetWindow(0);
}

HWND WindowOfSdlId(Uint32 sdlId) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& [key, rec] : g_windows)
    if (rec->sdlId == sdlId && !rec->destroying) return rec->handle;
  return nullptr;
}

void Activate(HWND window, bool active) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!FindLocked(window)) return;
    if (active) {
      if (g_activeWindow == window) return;
      g_activeWindow = window;
    } else {
      if (g_activeWindow != window) return;
      g_activeWindow = nullptr;
    }
    PushLocked(window, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
  }
  g_queueChanged.notify_all();
}

WPARAM MouseKeyFlags(Uint32 buttons) {
  WPARAM flags = 0;
  if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
  if (mod & KMOD_CTRL) flags |= MK_CONTROL;
  return flags;
}

void RememberCursor(HWND window, int x, int y) {
  int wx = 0, wy = 0;
  if (auto rec = Find(window))
    if (rec->sdl) SDL_GetWindowPosition(rec->sdl, &wx, &wy);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lastCursor.x = wx + x;
  g_lastCursor.y = wy + y;
}

void TranslateSdlEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      PostCloseRequest(MainWindow());
      break;
    case SDL_WINDOWEVENT: {
      HWND window = WindowOfSdlId(e.window.windowID);
      if (!window) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: PostCloseRequest(window); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: Activate(window, true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Activate(window, false); break;
        case SDL_WINDOWEVENT_EXPOSED: SetPaintPending(window); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (auto rec = FindLocked(window)) {
              rec->clientWidth = e.window.data1;
              rec->clientHeight = e.window.data2;
            }
          }
          Push(window, WM_SIZE, SIZE_RESTORED, MakeLParam(e.window.data1, e.window.data2));
          break;
        }
        default: break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND window = TargetWindow(e.key.windowID);
      int vk = VirtualKeyFromSDL(e.key.keysym.scancode, e.key.keysym.sym);
      if (!window || vk == 0) break;
      bool down = e.type == SDL_KEYDOWN;
      // Alt combinations and F10 are system keys, as on the original system.
      bool system = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU || vk == VK_F10;
      UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
      uint32_t lp = 1u | (static_cast<uint32_t>(e.key.keysym.scancode & 0xFF) << 16);
      if (down && e.key.repeat) lp |= 1u << 30;
      if (!down) lp |= (1u << 30) | (1u << 31);
      Push(window, message, static_cast<WPARAM>(vk), static_cast<LPARAM>(lp));
      break;
    }
    case SDL_TEXTINPUT: {
      HWND window = TargetWindow(e.text.windowID);
      if (!window) break;
      std::string bytes = Utf8ToCp1251(e.text.text);
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (char c : bytes) PushLocked(window, WM_CHAR, static_cast<unsigned char>(c), 1);
      }
      g_queueChanged.notify_all();
      break;
    }
    case SDL_MOUSEMOTION: {
      HWND window = TargetWindow(e.motion.windowID);
      if (!window) break;
      RememberCursor(window, e.motion.x, e.motion.y);
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Moves coalesce: only the latest position waits in the queue.
        if (!g_queue.empty() && g_queue.back().message == WM_MOUSEMOVE && g_queue.back().hwnd == window)
          g_queue.pop_back();
        PushLocked(window, WM_MOUSEMOVE, MouseKeyFlags(e.motion.state), MakeLParam(e.motion.x, e.motion.y));
      }
      g_queueChanged.notify_all();
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND window = TargetWindow(e.button.windowID);
      if (!window) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      UINT message;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: return;
      }
      RememberCursor(window, e.button.x, e.button.y);
      Push(window, message, MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)),
           MakeLParam(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      HWND window = TargetWindow(e.wheel.windowID);
      if (!window) break;
      int notches = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) break;
      int delta = notches * WHEEL_DELTA;
      WPARAM wp = (MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)) & 0xFFFF) |
                  (static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16);
      POINT pt;
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        pt = g_lastCursor;
      }
      Push(window, WM_MOUSEWHEEL, wp, MakeLParam(pt.x, pt.y));  // screen position, as on the original
      break;
    }
    default: break;
  }
}

// Turns a pending close signal and waiting SDL events into messages. A
// signal that came before the main window was set waits for it.
void Pump() {
  if (g_closeSignal.load()) {
    HWND main = ToHwnd(g_closeWindow.load());
    if (main && Find(main) && g_closeSignal.exchange(false)) PostCloseRequest(main);
  }
  if (!OnSdlThread()) return;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) TranslateSdlEvent(e);
}

bool Matches(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
  if (window && m.hwnd != window) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return m.message >= filterMin && m.message <= filterMax;
}

// Order: posted and input messages first-in first-out, then WM_QUIT, then
// WM_PAINT of windows that need painting. Callers hold g_mutex.
bool TakeLocked(MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    if (!Matches(*it, window, filterMin, filterMax)) continue;
    *out = *it;
    if (remove) g_queue.erase(it);
    return true;
  }
  if (g_quitPending) {
    // WM_QUIT is always retrieved, whatever the filter.
    *out = MSG{};
    out->message = WM_QUIT;
    out->wParam = static_cast<WPARAM>(g_quitCode);
    out->time = timeGetTime();
    out->pt = g_lastCursor;
    if (remove) g_quitPending = false;
    return true;
  }
  for (auto& [key, rec] : g_windows) {
    if (!rec->paintPending || rec->destroying) continue;
    MSG paint{};
    paint.hwnd = rec->handle;
    paint.message = WM_PAINT;
    paint.time = timeGetTime();
    paint.pt = g_lastCursor;
    if (!Matches(paint, window, filterMin, filterMax)) continue;
    *out = paint;
    if (remove) rec->paintPending = false;
    return true;
  }
  return false;
}

bool AnythingWaitingLocked() {
  if (!g_queue.empty() || g_quitPending) return true;
  for (auto& [key, rec] : g_windows)
    if (rec->paintPending && !rec->destroying) return true;
  return false;
}

// Async-signal-safe: lock-free atomics, clock_gettime, signal and raise.
void CloseSignalHandler(int sig) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const int64_t now = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec + 1;
  int64_t first = 0;
  if (g_firstCloseSignalNs.compare_exchange_strong(first, now)) {
    g_closeReceived.store(true);
    g_closeSignal.store(true);
    return;
  }
  // Sent together with the first (to the process and to its group): the
  // orderly close that the first one started goes on.
  if (now - first < static_cast<int64_t>(CloseSignalRepeatWindowMs) * 1000000) return;
  // A second request later on, while the close still runs: end at once.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Message boxes and fonts.
std::mutex g_boxMutex;
int g_boxCount = 0;
std::string g_boxText, g_boxCaption;
std::map<std::string, int> g_fonts;

std::string FontPath(LPCSTR fileName) {
  std::string path(fileName);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

// ---------------------------------------------------------------------------
// Classes and windows

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_classes.count(wc->lpszClassName)) return 0;  // already registered
  WindowClassRecord rec;
  rec.proc = wc->lpfnWndProc;
  rec.style = wc->style;
  rec.atom = g_nextAtom++;
  g_classes[wc->lpszClassName] = rec;
  return rec.atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (!className) return FALSE;
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_classes.erase(className) ? TRUE : FALSE;
}

HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                   int height, HWND parent, void* menu, HINSTANCE instance, LPVOID param) {
  if (!className) return nullptr;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_classes.find(className);
    if (it == g_classes.end()) return nullptr;
    proc = it->second.proc;
  }
  if (!EnsureVideo()) return nullptr;

  const bool framed = (style & (WS_CAPTION | WS_THICKFRAME)) == (WS_CAPTION | WS_THICKFRAME);
  if (width == CW_USEDEFAULT) width = 640 + (framed ? kFrameWidth : 0);
  if (height == CW_USEDEFAULT) height = 480 + (framed ? kFrameHeight : 0);
  int clientW = framed ? width - kFrameWidth : width;
  int clientH = framed ? height - kFrameHeight : height;
  if (clientW < 1) clientW = 1;
  if (clientH < 1) clientH = 1;
  // The position given is the frame's; SDL places the client area.
  int sx = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x + (framed ? kFrameLeft : 0);
  int sy = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y + (framed ? kFrameTop : 0);

  Uint32 flags = SDL_WINDOW_OPENGL | ((style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
  if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  const char* title = windowName ? windowName : "";
  SDL_Window* sdl = SDL_CreateWindow(title, sx, sy, clientW, clientH, flags);
  if (!sdl) {
    sdl = SDL_CreateWindow(title, sx, sy, clientW, clientH, flags & ~static_cast<Uint32>(SDL_WINDOW_OPENGL));
  }
  if (!sdl) {
    SetWindowSystemError("SDL window of " + std::to_string(clientW) + " x " + std::to_string(clientH) +
                         " could not be created: " + SDL_GetError());
    return nullptr;
  }
  SetWindowSystemError("");

  auto rec = std::make_shared<WindowRecord>();
  rec->proc = proc;
  rec->style = style;
  rec->sdl = sdl;
  rec->sdlId = SDL_GetWindowID(sdl);
  rec->clientWidth = clientW;
  rec->clientHeight = clientH;
  HWND window;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    window = ToHwnd(g_nextWindow);
    g_nextWindow += 0x10;
    rec->handle = window;
    g_windows[FromHwnd(window)] = rec;
  }
  SDL_StartTextInput();
  ApplyCursor();

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  if (SendMessageA(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(window);  // the procedure refused the window
    return nullptr;
  }
  if (style & WS_VISIBLE) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      rec->visible = true;
    }
    Activate(window, true);
  }
  return window;
}

BOOL DestroyWindow(HWND window) {
  std::shared_ptr<WindowRecord> rec;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    rec = FindLocked(window);
    if (!rec || rec->destroying) return FALSE;
    rec->destroying = true;
  }
  // The window still exists while its procedure handles WM_DESTROY.
  if (rec->proc) rec->proc(window, WM_DESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_windows.erase(FromHwnd(window));
    for (auto it = g_queue.begin(); it != g_queue.end();)
      it = it->hwnd == window ? g_queue.erase(it) : it + 1;
    if (g_activeWindow == window) g_activeWindow = nullptr;
  }
  if (rec->sdl) SDL_DestroyWindow(rec->sdl);
  rec->sdl = nullptr;
  return TRUE;
}

BOOL IsWindow(HWND window) { return Find(window) ? TRUE : FALSE; }

BOOL ShowWindow(HWND window, int command) {
  auto rec = Find(window);
  if (!rec || !rec->sdl) return FALSE;
  bool wasVisible;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    wasVisible = rec->visible;
    rec->visible = command != SW_HIDE;
  }
  if (command == SW_HIDE) {
    SDL_HideWindow(rec->sdl);
    Activate(window, false);
  } else {
    SDL_ShowWindow(rec->sdl);
    // Focus events may never come (no window manager, offscreen driver), so
    // showing the window activates it, as on the original system.
    Activate(window, true);
    SetPaintPending(window);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  std::shared_ptr<WindowRecord> rec;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    rec = FindLocked(window);
    if (!rec) return FALSE;
    if (!rec->paintPending) return TRUE;
    rec->paintPending = false;
  }
  SendMessageA(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto rec = FindLocked(window);
  if (!rec) return FALSE;
  rect->left = 0;
  rect->top = 0;
  rect->right = rec->clientWidth;
  rect->bottom = rec->clientHeight;
  return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  auto rec = Find(window);
  if (!rec || !rec->sdl) return FALSE;
  SDL_SetWindowTitle(rec->sdl, text ? text : "");
  return TRUE;
}

BOOL SetWindowClientSize(HWND window, int width, int height, bool fullscreen) {
  auto rec = Find(window);
  if (!rec || !rec->sdl || width < 1 || height < 1) return FALSE;
  bool ok = true;
  if (fullscreen) {
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(rec->sdl, &mode) == 0) {
      mode.w = width;
      mode.h = height;
      SDL_SetWindowDisplayMode(rec->sdl, &mode);
    }
    PlaceAtDisplayOrigin(rec->sdl);
    SDL_SetWindowSize(rec->sdl, width, height);
    ok = SDL_SetWindowFullscreen(rec->sdl, SDL_WINDOW_FULLSCREEN) == 0;
  } else {
    ok = SDL_SetWindowFullscreen(rec->sdl, 0) == 0;
    SDL_SetWindowSize(rec->sdl, width, height);
  }
  if (!ok) std::fprintf(stderr, "window mode change failed: %s\n", SDL_GetError());
  std::lock_guard<std::mutex> lock(g_mutex);
  rec->clientWidth = width;
  rec->clientHeight = height;
  return ok ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  if (!Find(window)) return FALSE;
  SetPaintPending(window);
  return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_PAINT: {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (auto rec = FindLocked(window)) rec->paintPending = false;
      return 0;
    }
    default: return 0;
  }
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto rec = Find(window);
  if (!rec || !rec->proc) return 0;
  return rec->proc(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A null window makes a message for the thread (dispatched to nobody).
    if (window && !FindLocked(window)) return FALSE;
    PushLocked(window, message, wParam, lParam);
  }
  g_queueChanged.notify_all();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_quitPending = true;
    g_quitCode = exitCode;
  }
  g_queueChanged.notify_all();
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  Pump();
  std::lock_guard<std::mutex> lock(g_mutex);
  return TakeLocked(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  for (;;) {
    Pump();
    std::unique_lock<std::mutex> lock(g_mutex);
    if (TakeLocked(msg, window, filterMin, filterMax, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    g_queueChanged.wait_for(lock, std::chrono::milliseconds(kPollMs));
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && msg->message != WM_SYSKEYDOWN &&
      msg->message != WM_SYSKEYUP)
    return FALSE;
  // Printable characters come from SDL's text input as WM_CHAR already; the
  // keys that make control characters get theirs here, placed next in line.
  if (msg->message == WM_KEYDOWN) {
    int vk = static_cast<int>(msg->wParam);
    if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE) {
      MSG ch = *msg;
      ch.message = WM_CHAR;
      ch.wParam = static_cast<WPARAM>(vk);
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_queue.push_front(ch);
      }
      g_queueChanged.notify_all();
    }
  }
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WaitMessage() {
  for (;;) {
    Pump();
    std::unique_lock<std::mutex> lock(g_mutex);
    if (AnythingWaitingLocked()) return TRUE;
    // Posts from other threads wake the wait at once; SDL events and close
    // signals are looked at every few milliseconds.
    g_queueChanged.wait_for(lock, std::chrono::milliseconds(kPollMs));
    if (AnythingWaitingLocked()) return TRUE;
  }
}

// ---------------------------------------------------------------------------
// Painting

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto rec = FindLocked(window);
  if (!rec) return nullptr;
  rec->paintPending = false;
  rec->painting = true;
  rec->paintLines.clear();
  HDC dc = reinterpret_cast<HDC>(window);  // one device context per window
  if (paint) {
    paint->hdc = dc;
    paint->fErase = TRUE;
    paint->rcPaint = RECT{0, 0, rec->clientWidth, rec->clientHeight};
  }
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto rec = FindLocked(window);
  if (!rec || !rec->painting) return FALSE;
  rec->painting = false;
  std::string joined;
  for (size_t i = 0; i < rec->paintLines.size(); ++i) {
    if (i) joined += '\n';
    joined += rec->paintLines[i];
  }
  rec->drawnText = joined;
  return TRUE;
}

int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format) {
  if (!text) return 0;
  size_t len = std::strlen(text);
  if (count >= 0 && static_cast<size_t>(count) < len) len = static_cast<size_t>(count);
  std::string s(text, len);
  std::lock_guard<std::mutex> lock(g_mutex);
  auto rec = FindLocked(reinterpret_cast<HWND>(dc));
  if (!rec) return 0;
  if (rec->painting)
    rec->paintLines.push_back(s);
  else
    rec->drawnText = s;
  return 16;  // the height of one line of the system font
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = g_cursor;
  g_cursor = cursor;
  ApplyCursor();
  return previous;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
  static char arrow;
  return reinterpret_cast<HCURSOR>(&arrow);
}

HICON LoadIconA(HINSTANCE, LPCSTR) {
  static char icon;
  return reinterpret_cast<HICON>(&icon);
}

int ShowCursor(BOOL show) {
  g_cursorCount += show ? 1 : -1;
  ApplyCursor();
  return g_cursorCount;
}

HWND GetActiveWindow() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_activeWindow;
}

SDL_Window* GetSDLWindow(HWND window) {
  auto rec = Find(window);
  return rec ? rec->sdl : nullptr;
}

const char* GetDrawnWindowText(HWND window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto rec = FindLocked(window);
  return rec ? rec->drawnText.c_str() : "";
}

// ---------------------------------------------------------------------------
// Message boxes

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* t = text ? text : "";
  const char* c = caption ? caption : "";
  std::fprintf(stderr, "%s: %s\n", c, t);
  std::fflush(stderr);
  {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    ++g_boxCount;
    g_boxText = t;
    g_boxCaption = c;
  }
  // A box is shown only on the window thread: a box of a worker thread
  // would hold the worker (a loader waiting on it, a shutdown giving up on
  // it). It is a dialog of this process, closed by a close signal, so no
  // helper process of a box outlives the program.
  (void)owner;
  (void)type;
  if (OnSdlThread() && GetDialogMode() == DialogMode::Show) ShowMessageBoxDialog(c, t);
  return IDOK;
}

int GetMessageBoxCount() {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  return g_boxCount;
}

const char* GetLastMessageBoxText() {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  return g_boxText.c_str();
}

const char* GetLastMessageBoxCaption() {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  return g_boxCaption.c_str();
}

// ---------------------------------------------------------------------------
// Private fonts

int AddFontResourceExA(LPCSTR fileName, DWORD, void*) {
  if (!fileName || !fileName[0]) return 0;
  struct stat st;
  if (stat(FontPath(fileName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  std::lock_guard<std::mutex> lock(g_boxMutex);
  ++g_fonts[fileName];
  return 1;
}

BOOL RemoveFontResourceExA(LPCSTR fileName, DWORD, void*) {
  if (!fileName) return FALSE;
  std::lock_guard<std::mutex> lock(g_boxMutex);
  auto it = g_fonts.find(fileName);
  if (it == g_fonts.end()) return FALSE;
  if (--it->second == 0) g_fonts.erase(it);
  return TRUE;
}

bool IsFontResourceRegistered(LPCSTR fileName) {
  if (!fileName) return false;
  std::lock_guard<std::mutex> lock(g_boxMutex);
  return g_fonts.count(fileName) != 0;
}

BOOL GetPrivateFontFileA(LPCSTR faceName, char* path, DWORD size) {
  if (!faceName || !path || size == 0) return FALSE;
  std::lock_guard<std::mutex> lock(g_boxMutex);
  for (const auto& entry : g_fonts) {
    const std::string file = FontPath(entry.first.c_str());
    const size_t slash = file.find_last_of('/');
    std::string face = slash == std::string::npos ? file : file.substr(slash + 1);
    const size_t dot = face.find_last_of('.');
    if (dot != std::string::npos) face.resize(dot);
    if (strcasecmp(face.c_str(), faceName) != 0) continue;
    if (file.size() >= size) return FALSE;
    std::memcpy(path, file.c_str(), file.size() + 1);
    return TRUE;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// Close signals

void InstallCloseSignals(HWND mainWindow) {
  g_closeWindow.store(FromHwnd(mainWindow));
  g_closeSignal.store(false);
  g_closeReceived.store(false);
  g_firstCloseSignalNs.store(0);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = CloseSignalHandler;
  sigemptyset(&sa.sa_mask);
  // Both signals are held while the handler runs, so a pair sent together
  // is seen one after the other.
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void SetCloseSignalWindow(HWND mainWindow) {
  g_closeWindow.store(FromHwnd(mainWindow));
  g_queueChanged.notify_all();
}

bool CloseSignalReceived() { return g_closeReceived.load(); }

const char* GetWindowSystemError() {
  std::lock_guard<std::mutex> lock(g_errorMutex);
  static thread_local std::string copy;
  copy = g_windowSystemError;
  return copy.c_str();
}

bool WindowSystemStarted() { return EnsureVideo(); }

namespace {
std::atomic<int> g_testUsableWidth{0}, g_testUsableHeight{0};

// How long a shown window waits for the window manager to report its frame.
constexpr int kFrameWaitMs = 300;

bool UsableDesktopRect(RECT* area) {
  if (g_testUsableWidth.load() > 0 && g_testUsableHeight.load() > 0) {
    *area = RECT{0, 0, g_testUsableWidth.load(), g_testUsableHeight.load()};
    return true;
  }
  if (!EnsureVideo()) return false;
  const char* current = SDL_GetCurrentVideoDriver();
  if (!current || std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0) return false;
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) return false;
  *area = RECT{r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

// The frame the window manager reported for a window.
enum class FrameReport { Known, NotYet, Unsupported };
FrameReport ReportedFrame(SDL_Window* window, WindowFrame* frame) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
    return FrameReport::Unsupported;
  if (top <= 0 && left <= 0 && bottom <= 0 && right <= 0) return FrameReport::NotYet;
  *frame = WindowFrame{left, top, right, bottom};
  return FrameReport::Known;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

bool GetUsableDesktopArea(int* width, int* height) {
  RECT area;
  if (!UsableDesktopRect(&area)) return false;
  *width = area.right - area.left;
  *height = area.bottom - area.top;
  return true;
}

WindowFrame GetWindowFrame(HWND window) {
  WindowFrame frame;
  auto rec = window ? Find(window) : nullptr;
  if (rec && rec->sdl && ReportedFrame(rec->sdl, &frame) == FrameReport::Known) return frame;
  return WindowFrame{kFrameLeft, kFrameTop, kFrameWidth - kFrameLeft, kFrameHeight - kFrameTop};
}

RECT FitWindowInside(const RECT& client, const WindowFrame& frame, const RECT& usable) {
  int w = client.right - client.left, h = client.bottom - client.top;
  int x = client.left, y = client.top;
  const int spaceW = usable.right - usable.left - frame.left - frame.right;
  const int spaceH = usable.bottom - usable.top - frame.top - frame.bottom;
  if (w > spaceW || h > spaceH) {
    w = std::max(1, std::min(w, spaceW));
    h = std::max(1, std::min(h, spaceH));
    x = usable.left + frame.left;
    y = usable.top + frame.top;
  } else {
    x = std::min(std::max(x, usable.left + frame.left), usable.right - frame.right - w);
    y = std::min(std::max(y, usable.top + frame.top), usable.bottom - frame.bottom - h);
  }
  return RECT{x, y, x + w, y + h};
}

BOOL FitWindowToDesktop(HWND window) {
  auto rec = Find(window);
  if (!rec || !rec->sdl || !OnSdlThread() || !(rec->style & WS_CAPTION)) return FALSE;
  if (SDL_GetWindowFlags(rec->sdl) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_HIDDEN)) return FALSE;
  RECT usable;
  if (!UsableDesktopRect(&usable)) return FALSE;
  // The window manager reports the frame (and places the window) a moment
  // after the window shows; without one the frame stays 0.
  WindowFrame frame;
  for (int tries = kFrameWaitMs / kPollMs;
       ReportedFrame(rec->sdl, &frame) == FrameReport::NotYet && tries > 0; --tries) {
    SDL_Delay(kPollMs);
    SDL_PumpEvents();
  }
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(rec->sdl, &x, &y);
  SDL_GetWindowSize(rec->sdl, &w, &h);
  const RECT client{x, y, x + w, y + h};
  const RECT fit = FitWindowInside(client, frame, usable);
  if (SameRect(fit, client)) return FALSE;
  const int fitW = fit.right - fit.left, fitH = fit.bottom - fit.top;
  if (fitW != w || fitH != h) {
    SDL_SetWindowSize(rec->sdl, fitW, fitH);
    std::lock_guard<std::mutex> lock(g_mutex);
    rec->clientWidth = fitW;
    rec->clientHeight = fitH;
  }
  SDL_SetWindowPosition(rec->sdl, fit.left, fit.top);
  return TRUE;
}

void SetUsableDesktopAreaForTesting(int width, int height) {
  g_testUsableWidth = width;
  g_testUsableHeight = height;
}
