// The main loop, the frame pacer and the main window's procedure.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32/win32_types.h"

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

// Runs until WM_QUIT; returns the exit code.
int RunMainLoop();
// One pass of the main loop; returns false when WM_QUIT ended the loop, with
// its exit code in *exitCode.
bool MainLoopPass(int* exitCode);
// Busy-waits on the performance counter until at least 0.01 s have passed
// since lastTicks (no wait for a zero or negative elapsed time); returns the
// counter value after the wait.
int64_t PaceFrame(int64_t lastTicks);
// The window procedure registered for the main window.
LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Releases the dynamic-light buffers, the sounds, DirectSound and the device.
void ReleaseDevice();
// Stops the worker, level-load and sound threads before shutdown frees what they use.
void StopBackgroundThreads();
