// The main loop, the frame pacer and the main window's procedure.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32/win32_types.h"

// The main window (created by InitApp).
extern HWND MainWindow;
extern std::atomic<uint8_t> AppActive;
extern std::atomic<int32_t> QuitRequested;
extern std::atomic<uint8_t> Closing;

// Runs until WM_QUIT; returns the exit code.
int RunMainLoop();
// The window procedure registered for the main window.
LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
