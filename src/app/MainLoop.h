// The main loop, the frame pacer and the main window's procedure.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/winapi/win32_types.h"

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
