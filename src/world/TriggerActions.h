// Trigger actions: the action runner of the level triggers and the camera and
// screen modes the actions switch (read by the frames and the main loop).
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kTriggerActionFirst = 1;
constexpr int kTriggerActionLast = 138;

// Runs the action lists of the running triggers (main thread, called at the
// end of UpdateTriggers).
void RunTriggerActions();

// Real time in milliseconds that trigger pauses are measured against
// (timeGetTime, milliseconds since program start). Tests may replace it.
using TriggerRealTimeSource = uint32_t (*)();
extern TriggerRealTimeSource TriggerRealTimeNow;
// Real time in seconds as stored in a trigger's pauseStart.
float TriggerRealTimeSeconds();

// The screen fade the frame draws and steps.
struct ScreenFadeState {
  uint8_t mode = 0;        // 0 none, 1 additive, 2 multiply, 3 double-multiply
  uint8_t direction = 0;   // 0 towards 0xFFFFFFFF, 1 towards 0
  uint32_t colour = 0;     // four channels stepped together
  uint32_t step = 0;       // per-channel step each frame
  uint8_t flash = 0;       // flash layer
  uint32_t flashColour = 0;
};
extern ScreenFadeState ScreenFade;

// Camera modes.
extern std::atomic<int32_t> CameraPathActive;
extern std::atomic<int32_t> CameraPathIndex;
// A camera path plays: one is active and path CameraPathIndex has keys (the
// frame plays only such a path; an active path without keys never plays).
bool CameraPathPlaying();
extern std::atomic<uint8_t> CameraPathPaused;
extern std::atomic<int32_t> VolumeCameraActive;
extern std::atomic<int32_t> VolumeCameraEye;     // level volume whose position is the eye
extern std::atomic<int32_t> VolumeCameraTarget;  // level volume whose position is the look-at point
extern std::atomic<int32_t> CinematicMode;

// Cut-scene skipping armed by action 102; the skip key stops every trigger and
// starts targetTrigger at targetSlot while a camera mode is active.
struct CutsceneSkipState {
  uint8_t armed = 0;
  int32_t ownerTrigger = -1;
  int32_t targetTrigger = -1;
  int32_t targetSlot = 0;
};
extern CutsceneSkipState CutsceneSkip;

struct ScreenQuakeState {
  uint8_t on = 0;
  float start = 0.0f;     // SceneClock at the start
  float duration = 0.0f;  // seconds
  int32_t power = 0;
};
extern ScreenQuakeState ScreenQuake;

// Field of view override in degrees (0 = none) with its on flag.
extern float FovOverride;
extern uint8_t FovOverrideOn;
extern std::atomic<int32_t> HeroControlBlocked;

// The main hero's camera position (moved by riding level objects on the worker).
struct MainHeroCameraPosition {
  std::atomic<float> x{0.0f}, y{0.0f}, z{0.0f};
};
extern MainHeroCameraPosition MainHeroCameraPos;

// Set by the zone-portal action when the level changes: the frame skips its
// interface and present.
extern std::atomic<int32_t> FrameAbortRequested;
// The target-portal name that the zone-portal action left for the next level
// start (empty for none).
extern char PendingPortalTargetName[256];

// The hero's equipment number (kept in saved games) and the second one that
// only the loading of a saved game sets.
extern int32_t HeroEquipmentNumber;
extern int32_t LoadedHeroEquipmentNumber;
// Set by the benchmark end action.
extern std::atomic<uint8_t> BenchmarkFinished;
