/*
 * Defines the main loop's shared flags with their starting values: zero, null or off, except
 * MenuState, which begins at 1 and so outside play.
 */
#include "core/LoopState.h"

HWND MainWindow = nullptr;
std::atomic<uint8_t> AppActive{0};
std::atomic<int32_t> QuitRequested{0};
std::atomic<int32_t> QuitExitCode{0};
std::atomic<uint8_t> Closing{0};
std::atomic<int32_t> LastKeyDown{0};
std::atomic<int32_t> FrameCounter{0};
uint8_t MenuEscapeDisabled = 0;
float MenuEscapeDelay = 0.0f;
uint8_t MenuEscapeBlocked = 0;
int64_t FrameTicks = 0;
float LevelStartMinutes = 0.0f;
uint8_t ResumeBlocked = 0;
std::atomic<int32_t> MenuState{1};
uint8_t OverlayPageOpen = 0;
int32_t PageScreen = 0;
