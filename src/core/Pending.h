// Declarations of services that other units provide; kept here only until
// those units land, then this file goes away.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32/win32_types.h"

// Settings (config.cfg).
extern float ScreenWidth, ScreenHeight;
extern uint8_t UseFrameCounter;
extern uint8_t NewRendererSwitch;
extern int32_t GraphicsQuality;
extern int32_t MusicVolume;
extern std::atomic<int32_t> BenchmarkState;
void SaveConfig(int confirmed);

// Console and command line.
void CheckCommandLineParams();
extern uint8_t CommandLineLoadLevel;
extern std::atomic<uint8_t> ConsoleOpen;
void ConsoleHistoryStep(int delta);
void ConsoleCharInput(char ch);
extern std::atomic<int32_t> cv_multicore, cv_slowmo, cv_noclip, cv_disable_sun, cv_shadows, cv_laser_edit;
extern std::atomic<float> cv_slowmomult;

// Application set-up and device.
int InitApp(HINSTANCE instance, int showCommand);
void ReleaseRenderDevice();
