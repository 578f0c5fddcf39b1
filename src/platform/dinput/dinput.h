// The keyboard and mouse device layer the engine reads input through, in the
// DirectInput 8 style: an input object creates a system keyboard and a system
// mouse device; each takes a data format and a cooperative level, is acquired
// while the program is in front, and is read as an immediate state. Built on
// SDL2 (platform/dinput/sdl/); tests feed state through the hooks at the end.
#pragma once

#include "base/winapi/win32_types.h"
#include "platform/dinput/dik_codes.h"

#define DIRECTINPUT_VERSION 0x0800

// Result codes (the values callers compare against).
constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DIERR_GENERIC = E_FAIL;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_HANDLE_INVALID = static_cast<HRESULT>(0x80070006u);  // E_HANDLE
constexpr HRESULT DIERR_POINTER_INVALID = static_cast<HRESULT>(0x80004003u); // E_POINTER

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x00000001;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x00000002;
constexpr DWORD DISCL_FOREGROUND = 0x00000004;
constexpr DWORD DISCL_BACKGROUND = 0x00000008;
constexpr DWORD DISCL_NOWINKEY = 0x00000010;

// Identifiers of the input interface and of the two system devices.
struct DIGUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
inline bool operator==(const DIGUID& a, const DIGUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
extern const DIGUID IID_IDirectInput8A;
extern const DIGUID GUID_SysKeyboard;
extern const DIGUID GUID_SysMouse;

// A data format: the size of the state a device delivers in that format.
struct DIDATAFORMAT {
  DWORD dwSize;      // size of this record as the platform defined it
  DWORD dwObjSize;   // size of one object description
  DWORD dwFlags;     // DIDF_ABSAXIS or DIDF_RELAXIS
  DWORD dwDataSize;  // bytes of device state
  DWORD dwNumObjs;   // objects (keys, axes, buttons) described
};
constexpr DWORD DIDF_ABSAXIS = 0x00000001;
constexpr DWORD DIDF_RELAXIS = 0x00000002;
// The predefined formats: the 256-byte keyboard state; the 16-byte mouse
// state (3 axes, 4 buttons); the 20-byte mouse state (3 axes, 8 buttons).
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIMouse2;

// Mouse states: relative motion since the last read (lZ is the wheel, 120 per
// notch, positive forward); a button byte has bit 7 set while it is down
// (0 left, 1 right, 2 middle, 3 and 4 the side buttons).
struct DIMOUSESTATE {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[4];
};
struct DIMOUSESTATE2 {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[8];
};
static_assert(sizeof(DIMOUSESTATE) == 16, "the 16-byte mouse state");
static_assert(sizeof(DIMOUSESTATE2) == 20, "the 20-byte mouse state");

class IDirectInputDevice8A {
 public:
  virtual ULONG AddRef() = 0;
  // Frees the device at the last reference (unacquiring it first).
  virtual ULONG Release() = 0;
  // DIERR_INVALIDPARAM for a format this device cannot deliver;
  // DIERR_ACQUIRED while acquired.
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  // Exactly one of exclusive/non-exclusive and one of foreground/background;
  // foreground needs a window. Exclusive foreground on the mouse hides the
  // system cursor and reports raw motion while acquired.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // DI_NOEFFECT when already acquired; DIERR_INVALIDPARAM without a data
  // format; DIERR_OTHERAPPHASPRIO for a foreground device while the program
  // is not in front.
  virtual HRESULT Acquire() = 0;
  // DI_NOEFFECT when not acquired.
  virtual HRESULT Unacquire() = 0;
  // Copies the immediate state (size must be the data format's size).
  // DIERR_INPUTLOST once after the device lost its acquisition (the program
  // went to the background), then DIERR_NOTACQUIRED until acquired again.
  virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;

 protected:
  virtual ~IDirectInputDevice8A() = default;
};

class IDirectInput8A {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // GUID_SysKeyboard or GUID_SysMouse; DIERR_DEVICENOTREG for other ids.
  virtual HRESULT CreateDevice(const DIGUID& guid, IDirectInputDevice8A** device, void* outer) = 0;

 protected:
  virtual ~IDirectInput8A() = default;
};

typedef IDirectInput8A IDirectInput8;
typedef IDirectInputDevice8A IDirectInputDevice8;
typedef IDirectInput8A* LPDIRECTINPUT8;
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8;

// Creates the input object (version 0x0800, interface IID_IDirectInput8A).
// Starts SDL's event subsystem for the object's lifetime.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, const DIGUID& iid, LPVOID* out,
                           void* outer);

// ---------------------------------------------------------------------------
// Input state outside the device objects (the SDL event watch feeds the same
// functions, so tests and the live program take one path).

// The DIK code of an SDL scancode (0 for keys without one).
BYTE DikFromSDLScancode(int sdlScancode);
// An SDL scancode of a DIK code (0 when none maps to it).
int SDLScancodeFromDik(BYTE dik);

// Whether the program is in front; foreground devices may be acquired only
// then, and lose their acquisition when it goes to the background. Follows
// the SDL window focus events; true at start.
void DInputSetForeground(bool foreground);
bool DInputIsForeground();
// Relative mouse motion, wheel notches (positive forward) and buttons (SDL
// numbering: 1 left, 2 middle, 3 right, 4 and 5 the side buttons).
void DInputFeedMouseMotion(int dx, int dy);
void DInputFeedMouseWheel(int notches);
void DInputFeedMouseButton(int sdlButton, bool down);
// Keys held down by a test, added to what SDL reports for the keyboard.
void DInputFeedKey(BYTE dik, bool down);
// Releases every fed key and mouse button.
void DInputClearFedState();

// One observer of the input events that reach the program, as they arrive
// (before any frame reads them): keys as DIK codes, mouse buttons in SDL
// numbering, wheel notches, relative motion. The test mode logs them, so a
// test that sends input knows when the program has it. Null to stop; called
// on the thread that pumps the window's events.
enum class DInputEventKind { Key, Button, Wheel, Motion };
void SetInputEventObserver(void (*observer)(DInputEventKind kind, int code, int value));

// Failure injection for tests: the next calls of an operation (on a device of
// the kind, or any kind) fail with the code until cleared.
enum class DInputOp { Create, CreateDevice, SetDataFormat, SetCooperativeLevel, Acquire, GetDeviceState };
enum class DInputDeviceKind { Any, Keyboard, Mouse };
void DInputInjectFailure(DInputOp op, DInputDeviceKind kind, HRESULT result);
void DInputClearFailures();
// Objects alive (input objects plus devices), for leak checks in tests.
int DInputLiveObjectCount();
