// The main loop's state flags, read and set across the program: the main
// window, activity, quit and closing requests, the frame counter and clock,
// the menu's state and its escape guards.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/winapi/win32_types.h"

// The main window (created by InitApp).
extern HWND MainWindow;
extern std::atomic<uint8_t> AppActive;
extern std::atomic<int32_t> QuitRequested;
// The exit code of the orderly close that a quit request starts (0 unless a
// failure that ends the program set it).
extern std::atomic<int32_t> QuitExitCode;
extern std::atomic<uint8_t> Closing;
extern std::atomic<int32_t> LastKeyDown;
extern std::atomic<int32_t> FrameCounter;
extern uint8_t MenuEscapeDisabled;
extern float MenuEscapeDelay;
extern uint8_t MenuEscapeBlocked;
extern int64_t FrameTicks;
extern float LevelStartMinutes;
extern uint8_t ResumeBlocked;

// 0 in play; other values for the menu pages.
extern std::atomic<int32_t> MenuState;
// The older menu's overlay page and the full-screen page screen.
extern uint8_t OverlayPageOpen;
extern int32_t PageScreen;
