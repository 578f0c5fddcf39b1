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

// What the actions call above the level world (the scripts, the entities,
// the physics' volumes and items, the interface, the menu and the weapons),
// registered at start-up, by action code; an unset entry is skipped.
struct TriggerActionHooks {
  // The runner's dialog wait: whether a dialog line plays.
  bool (*dialogPlaying)() = nullptr;
  // 5: shows or hides a level object with its body.
  int32_t (*setNakDraw)(int32_t object, bool draw) = nullptr;
  // 35: the entities hear that a person was killed.
  void (*personDied)(int32_t person) = nullptr;
  // 44: the hero's active usable item mode ends.
  void (*cancelActiveItemMode)() = nullptr;
  // 47: a level volume's properties switched on or off.
  void (*enableVolume)(int32_t volume) = nullptr;
  void (*disableVolume)(int32_t volume) = nullptr;
  // 57, 58: the page menu state; 57, 58, 60, 64: the page screen closed.
  void (*setPageMenuState)(int32_t state) = nullptr;
  void (*closePageScreen)() = nullptr;
  // 59, 134: dialog line `line` of `speaker` starts, played at the camera
  // while `speakerOverride` is not -1, owned by trigger `owner`.
  void (*startDialogLine)(int32_t line, int32_t speaker, int32_t speakerOverride, int32_t owner) = nullptr;
  // 67: when trigger `owner` started the current line, the music fades in
  // and the line ends with its voice.
  void (*endDialogLine)(int32_t owner) = nullptr;
  // 63: a world item's physical body made again or released.
  void (*createToolItemBody)(int32_t row, const float scale[3]) = nullptr;
  void (*releaseToolItemBody)(int32_t row) = nullptr;
  // 65: a line of the level's help texts on the message line.
  void (*showLevelHelpText)(int32_t line) = nullptr;
  // 74, 75: the weapon emitters of a person's hand slot stop.
  void (*stopPersonWeaponEmitters)(int32_t person, int32_t handSlot) = nullptr;
  // 77: the menu is reset, and later built again with its main page shown.
  void (*resetMenu)() = nullptr;
  void (*showMainMenu)() = nullptr;
  // 99: both energies of the hero's usable item modes back to full.
  void (*refillHeroItemModes)() = nullptr;
  // 118: a script object of the script factory is activated.
  void (*activateScriptObject)(const char* name, int32_t flag) = nullptr;
};
void SetTriggerActionHooks(const TriggerActionHooks& hooks);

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
