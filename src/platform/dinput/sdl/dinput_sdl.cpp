// The keyboard and mouse devices on SDL2. The keyboard state comes from
// SDL_GetKeyboardState (plus keys fed by tests); mouse motion, wheel and
// buttons are caught by an SDL event watch, so they accumulate whichever
// thread pumps the events. Each acquired mouse device keeps its own motion
// since its last read.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dinput/dinput.h"

// Emulates a small DirectInput 8 on top of SDL. SDL events reach EventWatch, which calls the feed
// functions; these update the shared button state and walk the device list, adding motion to each
// acquired mouse, and GetDeviceState later hands out the result. Keys take another path and are
// polled from SDL at read time. One non-recursive mutex in SharedState guards the device list and
// the devices' acquisition state, so it must be released before anything that locks again. A
// device needs SetDataFormat before Acquire, and Acquire before a read succeeds.
const DIGUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const DIGUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const DIGUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Record size 24 and object size 16 as the platform's 32-bit build had them.
const DIDATAFORMAT c_dfDIKeyboard = {24, 16, DIDF_RELAXIS, 256, 256};
// SetDataFormat looks only at the data size, so 16 bytes selects the four-button state and
// sizeof(DIMOUSESTATE2) the eight-button one.
const DIDATAFORMAT c_dfDIMouse = {24, 16, DIDF_RELAXIS, sizeof(DIMOUSESTATE), 7};
const DIDATAFORMAT c_dfDIMouse2 = {24, 16, DIDF_RELAXIS, sizeof(DIMOUSESTATE2), 11};

namespace {

class Device;

struct Failure {
  DInputOp op;
  DInputDeviceKind kind;
  HRESULT result;
};

// Everything shared between the devices, the event watch and the feeds.
struct SharedState {
  std::mutex lock;
  // Starts true so that foreground devices can be acquired before any focus event has arrived.
  bool foreground = true;
  BYTE buttons[8] = {};
  bool fedKeys[256] = {};
  // Plain pointers without a reference: a device enters in its constructor and leaves in its last
  // Release, before it is deleted.
  std::vector<Device*> devices;
  std::vector<Failure> failures;
  int inputObjects = 0;
  // The thread that created the input object (the window's thread); the
  // relative mouse mode is switched only there.
  std::thread::id windowThread;
  // Mode waiting for the window's thread: -1 none, 0 off, 1 on. A later request overwrites an
  // earlier one.
  int pendingRelativeMode = -1;
};

SharedState& Shared() {
  static SharedState* state = new SharedState;  // outlives every static destructor
  return *state;
}

std::atomic<int> g_liveObjects{0};

// Wheel units of one notch, as the platform counted them.
constexpr int kWheelUnitsPerNotch = 120;

// Returns the first registered failure that matches, or S_OK. A failure stored for Any matches
// each kind, but a query for Any, as in DirectInput8Create, matches only failures stored for Any.
// Takes the shared lock, so call it before locking.
HRESULT InjectedFailure(DInputOp op, DInputDeviceKind kind) {
  SharedState& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  for (const Failure& f : s.failures)
    if (f.op == op && (f.kind == DInputDeviceKind::Any || f.kind == kind)) return f.result;
  return S_OK;
}

// Switches SDL's relative mouse mode (hidden cursor, raw motion) on the
// window's thread; other threads leave it for the next event seen there.
void RequestRelativeMode(bool on) {
  SharedState& s = Shared();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (std::this_thread::get_id() != s.windowThread) {
      s.pendingRelativeMode = on ? 1 : 0;
      return;
    }
    // A request made on the window's thread supersedes a parked one, which would otherwise undo it
    // at the next event.
    s.pendingRelativeMode = -1;
  }
  // Called with the lock released: if SDL raises an event from inside this call, EventWatch locks
  // the same mutex and would deadlock.
  if (SDL_WasInit(SDL_INIT_VIDEO)) (void)SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

void ApplyPendingRelativeMode() {
  SharedState& s = Shared();
  int mode;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (std::this_thread::get_id() != s.windowThread || s.pendingRelativeMode < 0) return;
    mode = s.pendingRelativeMode;
    // Cleared before the switch, so one parked request is applied once.
    s.pendingRelativeMode = -1;
  }
  if (SDL_WasInit(SDL_INIT_VIDEO)) (void)SDL_SetRelativeMouseMode(mode ? SDL_TRUE : SDL_FALSE);
}

