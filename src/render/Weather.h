// The level's weather: the rain object (a box of drops that follows the
// camera, a drifting rain direction, the looping rain sound that follows how
// much open sky the camera sees, lightning and the sun glare state), the
// level wind with its gusts, and the snow box. This unit owns the state and
// the per-frame simulation; the frame's passes that draw it are in
// render/WeatherDraw.h.
//
// Threads: everything here runs on the main thread (level load and frame),
// but SetRain and the rain-zone volumes, which the game step writes as plain
// values the next frame reads.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_math.h"

// 0 none, 1 rain, 2 snow: the level's "RAIN"/"SNOW" keys and SetRain.
inline int32_t& WeatherMode = cv::rain;

constexpr int kMaxRainDrops = 16384;
constexpr int kMaxSnowFlakes = 32768;

struct Splash {
  uint8_t active = 0;
  float age = 0.0f;  // frame ticks
  D3DXVECTOR3 position{0, 0, 0};
};

class RainEffect {
 public:
  std::vector<Splash> splashes;
  int32_t splashTexture = -1;
  int32_t splashAnimFrames = 8;
  float halfSize = 2000.0f;
  float size = 4000.0f;
  D3DXVECTOR3 centre{3.402823466e+38f, 3.402823466e+38f, 3.402823466e+38f};
  int32_t dropCount = 0;
  int32_t activeDrops = 0;
  D3DXVECTOR3 direction{0, -1, 0};
  D3DXVECTOR3 directionStart{0, -1, 0};
  D3DXVECTOR3 directionTarget{0, -1, 0};
  float directionBlend = 1.0f;
  D3DXMATRIX depthViewProj;
  D3DXMATRIX shadowTrans;
  int32_t depthMapSize = 512;
  int32_t wetNormalTexture = -1;
  float wetNormalFrame = 0.0f;
  float wetNormalRate = 1.0f;
  IDirect3DVertexBuffer9* dropBuffer = nullptr;
  IDirect3DTexture9* depthMap = nullptr;
  IDirect3DSurface9* depthSurface = nullptr;
  int32_t wetCubeTexture = -1;  // cube-texture table index
  int32_t thunderSounds[4] = {-1, -1, -1, -1};
  int32_t thunderCount = 4;
  int32_t lightningTextures[3] = {-1, -1, -1};
  int32_t lightningTextureCount = 3;
  int32_t flashLight = -1;
  int32_t currentLightning = 0;
  int32_t currentThunder = -1;
  uint8_t flashOn = 0;
  float flashStart = 0.0f;
  float flashDuration = 0.0f;
  float minFlashInterval = 10.0f;
  uint8_t flashColour[4] = {0xF2, 0xD0, 0x93, 0};  // blue, green, red, 0
  uint32_t savedAmbient = 0;
  // The flash light's own state when it is the level's directional light,
  // put back when a flash ends or the rain stops during one.
  uint8_t savedLightEnabled = 0;
  float savedLightColour[3] = {0, 0, 0};
  float savedLightCurrent[3] = {0, 0, 0};
  float savedLightPosition[3] = {0, 0, 0};
  float savedLightDirection[3] = {0, 0, 0};
  uint8_t flashLightIsLevelLight = 0;
  IDirect3DQuery9* exposureQuery[2] = {nullptr, nullptr};
  int32_t rainVoice = -1;
  int32_t rainVolume = -10000;
  uint8_t queriesPending = 0;
  uint32_t referenceCount[2] = {0, 0};
  uint8_t calibrated = 0;
  uint32_t visibleCount[2] = {0, 0};
  float volumeStart = -10000.0f, volumeTarget = -10000.0f, volumeBlend = 0.0f, volumeRate = 0.05f;
  // The rain zone (a level volume of kind 22), handed over every frame by
  // the level volumes while one is active.
  uint8_t zoneActive = 0;
  float zoneStart = 0.0f;
  float zoneFade = 0.0f;
  uint8_t zoneMode = 0;
  float zoneTop = 0.0f;
  D3DXMATRIX zoneMatrix;
  int32_t zoneVolume = -1;
  D3DXVECTOR3 zoneMin{0, 0, 0}, zoneMax{0, 0, 0};
  // The sun and moon disc (the glare pass).
  float sunSize = 500.0f;
  uint32_t sunPixels = 0;
  IDirect3DQuery9* sunQuery[2] = {nullptr, nullptr};
  uint8_t sunPending = 0;
  float glareStart = 0.0f, glareTarget = 0.0f, glareBlend = 0.0f;
  float haloSize = 4000.0f;
  uint8_t haloPending = 0;
  uint32_t haloPixels = 0;
  IDirect3DQuery9* haloQuery[2] = {nullptr, nullptr};
  float haloStart = 0.0f, haloTarget = 0.0f, haloBlend = 0.0f;
  // Set when the drop box was re-centred: the depth map is rendered again.
  uint8_t depthMapStale = 0;

