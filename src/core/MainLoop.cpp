/*
 * Holds the window and shut-down state other code shares, and hands every window message to the
 * system's default procedure.
 */
#include "core/MainLoop.h"

#include "platform/win32/window.h"

HWND MainWindow = nullptr;
std::atomic<uint8_t> AppActive{0};
std::atomic<int32_t> QuitRequested{0};
std::atomic<uint8_t> Closing{0};

int RunMainLoop() { return 0; }

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}