// Motion is summed in 64 bits and saturates here, so a huge sum between two reads keeps its sign
// instead of wrapping.
LONG ClampToLong(int64_t v) {
  return static_cast<LONG>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

// A device is idle, acquired or lost. Losing the foreground moves an acquired foreground device to
// lost; only Acquire brings it back, as regaining focus does not reacquire it.
class Device final : public IDirectInputDevice8A {
 public:
  explicit Device(DInputDeviceKind kind) : m_kind(kind) {
    ++g_liveObjects;
    SharedState& s = Shared();
    std::lock_guard<std::mutex> hold(s.lock);
    s.devices.push_back(this);
  }

  ULONG AddRef() override { return ++m_refs; }

  ULONG Release() override {
    ULONG left = --m_refs;
    if (left == 0) {
      // Leaves relative mode if this was an acquired exclusive mouse. It takes the lock itself, so
      // it must run outside the block below.
      Unacquire();
      {
        SharedState& s = Shared();
        std::lock_guard<std::mutex> hold(s.lock);
        // Done under the lock so that no feed walking the list can reach the device once it is
        // deleted.
        s.devices.erase(std::remove(s.devices.begin(), s.devices.end(), this), s.devices.end());
      }
      --g_liveObjects;
      delete this;
    }
    return left;
  }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (HRESULT hr = InjectedFailure(DInputOp::SetDataFormat, m_kind)) return hr;
    if (!format) return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(Shared().lock);
    // The format is fixed while acquired, so the size that GetDeviceState copies cannot change
    // under a reader.
    if (m_acquired) return DIERR_ACQUIRED;
    DWORD size = format->dwDataSize;
    bool fits = m_kind == DInputDeviceKind::Keyboard
                    ? size == 256
                    : size == sizeof(DIMOUSESTATE) || size == sizeof(DIMOUSESTATE2);
    if (!fits) return DIERR_INVALIDPARAM;
    m_formatSize = size;
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    if (HRESULT hr = InjectedFailure(DInputOp::SetCooperativeLevel, m_kind)) return hr;
    const bool excl = flags & DISCL_EXCLUSIVE, nonExcl = flags & DISCL_NONEXCLUSIVE;
    const bool fore = flags & DISCL_FOREGROUND, back = flags & DISCL_BACKGROUND;
    // Exactly one flag of each pair is required: giving both or neither makes the two sides equal
    // and is rejected.
    if (excl == nonExcl || fore == back) return DIERR_INVALIDPARAM;
    if (fore && !window) return DIERR_HANDLE_INVALID;
    if (m_kind == DInputDeviceKind::Keyboard && excl && back) return DIERR_UNSUPPORTED;
    std::lock_guard<std::mutex> hold(Shared().lock);
    if (m_acquired) return DIERR_ACQUIRED;
    m_flags = flags;
    m_window = window;
    return DI_OK;
  }

  // Repeating it on an acquired device gives DI_NOEFFECT and keeps the motion gathered so far.
  HRESULT Acquire() override {
    if (HRESULT hr = InjectedFailure(DInputOp::Acquire, m_kind)) return hr;
    SharedState& s = Shared();
    {
      std::lock_guard<std::mutex> hold(s.lock);
      if (m_acquired) return DI_NOEFFECT;
      if (!m_formatSize) return DIERR_INVALIDPARAM;
      if ((m_flags & DISCL_FOREGROUND) && !s.foreground) return DIERR_OTHERAPPHASPRIO;
      // Only one exclusive mouse may be acquired at a time; non-exclusive mice and keyboards do
      // not compete.
      if (ExclusiveMouse())
        for (Device* d : s.devices)
          if (d != this && d->m_acquired && d->ExclusiveMouse()) return DIERR_OTHERAPPHASPRIO;
      m_acquired = true;
      m_lost = false;
      // Drops motion left from an earlier acquisition, so the first read reports only what came
      // after this call.
      m_dx = m_dy = m_dz = 0;
    }
    // Outside the block above because RequestRelativeMode takes the same lock.
    if (ExclusiveMouse()) RequestRelativeMode(true);
    return DI_OK;
  }

  // On a device that is already lost this returns DI_NOEFFECT; DInputSetForeground has by then
  // requested relative mode off.
  HRESULT Unacquire() override {
    {
      std::lock_guard<std::mutex> hold(Shared().lock);
      if (!m_acquired) return DI_NOEFFECT;
      m_acquired = false;
      m_lost = false;
      std::memset(m_pressedSinceRead, 0, sizeof m_pressedSinceRead);
    }
    if (ExclusiveMouse()) RequestRelativeMode(false);
    return DI_OK;
  }

  // Fills the caller's buffer, whose size must equal the chosen format's. A mouse read consumes
  // the motion and the remembered clicks, so a second read straight after returns zero motion,
  // while held buttons stay down.
  HRESULT GetDeviceState(DWORD size, LPVOID data) override {
    if (HRESULT hr = InjectedFailure(DInputOp::GetDeviceState, m_kind)) return hr;
    SharedState& s = Shared();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!m_formatSize) return DIERR_NOTINITIALIZED;
    if (!data || size != m_formatSize) return DIERR_INVALIDPARAM;
    if (!m_acquired) {
      // The loss is reported once: after a focus loss the first read gives DIERR_INPUTLOST, and
      // later ones DIERR_NOTACQUIRED until Acquire succeeds.
      if (m_lost) {
        m_lost = false;
        return DIERR_INPUTLOST;
      }
      return DIERR_NOTACQUIRED;
    }
    if (m_kind == DInputDeviceKind::Keyboard) {
      BYTE state[256] = {};
      int count = 0;
      const Uint8* keys = SDL_GetKeyboardState(&count);
      // Scancodes that translate to 0 have no key code here and are skipped, so state[0] is never
      // set from SDL.
      for (int sc = 0; keys && sc < count; ++sc)
        if (keys[sc])
          if (BYTE dik = DikFromSDLScancode(sc)) state[dik] = 0x80;
      // Fed keys are added on top: feeding a release cannot hide a key that SDL reports as held.
      for (int k = 0; k < 256; ++k)
        if (s.fedKeys[k]) state[k] = 0x80;
      std::memcpy(data, state, sizeof state);
    } else {
      // Built in the larger layout in either case; the copy below then takes only the leading
      // bytes the format asked for.
      DIMOUSESTATE2 state = {};
      state.lX = ClampToLong(m_dx);
      state.lY = ClampToLong(m_dy);
      state.lZ = ClampToLong(m_dz);
      m_dx = m_dy = m_dz = 0;
      // A button pressed and released since the last read (a click within
      // one frame) is reported down once, so the click is not lost.
      for (int b = 0; b < 8; ++b) state.rgbButtons[b] = s.buttons[b] | (m_pressedSinceRead[b] ? 0x80 : 0x00);
      std::memset(m_pressedSinceRead, 0, sizeof m_pressedSinceRead);
      std::memcpy(data, &state, size);  // 16 bytes: the first four buttons
    }
    return DI_OK;
  }

  // Called with the shared lock held.
  void AddMotion(int dx, int dy, int dz) {
    if (m_kind != DInputDeviceKind::Mouse || !m_acquired) return;
    m_dx += dx;
    m_dy += dy;
    m_dz += dz;
  }
  // Called with the shared lock held.
  void NoteButtonDown(int index) {
    if (m_kind == DInputDeviceKind::Mouse && m_acquired) m_pressedSinceRead[index] = true;
  }
  // Called with the shared lock held; true when a mouse lost relative mode.
  bool LoseForeground() {
    // Background devices stay acquired and keep collecting input without focus.
    if (!m_acquired || !(m_flags & DISCL_FOREGROUND)) return false;
    m_acquired = false;
    m_lost = true;
    std::memset(m_pressedSinceRead, 0, sizeof m_pressedSinceRead);
    return ExclusiveMouse();
  }

 private:
  ~Device() override = default;
  bool ExclusiveMouse() const {
    return m_kind == DInputDeviceKind::Mouse && (m_flags & DISCL_EXCLUSIVE);
  }

  DInputDeviceKind m_kind;
  std::atomic<ULONG> m_refs{1};
  // 0 until SetDataFormat succeeds; Acquire and GetDeviceState refuse to work before that.
  DWORD m_formatSize = 0;
  DWORD m_flags = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
  HWND m_window = nullptr;
  bool m_acquired = false;
  bool m_lost = false;
  // Motion since the last read or Acquire, with the wheel in m_dz.
  int64_t m_dx = 0, m_dy = 0, m_dz = 0;
  bool m_pressedSinceRead[8] = {};
};

