// The keyboard and mouse device layer on SDL: scan-code table, device states,
// acquisition rules and result codes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <set>

#include "platform/dinput/dinput.h"

namespace {

// Drives the input layer without a real window or real hardware. Input comes in as events pushed
// to SDL or through the DInputFeed functions, gathers in the acquired devices, and is read back
// with GetDeviceState. A device needs a data format and a cooperative level before Acquire, and
// the fixture prepares one keyboard and one mouse up to that point. Foreground state, fed input
// and injected failures are shared by the whole process, so the fixture resets them before and
// after its tests. The window handle is a made-up non-null value that is only passed along.
HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000)); }

TEST(DikTable, MapsKeysByPosition) {
  const struct {
    SDL_Scancode sdl;
    // Some codes are written in hex and some in decimal, but they are the same kind of number.
    // Keys that double another one differ from it in bit 7: Return is 0x1C and keypad Enter 0x9C,
    // left Ctrl 0x1D and right Ctrl 157 (0x9D).
    BYTE dik;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},        {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_RETURN, 0x1C},   {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_GRAVE, 0x29},  {SDL_SCANCODE_Z, 0x2C},        {SDL_SCANCODE_U, 22},
      {SDL_SCANCODE_R, 19},        {SDL_SCANCODE_C, 46},          {SDL_SCANCODE_V, 47},
      {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_F1, 0x3B},       {SDL_SCANCODE_F5, 63},
      {SDL_SCANCODE_F9, 67},       {SDL_SCANCODE_F10, 0x44},      {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
      {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 157},   {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_RALT, 0xB8},   {SDL_SCANCODE_HOME, 199},      {SDL_SCANCODE_UP, 200},
      {SDL_SCANCODE_PAGEUP, 201},  {SDL_SCANCODE_LEFT, 203},      {SDL_SCANCODE_RIGHT, 205},
      {SDL_SCANCODE_END, 207},     {SDL_SCANCODE_DOWN, 208},      {SDL_SCANCODE_PAGEDOWN, 209},
      {SDL_SCANCODE_INSERT, 210},  {SDL_SCANCODE_DELETE, 0xD3},   {SDL_SCANCODE_LGUI, 0xDB},
      {SDL_SCANCODE_KP_7, 0x47},   {SDL_SCANCODE_KP_0, 0x52},     {SDL_SCANCODE_KP_PERIOD, 0x53},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
      {SDL_SCANCODE_PAUSE, 0xC5},  {SDL_SCANCODE_LSHIFT, 0x2A},   {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_LCTRL, 0x1D},  {SDL_SCANCODE_LALT, 0x38},     {SDL_SCANCODE_CAPSLOCK, 0x3A},
  };
  // Each pair is checked in both directions, so the reverse lookup has to return this very key and
  // not another one with the same code.
  for (const auto& c : cases) {
    EXPECT_EQ(DikFromSDLScancode(c.sdl), c.dik) << SDL_GetScancodeName(c.sdl);
    EXPECT_EQ(SDLScancodeFromDik(c.dik), c.sdl) << SDL_GetScancodeName(c.sdl);
  }
  // Zero means that there is no such key. The values -1 and SDL_NUM_SCANCODES lie just outside the
  // table on either side, so the lookup must check its range at both ends.
  EXPECT_EQ(DikFromSDLScancode(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(DikFromSDLScancode(-1), 0);
  EXPECT_EQ(DikFromSDLScancode(SDL_NUM_SCANCODES), 0);
  EXPECT_EQ(SDLScancodeFromDik(0), 0);
}

TEST(DikTable, NoTwoMainKeysShareACodeAndCodesFitTheActionRange) {
  // The action-key table stores keyboard codes 2 to 237.
  std::set<int> seen;
  // Walks every SDL scan code and skips the unmapped ones. 0xED is 237, the upper end of the range
  // named above.
  for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
    BYTE dik = DikFromSDLScancode(sc);
    if (!dik) continue;
    EXPECT_LE(dik, 0xED) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
    if (sc != SDL_SCANCODE_NONUSHASH) {  // the ISO key in the backslash position
      // The insertion reports false when the code is already in the set, which means that two keys
      // would be indistinguishable to the program.
      EXPECT_TRUE(seen.insert(dik).second) << "code " << int(dik) << " twice";
    }
  }
  // Every letter and digit is mapped.
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_0; ++sc) EXPECT_NE(DikFromSDLScancode(sc), 0);
}

