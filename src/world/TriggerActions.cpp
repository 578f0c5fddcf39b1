#include "world/TriggerActions.h"

#include "platform/win32/process.h"
#include "world/LevelTrigger.h"

TriggerRealTimeSource TriggerRealTimeNow = [] { return static_cast<uint32_t>(timeGetTime()); };

ScreenFadeState ScreenFade;
std::atomic<int32_t> CameraPathActive{0};
std::atomic<int32_t> CameraPathIndex{0};
std::atomic<uint8_t> CameraPathPaused{0};
std::atomic<int32_t> VolumeCameraActive{0};
std::atomic<int32_t> VolumeCameraEye{0};
std::atomic<int32_t> VolumeCameraTarget{0};
std::atomic<int32_t> CinematicMode{0};
CutsceneSkipState CutsceneSkip;
ScreenQuakeState ScreenQuake;
float FovOverride = 0.0f;
uint8_t FovOverrideOn = 0;
std::atomic<int32_t> HeroControlBlocked{0};
MainHeroCameraPosition MainHeroCameraPos;
std::atomic<int32_t> FrameAbortRequested{0};
char PendingPortalTargetName[256] = {};
int32_t HeroEquipmentNumber = 0;
int32_t LoadedHeroEquipmentNumber = 0;
std::atomic<uint8_t> BenchmarkFinished{0};

float TriggerRealTimeSeconds() { return static_cast<float>(TriggerRealTimeNow() * 0.001); }

void RunTriggerActions() {}
