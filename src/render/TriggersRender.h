// Render-side records that trigger actions switch: particle emitter
// instances, the animated level records, zone portals, the level lights'
// effect kinds, the camera paths' playing state and the benchmark record.
// Minimal homes until the renderer and visual effects own them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EmitterInstance {
  uint8_t on = 0;
  uint8_t offRequest = 0;
  uint8_t startFlag = 0;
  float onOffTimer = 0.0f;
  float wobblePhase[3] = {0, 0, 0};
  float wobbleStart[3] = {0, 0, 0};
  int32_t particleCount = 0;
  int32_t attachedVoice = -1;  // voice index, -1 none
  uint8_t soundFlag = 0;
  uint8_t pauseByte = 0;
};
// Emitter instances by index (null slots are empty).
extern std::vector<EmitterInstance> EmitterInstances;

// The rotating and swinging records of the scene.
struct AnimatedLevelRecord {
  uint8_t enabled = 0;
};
extern std::vector<AnimatedLevelRecord> AnimatedLevelRecords;

// A zone portal of the scene.
struct ZonePortal {
  uint8_t open = 0;
  std::string levelFile;        // level file name
  std::string targetPortalName; // the portal to arrive at in that level
  int32_t visitVariable = 0;    // game variable counting visits, 0 none
  uint8_t targetFlag = 0;       // can be arrived at
  std::string ownName;
};
extern std::vector<ZonePortal> ZonePortals;
// MoveCameraToPortal is declared with the level start's render services.

// Effect kind of each light of the main map's light list (7 on, 8 off, other
// values animate).
void SetLevelLightEffect(int32_t light, uint8_t kind);
int32_t GetLevelLightEffect(int32_t light);  // -1 for no such light
int32_t GetLevelLightCount();
// Every enabled light inside level volume `volume` gets effect kind `kind`.
void SetLightsInVolumeEffect(int32_t volume, uint8_t kind);

// The number of camera paths that the trigger actions address (the playing
// flag is CameraPathActive, the time the path's playbackTime).
constexpr int kTriggerCameraPathCount = 16;

// The benchmark record and results.
struct BenchmarkSample {
  float fps = 0.0f;
  float time = 0.0f;
  int32_t polygons = 0;
};
extern std::vector<BenchmarkSample> BenchmarkSamples;
extern float AverageFps, MinFps, MaxFps;
extern float BenchmarkResultAverage, BenchmarkResultMin, BenchmarkResultMax;
// Set when the program runs in benchmark mode.
extern uint8_t BenchmarkMode;