std::atomic<void (*)(DInputEventKind, int, int)> g_eventObserver{nullptr};

// Runs without the shared lock, so an observer may call the DInput functions itself.
void NoteEvent(DInputEventKind kind, int code, int value) {
  if (auto observer = g_eventObserver.load()) observer(kind, code, value);
}

// Runs on whichever thread adds the event, hence the locking in the feeds. SDL ignores a watch's
// return value.
int SDLCALL EventWatch(void*, SDL_Event* e) {
  switch (e->type) {
    case SDL_MOUSEMOTION:
      DInputFeedMouseMotion(e->motion.xrel, e->motion.yrel);
      NoteEvent(DInputEventKind::Motion, e->motion.xrel, e->motion.yrel);
      break;
    case SDL_MOUSEWHEEL: {
      int notches = e->wheel.y;
      // Flipped scrolling arrives with the opposite sign; negating it gives the same direction for
      // both settings.
      if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      DInputFeedMouseWheel(notches);
      NoteEvent(DInputEventKind::Wheel, notches, 0);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      DInputFeedMouseButton(e->button.button, e->button.state == SDL_PRESSED);
      NoteEvent(DInputEventKind::Button, e->button.button, e->button.state == SDL_PRESSED);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // SDL's keyboard state, which the keyboard device reads, holds the key already.
      if (!e->key.repeat)
        NoteEvent(DInputEventKind::Key, DikFromSDLScancode(e->key.keysym.scancode), e->type == SDL_KEYDOWN);
      break;
    case SDL_WINDOWEVENT:
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) DInputSetForeground(true);
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) DInputSetForeground(false);
      break;
    default:
      break;
  }
  // Reached for each event type, even ignored ones, so that any event on the window's thread
  // carries out a parked mode switch.
  ApplyPendingRelativeMode();
  return 0;
}

