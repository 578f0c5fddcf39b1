#include "core/Pending.h"

float ScreenWidth = 1024, ScreenHeight = 768;
uint8_t UseFrameCounter = 0;
uint8_t NewRendererSwitch = 1;
int32_t GraphicsQuality = 2;
int32_t MusicVolume = 80;
std::atomic<int32_t> BenchmarkState{0};
void SaveConfig(int) {}
void CheckCommandLineParams() {}
uint8_t CommandLineLoadLevel = 0;
std::atomic<uint8_t> ConsoleOpen{0};
void ConsoleHistoryStep(int) {}
void ConsoleCharInput(char) {}
std::atomic<int32_t> cv_multicore{0}, cv_slowmo{0}, cv_noclip{0}, cv_disable_sun{0}, cv_shadows{0}, cv_laser_edit{0};
std::atomic<float> cv_slowmomult{1.0f};
int InitApp(HINSTANCE, int) { return 0; }
void ReleaseRenderDevice() {}
