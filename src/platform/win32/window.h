// Windows, the message queue and the window procedure of the window-system
// layer, on SDL2. SDL events become the window messages the engine's window
// procedure handles; SIGINT and SIGTERM arrive as WM_CLOSE to the main window.
#pragma once

#include "base/winapi/win32_types.h"

struct SDL_Window;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct HICON__;
typedef HICON__* HICON;
struct HCURSOR__;
typedef HCURSOR__* HCURSOR;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
struct HDC__;
typedef HDC__* HDC;
typedef WORD ATOM;

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

// lParam of WM_CREATE.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  void* hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_USER = 0x0400;

// Mouse message wParam flags; the wheel delta of one notch.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

// WM_SIZE wParam values.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_ACTIVATE wParam values.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

// Class and window styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;

// PeekMessage flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// DrawText formats.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;

// Virtual-key codes the engine uses (the values scripts and key tables see).
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD1 = 0x61;
constexpr int VK_NUMPAD2 = 0x62;
constexpr int VK_NUMPAD3 = 0x63;
constexpr int VK_NUMPAD4 = 0x64;
constexpr int VK_NUMPAD5 = 0x65;
constexpr int VK_NUMPAD6 = 0x66;
constexpr int VK_NUMPAD7 = 0x67;
constexpr int VK_NUMPAD8 = 0x68;
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_OEM_1 = 0xBA;       // ;:
constexpr int VK_OEM_PLUS = 0xBB;    // =+
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;       // /?
constexpr int VK_OEM_3 = 0xC0;  // the grave accent / tilde key
constexpr int VK_OEM_4 = 0xDB;       // [{
constexpr int VK_OEM_5 = 0xDC;       // \|
constexpr int VK_OEM_6 = 0xDD;       // ]}
constexpr int VK_OEM_7 = 0xDE;       // '"

// Stock cursor and icon ids (accepted, the system cursor is never shown).
#define IDC_ARROW reinterpret_cast<LPCSTR>(32512)

ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
// Creates an SDL window (OpenGL-capable, so the device layer can make its
// context on it) with the given outer size; the client size is the outer
// size less the frame of WS_OVERLAPPEDWINDOW (8 x 27), or the whole size for
// other styles. Sends WM_CREATE. Under SDL's offscreen driver the window is
// real but invisible. SDL video starts on the first call, on the calling
// thread (the window thread), with GL attributes for an 8-bit RGB, 24-bit
// depth, 8-bit stencil, double-buffered visual; the device layer sets the
// context version itself before it creates its context.
HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                   int height, HWND parent, void* menu, HINSTANCE instance, LPVOID param);
// Sends WM_DESTROY to the window procedure, then destroys the SDL window.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL SetWindowTextA(HWND window, LPCSTR text);
// Resizes the window's client area (the device layer calls it on a mode change).
BOOL SetWindowClientSize(HWND window, int width, int height, bool fullscreen);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Pumps SDL events into the queue first; PM_NOREMOVE leaves the message queued.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Blocks until a message arrives; returns 0 for WM_QUIT, else non-zero.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// Printable characters arrive from SDL's text input as WM_CHAR (one code page
// 1251 byte each) right after their WM_KEYDOWN; for Backspace, Tab, Enter
// and Escape this queues their WM_CHAR (8, 9, 13, 27) as the next message.
// Keys pressed with Alt, and F10, come as WM_SYSKEYDOWN / WM_SYSKEYUP.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// Blocks until a message or an SDL event is waiting; posts from other threads
// wake it at once, SDL events and close signals within about 10 ms.
BOOL WaitMessage();
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// Records the text drawn into the window (the status texts of the tool modes).
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
int ShowCursor(BOOL show);
HWND GetActiveWindow();

// Starts SDL video when it has not been tried yet; false when it cannot
// start (no display server, unknown driver): GetWindowSystemError says why.
bool WindowSystemStarted();
// The usable area of the first display (less panels and docks) in pixels;
// false where there is no real display (SDL's offscreen or dummy drivers, or
// video cannot start). A test can set the area (0 x 0 puts the display's back).
bool GetUsableDesktopArea(int* width, int* height);
void SetUsableDesktopAreaForTesting(int width, int height);

// The frame a window manager draws around a window's client area, in pixels.
struct WindowFrame {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// The frame of a shown window as the window manager reports it; for no
// window (or before it is known) the frame of an overlapped window, the
// estimate a size is judged by before the window exists.
WindowFrame GetWindowFrame(HWND window);
// Where a client rectangle goes so that the window, frame included, lies in
// the usable area: unchanged when it does; moved inside when it fits at its
// size; else as large as fits, at the area's top-left corner.
RECT FitWindowInside(const RECT& client, const WindowFrame& frame, const RECT& usable);
// Keeps a shown framed window with its frame inside the desktop's usable
// area (FitWindowInside), once the window manager has reported the frame.
// TRUE when the window was moved or made smaller.
BOOL FitWindowToDesktop(HWND window);
// Why SDL video could not start or the last window could not be created;
// "" after a window was made.
const char* GetWindowSystemError();

// The SDL window behind a window handle (null for an unknown handle).
SDL_Window* GetSDLWindow(HWND window);
// The most recent text that DrawTextA drew into a window, lines joined by '\n'.
const char* GetDrawnWindowText(HWND window);

// Message boxes: the text always goes to stderr as well; a box is shown only
// on the window thread, as a modal dialog of this process (shown as dialogs
// are: ENGINE_DIALOGS, else when a display exists), which a close signal ends.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr int IDOK = 1;
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// A test hook: the number of message boxes shown so far, and the last one.
int GetMessageBoxCount();
const char* GetLastMessageBoxText();
const char* GetLastMessageBoxCaption();

// Private font resources (recorded; glyphs come from FreeType).
constexpr DWORD FR_PRIVATE = 0x10;
int AddFontResourceExA(LPCSTR fileName, DWORD flags, void* reserved);
BOOL RemoveFontResourceExA(LPCSTR fileName, DWORD flags, void* reserved);
// A test hook: whether a font file is registered (as it was given).
bool IsFontResourceRegistered(LPCSTR fileName);
// The file of a registered private font whose face name (the file name
// without folder and extension, ignoring letter case) is faceName, copied
// into path (size bytes, NUL-terminated). FALSE when none is registered or
// the path does not fit.
BOOL GetPrivateFontFileA(LPCSTR faceName, char* path, DWORD size);