// Each object holds one reference on SDL's event subsystem, taken in DirectInput8Create and
// returned in the last Release. Devices do not keep it alive.
class InputObject final : public IDirectInput8A {
 public:
  InputObject() { ++g_liveObjects; }

  ULONG AddRef() override { return ++m_refs; }

  ULONG Release() override {
    ULONG left = --m_refs;
    if (left == 0) {
      bool last;
      {
        SharedState& s = Shared();
        std::lock_guard<std::mutex> hold(s.lock);
        last = --s.inputObjects == 0;
      }
      // The watch is shared by all input objects, so only the last one removes it, while the event
      // subsystem is still held.
      if (last) SDL_DelEventWatch(EventWatch, nullptr);
      SDL_QuitSubSystem(SDL_INIT_EVENTS);
      --g_liveObjects;
      delete this;
    }
    return left;
  }

  HRESULT CreateDevice(const DIGUID& guid, IDirectInputDevice8A** device, void* outer) override {
    if (!device) return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (outer) return DIERR_NOINTERFACE;
    DInputDeviceKind kind;
    if (guid == GUID_SysKeyboard)
      kind = DInputDeviceKind::Keyboard;
    else if (guid == GUID_SysMouse)
      kind = DInputDeviceKind::Mouse;
    else
      return DIERR_DEVICENOTREG;
    // Checked after the GUID is resolved because a failure can be limited to one kind of device.
    if (HRESULT hr = InjectedFailure(DInputOp::CreateDevice, kind)) return hr;
    *device = new Device(kind);
    return DI_OK;
  }

