/*
 * Owns the DirectInput keyboard and mouse from creation to release and reads their immediate
 * state. InitDirectInput stores each object in its global pointer but acquires nothing;
 * AcquireInputDevices follows the window's activity, and a read that finds its device unacquired
 * tries to acquire it as well. Reads load the atomic pointers, so before creation and after
 * release they end with DIERR_NOTINITIALIZED.
 */
#include "core/Input.h"

#include "core/LoopState.h"
#include "core/ActionKeys.h"
#include "platform/win32/window.h"

uint8_t KeyboardState[256] = {};
DIMOUSESTATE2 MouseDeviceState = {};

std::atomic<IDirectInput8A*> g_pDI{nullptr};
std::atomic<IDirectInputDevice8A*> g_pKeyboard{nullptr};
std::atomic<IDirectInputDevice8A*> g_pMouse{nullptr};

namespace {

HRESULT Fail(HWND window, HRESULT hr, const char* text) {
  MessageBoxA(window, text, "DirectInput Error", MB_ICONERROR);
  return hr;
}

// A device that cannot be acquired (another program holds it) fails every
// read: the reads stop after kInputReadAttempts and the pass keeps the
// previous state.
HRESULT ReadWithReacquire(IDirectInputDevice8A* device, DWORD size, void* data) {
  if (!device) return DIERR_NOTINITIALIZED;
  HRESULT hr = E_FAIL;
  for (int attempt = 0; attempt < kInputReadAttempts; ++attempt) {
    hr = device->GetDeviceState(size, data);
    if (SUCCEEDED(hr) || hr == E_INVALIDARG || hr == DIERR_NOTINITIALIZED) break;
    // The result of Acquire is not checked, since the next read shows whether it worked. After the
    // third failed read it can only help the next pass.
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) device->Acquire();
  }
  return hr;
}

}  // namespace

HRESULT InitDirectInput(HWND window, HINSTANCE instance) {
  ResetActionKeys();

  void* object = nullptr;
  HRESULT hr = DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr);
  if (FAILED(hr)) return Fail(window, hr, "DirectInput8Create");
  IDirectInput8A* di = static_cast<IDirectInput8A*>(object);
  // Stored before the next step can fail, so that ReleaseDirectInput finds the object after a
  // partial set-up; the devices below follow the same rule.
  g_pDI = di;

  IDirectInputDevice8A* keyboard = nullptr;
  hr = di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr);
  if (FAILED(hr)) return Fail(window, hr, "CreateDevice GUID_SysKeyboard");
  g_pKeyboard = keyboard;
  hr = keyboard->SetDataFormat(&c_dfDIKeyboard);
  if (FAILED(hr)) return Fail(window, hr, "SetDataFormat g_pKeyboard");
  // A foreground device is lost when the window goes to the background, which is why the reads
  // must be able to acquire it again.
  hr = keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  if (FAILED(hr)) return Fail(window, hr, "SetCooperativeLevel g_pKeyboard");

  IDirectInputDevice8A* mouse = nullptr;
  hr = di->CreateDevice(GUID_SysMouse, &mouse, nullptr);
  if (FAILED(hr)) return Fail(window, hr, "SetCooperativeLevel g_pMouse");
  g_pMouse = mouse;
  // DirectInput needs the data format before a device can be acquired, and it must match the
  // DIMOUSESTATE2 size that ReadMouseState passes.
  hr = mouse->SetDataFormat(&c_dfDIMouse2);
  if (FAILED(hr)) return Fail(window, hr, "SetDataFormat g_pMouse");
  hr = mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  if (FAILED(hr)) return Fail(window, hr, "SetCooperativeLevel g_pMouse");
  return 0;
}

int AcquireInputDevices(HWND) {
  IDirectInputDevice8A* mouse = g_pMouse.load();
  if (!mouse) return 1;
  IDirectInputDevice8A* keyboard = g_pKeyboard.load();
  if (AppActive.load()) {
    mouse->Acquire();
    if (keyboard) keyboard->Acquire();
  } else {
    mouse->Unacquire();
    if (keyboard) keyboard->Unacquire();
  }
  return 0;
}

int ReleaseDirectInput() {
  // The exchange empties the global before the release, so a repeated call finds null and does not
  // release the device twice.
  if (IDirectInputDevice8A* mouse = g_pMouse.exchange(nullptr)) {
    mouse->Unacquire();
    mouse->Release();
  }
  if (IDirectInputDevice8A* keyboard = g_pKeyboard.exchange(nullptr)) {
    keyboard->Unacquire();
    keyboard->Release();
  }
  if (IDirectInput8A* di = g_pDI.exchange(nullptr)) di->Release();
  return 0;
}

HRESULT ReadKeyboardState(BYTE state[256]) { return ReadWithReacquire(g_pKeyboard.load(), 256, state); }

HRESULT ReadMouseState(DIMOUSESTATE2* state) {
  const HRESULT hr = ReadWithReacquire(g_pMouse.load(), sizeof(DIMOUSESTATE2), state);
  if (SUCCEEDED(hr)) MouseDeviceState = *state;
  return hr;
}
