// The keyboard and mouse devices: created once at start-up, acquired and
// unacquired with the main window's activity, released when the window is
// destroyed. The per-frame poll reads them through the two read helpers.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/dinput/dinput.h"

// Null before creation and after release. The devices are read by the game
// worker's poll while the main thread owns their life, hence atomic.
extern std::atomic<IDirectInput8A*> g_pDI;
extern std::atomic<IDirectInputDevice8A*> g_pKeyboard;
extern std::atomic<IDirectInputDevice8A*> g_pMouse;

// The keyboard state (256 bytes by scan code, bit 7 = down) and the mouse
// state (relative x, y, wheel, buttons with bit 7 = down) of the latest reads;
// the action keys and the loading screen read them.
extern uint8_t KeyboardState[256];
extern DIMOUSESTATE2 MouseDeviceState;

// Creates the input object, the keyboard (256-byte state, non-exclusive,
// foreground) and the mouse (20-byte state, exclusive, foreground). A failure
// shows its message box ("DirectInput Error") and returns the failing code;
// objects created so far stay until ReleaseDirectInput.
HRESULT InitDirectInput(HWND window, HINSTANCE instance);
// 1 when the mouse device does not exist. Otherwise acquires the mouse and
// then the keyboard while the main window is active (AppActive), else
// unacquires them in the same order; returns 0.
int AcquireInputDevices(HWND window = nullptr);
// Unacquires and releases the mouse, then the keyboard, then the input
// object, clearing each pointer; returns 0. Harmless when repeated.
int ReleaseDirectInput();

// Read helpers for the poll: read the device state; when the device lost
// its input or is not acquired, acquire it and read again, and read again
// after any other failure except E_INVALIDARG and DIERR_NOTINITIALIZED, at
// most kInputReadAttempts reads in all. The result is the last read's code (DIERR_NOTINITIALIZED when the device does not exist);
// on failure the output is left as it was. A successful mouse read is also
// kept in MouseDeviceState.
constexpr int kInputReadAttempts = 3;
HRESULT ReadKeyboardState(BYTE state[256]);
HRESULT ReadMouseState(DIMOUSESTATE2* state);