 private:
  ~InputObject() override = default;
  std::atomic<ULONG> m_refs{1};
};

}  // namespace

// Accepts exactly DIRECTINPUT_VERSION: lower is too old, higher counts as beta. The object handed
// out carries one reference, owned by the caller.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, const DIGUID& iid, LPVOID* out,
                           void* outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (HRESULT hr = InjectedFailure(DInputOp::Create, DInputDeviceKind::Any)) return hr;
  if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
  if (!(iid == IID_IDirectInput8A) || outer) return DIERR_NOINTERFACE;
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return DIERR_GENERIC;
  {
    SharedState& s = Shared();
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.inputObjects;
    // The latest creator becomes the window's thread, so create the object on the thread that
    // handles the window's events.
    s.windowThread = std::this_thread::get_id();
  }
  // Added again for every object: a shut-down event subsystem forgets its watches.
  SDL_DelEventWatch(EventWatch, nullptr);
  // Removing first and then adding leaves a single registration; a second one would count each
  // motion twice.
  SDL_AddEventWatch(EventWatch, nullptr);
  *out = static_cast<IDirectInput8A*>(new InputObject);
  return DI_OK;
}

void DInputSetForeground(bool foreground) {
  SharedState& s = Shared();
  bool mouseLost = false;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.foreground = foreground;
    if (!foreground) {
      // LoseForeground stands first so that it runs for every device; the other way round, ||
      // would skip the rest after the first hit.
      for (Device* d : s.devices) mouseLost = d->LoseForeground() || mouseLost;
      // Releases that happen while another window has focus may not be seen, so a held button
      // would otherwise stay down.
      std::memset(s.buttons, 0, sizeof s.buttons);
    }
  }
  if (mouseLost) RequestRelativeMode(false);
}

bool DInputIsForeground() {
  SharedState& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.foreground;
}

void DInputFeedMouseMotion(int dx, int dy) {
  SharedState& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  for (Device* d : s.devices) d->AddMotion(dx, dy, 0);
}

void DInputFeedMouseWheel(int notches) {
  SharedState& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  // Two notches towards the user, -2, add -240 to each acquired mouse.
  for (Device* d : s.devices) d->AddMotion(0, 0, notches * kWheelUnitsPerNotch);
}

void DInputFeedMouseButton(int sdlButton, bool down) {
  // SDL numbers left, middle, right, side 1, side 2; the state keeps
  // left, right, middle, side 1, side 2.
  int index;
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: index = 0; break;
    case SDL_BUTTON_RIGHT: index = 1; break;
    case SDL_BUTTON_MIDDLE: index = 2; break;
    // Side buttons 4 and 5 become 3 and 4. Button 0 gives -1 and button 9 gives 8, both dropped by
    // the range check.
    default: index = sdlButton - 1; break;
  }
  if (index < 0 || index >= 8) return;
  SharedState& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  s.buttons[index] = down ? 0x80 : 0x00;
  if (down)
    for (Device* d : s.devices) d->NoteButtonDown(index);
}

void DInputFeedKey(BYTE dik, bool down) {
  SharedState& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  s.fedKeys[dik] = down;
}

// Leaves the motion and remembered clicks inside the devices untouched.
void DInputClearFedState() {
  SharedState& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  std::memset(s.fedKeys, 0, sizeof s.fedKeys);
  std::memset(s.buttons, 0, sizeof s.buttons);
}

// Failures stay in force until DInputClearFailures. The earliest match wins, so a second result
// for the same operation and kind has no effect before then.
void DInputInjectFailure(DInputOp op, DInputDeviceKind kind, HRESULT result) {
  SharedState& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  s.failures.push_back({op, kind, result});
}

void DInputClearFailures() {
  SharedState& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  s.failures.clear();
}

// Counts input objects and devices together.
int DInputLiveObjectCount() { return g_liveObjects.load(); }

void SetInputEventObserver(void (*observer)(DInputEventKind kind, int code, int value)) { g_eventObserver = observer; }