// ---------------------------------------------------------------------------

class DeviceTest : public ::testing::Test {
 protected:
  // Leaves both devices configured but not acquired, because several tests check what happens
  // before Acquire. The mouse is exclusive and the keyboard is not. The resets come first so that
  // nothing left by an earlier test affects the creation calls.
  void SetUp() override {
    DInputClearFailures();
    DInputClearFedState();
    DInputSetForeground(true);
    void* out = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr), DI_OK);
    m_di = static_cast<IDirectInput8A*>(out);
    ASSERT_EQ(m_di->CreateDevice(GUID_SysKeyboard, &m_keyboard, nullptr), DI_OK);
    ASSERT_EQ(m_di->CreateDevice(GUID_SysMouse, &m_mouse, nullptr), DI_OK);
    ASSERT_EQ(m_keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(m_keyboard->SetCooperativeLevel(FakeWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(m_mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    ASSERT_EQ(m_mouse->SetCooperativeLevel(FakeWindow(), DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  }
  // The null checks matter when an ASSERT in SetUp stopped it halfway. The object count is taken
  // after the releases, so a test that forgets to release an extra device fails here.
  void TearDown() override {
    if (m_mouse) m_mouse->Release();
    if (m_keyboard) m_keyboard->Release();
    if (m_di) m_di->Release();
    DInputClearFailures();
    DInputClearFedState();
    DInputSetForeground(true);
    EXPECT_EQ(DInputLiveObjectCount(), 0);
  }

  // The tests never pump or poll the SDL queue, so pushing the event has to be enough for it to
  // get to the devices. SDL_PushEvent returns 1 when the event was accepted.
  static void PushMotion(int dx, int dy) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // The sign of y is passed on unchanged even when flipped is set; turning it round is the job of
  // the layer under test.
  static void PushWheel(int y, bool flipped = false) {
    SDL_Event e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Takes SDL's button numbers, where middle is 2 and right is 3. The device state has them in
  // another order, with right at index 1 and middle at index 2.
  static void PushButton(int button, bool down) {
    SDL_Event e = {};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // The window id stays zero, so the layer has to follow focus changes without matching them to a
  // particular window.
  static void PushFocus(bool gained) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  // The structure is filled with 0xCD first, so a field that the device fails to write shows up as
  // a wrong value. After an expected failure the returned contents have no meaning, and callers
  // ignore them.
  DIMOUSESTATE2 ReadMouse(HRESULT expected = DI_OK) {
    DIMOUSESTATE2 s;
    std::memset(&s, 0xCD, sizeof s);
    EXPECT_EQ(m_mouse->GetDeviceState(sizeof s, &s), expected);
    return s;
  }

  // Each pointer holds one reference, given back in TearDown.
  IDirectInput8A* m_di = nullptr;
  IDirectInputDevice8A* m_keyboard = nullptr;
  IDirectInputDevice8A* m_mouse = nullptr;
};

TEST_F(DeviceTest, MouseMotionAccumulatesUntilTheNextRead) {
  ASSERT_EQ(m_mouse->Acquire(), DI_OK);
  PushMotion(3, -2);
  PushMotion(4, 10);
  // Motion fed directly adds to the same totals as SDL events: x is 3+4-1 = 6 and y is -2+10+0 =
  // 8. The read then clears them, so the next one reports zero.
  DInputFeedMouseMotion(-1, 0);
  DIMOUSESTATE2 s = ReadMouse();
  EXPECT_EQ(s.lX, 6);
  EXPECT_EQ(s.lY, 8);
  EXPECT_EQ(s.lZ, 0);
  s = ReadMouse();
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.lY, 0);
}

TEST_F(DeviceTest, WheelCountsOneHundredTwentyPerNotch) {
  ASSERT_EQ(m_mouse->Acquire(), DI_OK);
  PushWheel(1);
  PushWheel(2);
  // Notches add up between reads as motion does: (1+2)*120 = 360. The following -120 shows that
  // the read cleared the sum.
  EXPECT_EQ(ReadMouse().lZ, 360);
  PushWheel(-1);
  EXPECT_EQ(ReadMouse().lZ, -120);
  PushWheel(1, /*flipped=*/true);  // natural scrolling: the notch is a backward turn
  EXPECT_EQ(ReadMouse().lZ, -120);
}

TEST_F(DeviceTest, ButtonsHaveBitSevenWhileDownInTheDeviceOrder) {
  ASSERT_EQ(m_mouse->Acquire(), DI_OK);
  PushButton(SDL_BUTTON_LEFT, true);
  PushButton(SDL_BUTTON_RIGHT, true);
  PushButton(SDL_BUTTON_X2, true);
  DIMOUSESTATE2 s = ReadMouse();
  // Left, right and X2 appear at indices 0, 1 and 4, and a pressed button is exactly 0x80.
  const BYTE expected[8] = {0x80, 0x80, 0, 0, 0x80, 0, 0, 0};
  EXPECT_EQ(std::memcmp(s.rgbButtons, expected, 8), 0);
  // Only the changed buttons are sent. Left and X2 must stay down from before, so button state
  // carries over a read, unlike motion.
  PushButton(SDL_BUTTON_RIGHT, false);
  PushButton(SDL_BUTTON_MIDDLE, true);
  s = ReadMouse();
  const BYTE expected2[8] = {0x80, 0, 0x80, 0, 0x80, 0, 0, 0};
  EXPECT_EQ(std::memcmp(s.rgbButtons, expected2, 8), 0);
  // A held button stays reported on every read.
  s = ReadMouse();
  EXPECT_EQ(s.rgbButtons[0], 0x80);
}

TEST_F(DeviceTest, AClickWithinOneReadIsReportedDownOnce) {
  ASSERT_EQ(m_mouse->Acquire(), DI_OK);
  // Press and release between two reads, as a click arrives in one frame.
  PushButton(SDL_BUTTON_LEFT, true);
  // The release arrives before the program has looked. If the device stored only the current
  // state, the whole click would be lost, so a press has to be remembered until the next read
  // reports it.
  PushButton(SDL_BUTTON_LEFT, false);
  PushButton(SDL_BUTTON_RIGHT, true);
  PushButton(SDL_BUTTON_RIGHT, false);
  DIMOUSESTATE2 s = ReadMouse();
  EXPECT_EQ(s.rgbButtons[0], 0x80);
  EXPECT_EQ(s.rgbButtons[1], 0x80);
  EXPECT_EQ(s.rgbButtons[2], 0x00);
  s = ReadMouse();
  EXPECT_EQ(s.rgbButtons[0], 0x00);
  EXPECT_EQ(s.rgbButtons[1], 0x00);
  // A click while the device is not acquired is not kept for later.
  ASSERT_EQ(m_mouse->Unacquire(), DI_OK);
  PushButton(SDL_BUTTON_LEFT, true);
  PushButton(SDL_BUTTON_LEFT, false);
  ASSERT_EQ(m_mouse->Acquire(), DI_OK);
  EXPECT_EQ(ReadMouse().rgbButtons[0], 0x00);
}

TEST_F(DeviceTest, MotionWhileNotAcquiredIsDropped) {
  // These 50 counts and 3 notches come before Acquire and must not turn up later as a jump; only
  // the single count sent afterwards is reported.
  PushMotion(50, 50);
  PushWheel(3);
  ASSERT_EQ(m_mouse->Acquire(), DI_OK);
  PushMotion(1, 1);
  DIMOUSESTATE2 s = ReadMouse();
  EXPECT_EQ(s.lX, 1);
  EXPECT_EQ(s.lY, 1);
  EXPECT_EQ(s.lZ, 0);
}

TEST_F(DeviceTest, HugeMotionSaturatesInsteadOfWrapping) {
  ASSERT_EQ(m_mouse->Acquire(), DI_OK);
  // Added with plain 32-bit wrapping, three times INT32_MAX would give 2147483645, so the exact
  // comparison of x tells a clamped sum from a wrapped one.
  for (int i = 0; i < 3; ++i) DInputFeedMouseMotion(INT32_MAX, INT32_MIN);
  DIMOUSESTATE2 s = ReadMouse();
  EXPECT_EQ(s.lX, INT32_MAX);
  EXPECT_EQ(s.lY, INT32_MIN);
}

TEST_F(DeviceTest, SixteenByteMouseFormatDeliversFourButtons) {
  // Replaces the format chosen in SetUp, which works only because the mouse has not been acquired
  // yet.
  ASSERT_EQ(m_mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
  ASSERT_EQ(m_mouse->Acquire(), DI_OK);
  PushMotion(2, 3);
  PushButton(SDL_BUTTON_MIDDLE, true);
  // The buffer is larger than the 16-byte state (three 4-byte axes and four buttons) and
  // prefilled, so a write past the end changes byte 16.
  unsigned char buf[24];
  std::memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(m_mouse->GetDeviceState(sizeof(DIMOUSESTATE), buf), DI_OK);
  DIMOUSESTATE s;
  std::memcpy(&s, buf, sizeof s);
  EXPECT_EQ(s.lX, 2);
  EXPECT_EQ(s.rgbButtons[2], 0x80);
  EXPECT_EQ(buf[16], 0xEE);  // nothing written past the 16 bytes
  // The size has to match the format in force. 20 bytes would fit in the buffer but belong to the
  // other mouse format.
  EXPECT_EQ(m_mouse->GetDeviceState(sizeof(DIMOUSESTATE2), buf), DIERR_INVALIDPARAM);
}

TEST_F(DeviceTest, KeyboardStateIsIndexedByScanCode) {
  ASSERT_EQ(m_keyboard->Acquire(), DI_OK);
  DInputFeedKey(DIK_GRAVE, true);
  DInputFeedKey(DIK_RCONTROL, true);
  BYTE keys[256];
  std::memset(keys, 0xCD, sizeof keys);
  ASSERT_EQ(m_keyboard->GetDeviceState(256, keys), DI_OK);
  // All 256 entries are checked: the two held keys read 0x80 and every other byte must have been
  // overwritten with zero. Right Ctrl lies in the upper half of the array.
  for (int k = 0; k < 256; ++k)
    EXPECT_EQ(keys[k], (k == DIK_GRAVE || k == DIK_RCONTROL) ? 0x80 : 0) << "key " << k;
  DInputFeedKey(DIK_GRAVE, false);
  ASSERT_EQ(m_keyboard->GetDeviceState(256, keys), DI_OK);
  EXPECT_EQ(keys[DIK_GRAVE], 0);
  EXPECT_EQ(m_keyboard->GetDeviceState(255, keys), DIERR_INVALIDPARAM);
  EXPECT_EQ(m_keyboard->GetDeviceState(256, nullptr), DIERR_INVALIDPARAM);
}

TEST_F(DeviceTest, AcquireAndUnacquireResults) {
  BYTE keys[256];
  // The calls below walk one device through its states, and each result depends on the calls
  // before it. Repeating Acquire or Unacquire changes nothing and reports DI_NOEFFECT.
  EXPECT_EQ(m_keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(m_keyboard->Unacquire(), DI_NOEFFECT);
  EXPECT_EQ(m_keyboard->Acquire(), DI_OK);
  EXPECT_EQ(m_keyboard->Acquire(), DI_NOEFFECT);
  // Format and cooperative level are locked while the device is acquired. The successful read that
  // follows shows that the refused changes left it working.
  EXPECT_EQ(m_keyboard->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
  EXPECT_EQ(m_keyboard->SetCooperativeLevel(FakeWindow(), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
            DIERR_ACQUIRED);
  EXPECT_EQ(m_keyboard->GetDeviceState(256, keys), DI_OK);
  EXPECT_EQ(m_keyboard->Unacquire(), DI_OK);
  // An unacquire by the program is not a loss.
  EXPECT_EQ(m_keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
}

TEST_F(DeviceTest, LosingTheForegroundReportsInputLostOnceThenNotAcquired) {
  ASSERT_EQ(m_keyboard->Acquire(), DI_OK);
  ASSERT_EQ(m_mouse->Acquire(), DI_OK);
  // The button goes down before the focus is lost, so that the end of the test can show that it
  // does not stay stuck.
  PushButton(SDL_BUTTON_LEFT, true);
  PushFocus(false);
  EXPECT_FALSE(DInputIsForeground());
  BYTE keys[256];
  EXPECT_EQ(m_keyboard->GetDeviceState(256, keys), DIERR_INPUTLOST);
  EXPECT_EQ(m_keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
  // The mouse still reports its own loss after the keyboard has reported one: the notice is kept
  // per device and given once to each.
  ReadMouse(DIERR_INPUTLOST);
  ReadMouse(DIERR_NOTACQUIRED);
  // Foreground devices cannot be acquired from the background.
  EXPECT_EQ(m_keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  EXPECT_EQ(m_mouse->Acquire(), DIERR_OTHERAPPHASPRIO);
  PushFocus(true);
  EXPECT_TRUE(DInputIsForeground());
  EXPECT_EQ(m_keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);  // no automatic re-acquire
  EXPECT_EQ(m_mouse->Acquire(), DI_OK);
  EXPECT_EQ(ReadMouse().rgbButtons[0], 0);  // buttons held at the loss are released
}

TEST_F(DeviceTest, BackgroundDevicesSurviveTheLossOfFocus) {
  IDirectInputDevice8A* kb = nullptr;
  ASSERT_EQ(m_di->CreateDevice(GUID_SysKeyboard, &kb, nullptr), DI_OK);
  ASSERT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DI_OK);
  // A null window is accepted for a non-exclusive background device, whereas ParameterChecks
  // expects a foreground one to be refused without a window.
  ASSERT_EQ(kb->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
  ASSERT_EQ(kb->Acquire(), DI_OK);
  DInputSetForeground(false);
  BYTE keys[256];
  EXPECT_EQ(kb->GetDeviceState(256, keys), DI_OK);
  kb->Release();
}

TEST_F(DeviceTest, SecondExclusiveMouseCannotBeAcquired) {
  IDirectInputDevice8A* other = nullptr;
  ASSERT_EQ(m_di->CreateDevice(GUID_SysMouse, &other, nullptr), DI_OK);
  ASSERT_EQ(other->SetDataFormat(&c_dfDIMouse2), DI_OK);
  ASSERT_EQ(other->SetCooperativeLevel(FakeWindow(), DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  ASSERT_EQ(m_mouse->Acquire(), DI_OK);
  // Both mice ask for exclusive use, so the second has to wait. It can be acquired as soon as the
  // first is given up.
  EXPECT_EQ(other->Acquire(), DIERR_OTHERAPPHASPRIO);
  ASSERT_EQ(m_mouse->Unacquire(), DI_OK);
  EXPECT_EQ(other->Acquire(), DI_OK);
  other->Release();  // releasing an acquired device unacquires it
}

TEST_F(DeviceTest, EachMouseDeviceKeepsItsOwnMotion) {
  IDirectInputDevice8A* other = nullptr;
  ASSERT_EQ(m_di->CreateDevice(GUID_SysMouse, &other, nullptr), DI_OK);
  ASSERT_EQ(other->SetDataFormat(&c_dfDIMouse2), DI_OK);
  ASSERT_EQ(other->SetCooperativeLevel(FakeWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  ASSERT_EQ(m_mouse->Acquire(), DI_OK);
  ASSERT_EQ(other->Acquire(), DI_OK);
  PushMotion(5, 0);
  // Reading this mouse clears only its own total. The other one has not been read yet, so it still
  // holds the 5 counts and reports 5+1 = 6.
  EXPECT_EQ(ReadMouse().lX, 5);
  PushMotion(1, 0);
  DIMOUSESTATE2 s;
  ASSERT_EQ(other->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 6);
  other->Release();
}

TEST_F(DeviceTest, ParameterChecks) {
  IDirectInputDevice8A* dev = nullptr;
  ASSERT_EQ(m_di->CreateDevice(GUID_SysKeyboard, &dev, nullptr), DI_OK);
  BYTE keys[256];
  // Without a data format the read fails as not initialized, a different code from the
  // DIERR_NOTACQUIRED of a device that is set up but not acquired.
  EXPECT_EQ(dev->GetDeviceState(256, keys), DIERR_NOTINITIALIZED);
  EXPECT_EQ(dev->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  EXPECT_EQ(dev->SetDataFormat(&c_dfDIMouse2), DIERR_INVALIDPARAM);
  EXPECT_EQ(dev->SetDataFormat(nullptr), DIERR_INVALIDPARAM);
  // Exactly one of the exclusive and non-exclusive flags must be given: having neither and having
  // both are refused alike.
  EXPECT_EQ(dev->SetCooperativeLevel(FakeWindow(), DISCL_FOREGROUND), DIERR_INVALIDPARAM);
  EXPECT_EQ(dev->SetCooperativeLevel(FakeWindow(), DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
            DIERR_INVALIDPARAM);
  EXPECT_EQ(dev->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_HANDLE_INVALID);
  EXPECT_EQ(m_mouse->SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
  dev->Release();

  const DIGUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // The variable still holds the pointer of the released device, so the null check proves that a
  // failed creation clears it.
  EXPECT_EQ(m_di->CreateDevice(unknown, &dev, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(dev, nullptr);
  EXPECT_EQ(m_di->CreateDevice(GUID_SysMouse, nullptr, nullptr), DIERR_INVALIDPARAM);
}

TEST(DirectInputCreate, VersionAndInterfaceChecks) {
  // Starts non-null so that the check after the first call shows the failure writing null.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr), DIERR_OLDDIRECTINPUTVERSION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(DirectInput8Create(nullptr, 0x0900, IID_IDirectInput8A, &out, nullptr), DIERR_BETADIRECTINPUTVERSION);
  EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, GUID_SysMouse, &out, nullptr), DIERR_NOINTERFACE);
  EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, nullptr, nullptr), DIERR_INVALIDPARAM);
  // Makes the next creation fail with a chosen code, to show that it reaches the caller. It is
  // cleared before the creation that has to succeed.
  DInputInjectFailure(DInputOp::Create, DInputDeviceKind::Any, DIERR_OUTOFMEMORY);
  EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr), DIERR_OUTOFMEMORY);
  DInputClearFailures();
  ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr), DI_OK);
  IDirectInput8A* di = static_cast<IDirectInput8A*>(out);
  // Creation hands out one reference, so AddRef returns 2 and two releases bring it to 0. The live
  // count then confirms that the object is gone.
  EXPECT_EQ(di->AddRef(), 2u);
  EXPECT_EQ(di->Release(), 1u);
  EXPECT_EQ(di->Release(), 0u);
  EXPECT_EQ(DInputLiveObjectCount(), 0);
}

TEST(DirectInputCreate, EventWatchSurvivesARestartOfTheEventSubsystem) {
  // The window layer may shut SDL down and start it again between two runs.
  for (int round = 0; round < 2; ++round) {
    // Everything is created afresh in each round. The second round receives its motion only if the
    // layer hooks into SDL's events again after they were shut down.
    void* out = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr), DI_OK);
    IDirectInput8A* di = static_cast<IDirectInput8A*>(out);
    IDirectInputDevice8A* mouse = nullptr;
    ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = 7;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    DIMOUSESTATE2 s;
    ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, 7) << "round " << round;
    mouse->Release();
    di->Release();
    // Once the last object is released the event subsystem must be down, so the layer has to
    // balance its own start of it.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
  }
}

}  // namespace