  // The level volumes hand the active rain zone over with this.
  static void SetRainZone(uint8_t mode, const D3DXMATRIX& matrix, float top, int32_t volume,
                          const D3DXVECTOR3& maxCorner, const D3DXVECTOR3& minCorner);
  // Per level: rain sound, thunder, lightning and splash textures, the
  // exposure calibration and the flash light.
  void InitLighting();
  // Per frame, early in the pass chain.
  void Update();
  // Takes the results of last frame's exposure queries (the rain pass).
  void ReadExposureQueries();
  // The sound level the exposure counts ask for (hundredths of a decibel).
  void ApplyExposureCounts(uint32_t small, uint32_t large);
  // The object is at work: a zone, rain or snow, drops still falling, or wind.
  bool Working() const;
  // Rain or drops falling (the drop, splash and lightning passes).
  bool Raining() const { return WeatherMode == 1 || activeDrops != 0; }
};
extern RainEffect Def_Rain;

// The drops, relative to the camera; the first dropCount are used.
extern float RainDrops[kMaxRainDrops][3];

// The device objects of the weather: the drop buffer, the depth map, the six
// occlusion queries, the wet cube and normal textures, the snow flakes'
// buffer; sizes and the sun's reference pixel counts. Run when the shader
// path's device objects are made and again after the device is re-created.
void InitRainVolume(int count, float halfSize);
void ReleaseRainVolume();

// The share of the sky a pair of query counts sees (visible / reference), or
// `none` when the reference is 0 (no measurement yet, or calibrated
// indoors): never a NaN or an infinity.
float SkyExposure(uint32_t visible, uint32_t reference, float none);
// The rain sound target of the exposure counts (small and large quad).
int32_t RainVolumeTarget(uint32_t smallVisible, uint32_t smallReference, uint32_t largeVisible);

// Hooks of the layers above: rendering the depth map when the drop box moves
// (the frame), and the flash light of the world light list (the world).
struct WeatherHooks {
  void (*renderDepthMap)(RainEffect& rain) = nullptr;
  // The flash light's index: the level's directional light (isLevelLight
  // set), else a new directional light appended switched off at `position`.
  int32_t (*flashLight)(const float position[3], uint8_t* isLevelLight) = nullptr;
};
void SetWeatherHooks(const WeatherHooks& hooks);
const WeatherHooks& GetWeatherHooks();

// --- the level wind ---
struct LevelWind {
  static uint8_t isOn;
  static D3DXVECTOR3 windVector;
  static D3DXVECTOR3 windVectorScaled;
  static D3DXVECTOR3 direction;
  static float strengthStart, strengthTarget, strengthBlend, strengthRate, strengthRange;
  static float angleRange, angle, angleStart, angleTarget, angleBlend, angleRate;
  static uint8_t gustActive;
  static float gustStart, gustDuration, minGustInterval;
  static int32_t windEmitter, snowWindEmitter;
  static int32_t gustSounds[4];
  static int32_t currentSound, soundCount, soundVolume;

  // Level load (shader path only): emitters, constants, the first targets
  // and the four gust sounds.
  static void Init();
  // One frame: direction, strength, gusts, emitters and sound.
  static void Update();
  static void NewDirectionTarget();
  static void NewStrengthTarget();
};

// --- snow ---
struct SnowFlake {
  D3DXVECTOR3 position{0, 0, 0};
  D3DXVECTOR3 sway{0, 0, 0};
  float speed = 4.0f;
  D3DXVECTOR3 swayStart{0, 0, 0}, swayTarget{0, 0, 0};
  float swayBlend = 0.0f;
};
struct SnowBox {
  static float halfSize, size;
  static int32_t flakeCount, activeFlakes;
  static SnowFlake flakes[kMaxSnowFlakes];
  static IDirect3DVertexBuffer9* flakeBuffer;

  static void Init(int count, float halfSize);
  static void Reset();
  static void Update();
  static void Draw();
  static void Release();
};

// The camera's eye (the frame's camera state).
D3DXVECTOR3 WeatherCameraEye();
// The frame length in ticks of 1/30 s.
float WeatherFrameTicks();
