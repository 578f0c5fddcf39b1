// World lights: the persistent lights of a level (from the level map file,
// from level-object lamps and from scripts), their per-frame effects
// (flicker, ping-pong, pulse, random switching, fades), the glow of the map
// materials, and the light queries of the game logic (LightColorAt,
// LightLevelAt, FindDominantLight).
//
// A WorldLight is stored as a 548-byte row in the level map file and in the
// saved game's table dump. Rows are read and written field by field at the
// row's offsets; bytes the engine does not name are kept in Carried and
// written back unchanged. The in-memory record holds a real pointer for the
// occlusion query, which is never read from a row (a row always stores 0).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// LightTableMutex, which guards these rows too.
#include "effects/DynamicLights.h"

struct IDirect3DQuery9;
struct LevelMap;

constexpr uint32_t kWorldLightRowSize = 548;

// World-light effect kinds (-1 none).
enum WorldLightEffect : int8_t {
  kLightEffectNone = -1,
  kLightEffectFlicker = 0,
  kLightEffectPingPong = 1,
  kLightEffectRandom = 2,
  kLightEffectPulse = 3,
  kLightEffectFull4 = 4,
  kLightEffectRandomOff = 5,
  kLightEffectRandomOn = 6,
  kLightEffectFull7 = 7,
  kLightEffectOff = 8,
  kLightEffectFadeIn = 9,
  kLightEffectFadeOut = 10,
  kLightEffectLevel = 11,
};

struct WorldLight {
  uint8_t Enabled = 0;          // 0
  uint8_t ShadowMode = 0;       // 1: 0 none, 1 shadow map, 2 the sun (ray-tested)
  uint8_t LightKind = 0;        // 2: 0 point, 1 directional, 2 spot
  float BaseColour[3] = {0, 0, 0};  // 4
  float Multiplier = 0;         // 16: negative switches the light off at load
  uint8_t UsesAttenuation = 0;  // 20
  float AttenStart = 0;         // 24
  float AttenEnd = 0;           // 28
  float CosInner = 0;           // 32
  float CosOuter = 0;           // 36
  float Position[3] = {0, 0, 0};   // 40
  float Direction[3] = {0, 0, 0};  // 52
  int8_t EffectKind = -1;       // 68
  float EffectPhase = 0;        // 72
  float EffectSpeed = 0;        // 76
  uint32_t Intensity = 0;       // 80: L x 0x010101, 0xFFFFFFFF while steady
  uint8_t StateA = 0;           // 84
  uint8_t StateB = 0;           // 85
  int32_t LinkedVoice = -1;     // 220
  uint8_t LinkVoice = 0;        // 232
  uint8_t LinkInverted = 0;     // 233
  float SunPlane[4] = {0, 0, 0, 0};  // 236
  uint8_t Specular = 0;         // 252
  float RangeSq = 0;            // 256
  float CurrentColour[3] = {0, 0, 0};  // 260
  float InitialPhase = 0;       // 272
  uint8_t Removed = 0;          // 276
  float InitialAttenEnd = 0;    // 280
  float AttenEndCopy = 0;       // 292
  float RotationAngles[3] = {0, 0, 0};  // 296
  float RotationSpeeds[3] = {0, 0, 0};  // 308: degrees in a map file, radians here
  float RotationExtra[3] = {0, 0, 0};   // 320: degrees in a map file, radians here
  uint8_t ObjectLightByte = 0;  // 396
  uint8_t ShadeQuality = 0;     // 397
  uint8_t EffectLevel = 255;    // 424
  uint8_t HasLightModel = 0;    // 455
  int32_t LightModel = -1;      // 456
  float LightModelScale[3] = {0, 0, 0};  // 460
  int32_t OwnerObject = -1;     // 496
  uint8_t VisibleThisFrame = 0;  // 500
  float ViewDistance = 0;       // 504
  uint8_t FaceVisible[6] = {0, 0, 0, 0, 0, 0};  // 508
  float EffectTimer = 0;        // 516
  float EffectBlend = 0;        // 520
  float EffectBlendRate = 0;    // 524
  float EffectFrom = 0;         // 528
  float EffectTo = 0;           // 532
  IDirect3DQuery9* OcclusionQuery = nullptr;  // 536: never taken from a row
  uint8_t QueryIssued = 0;      // 541
  uint32_t QueryResult = 0;     // 544
  // The whole row as read; the bytes of the named fields are overwritten
  // when the row is written.
  uint8_t Carried[kWorldLightRowSize] = {};
};

// A zero-filled row (every field and carried byte 0, `LinkedVoice` 0,
// `EffectKind` 0, `LightModel` 0, `OwnerObject` 0), as a row of zero bytes
// decodes.
WorldLight ZeroWorldLight();
// Decodes a stored row of `size` bytes (a shorter row reads as if
// zero-filled to 548 bytes; bytes past 548 are ignored). The occlusion query
// and its issued flag always come out null and 0.
void ReadWorldLightRow(const uint8_t* row, uint32_t size, WorldLight& out);
// Encodes the light into a 548-byte row; the query pointer is stored as 0.
void WriteWorldLightRow(const WorldLight& light, uint8_t row[kWorldLightRowSize]);

using WorldLightRows = std::vector<std::unique_ptr<WorldLight>>;
// The main level map's light list; an index into it is a light's identity
// for the whole level.
WorldLightRows& WorldLightList();
// Light `index` of the main list, null when out of range.
WorldLight* GetWorldLight(int32_t index);

// The effect step of one world light for `ticks` frame ticks (the 1/30 s
// unit); does nothing for removed lights.
void StepWorldLightEffect(WorldLight& light, float ticks);
// The glow step of the map's materials that glow.
void StepMaterialGlow(LevelMap& map, float ticks);
// Once per frame before the world is drawn: material glow, then the world
// lights' effects, with the frame's ticks.
void UpdateLightEffects(LevelMap& map);
void UpdateLightEffects(LevelMap& map, float ticks);

// Colour 0x00RRGGBB of the light falling on a point (plus the ambient colour,
// whose top byte fills the result's top byte).
uint32_t LightColorAt(const float point[3], float extraRange, uint8_t rayMode, bool testOcclusion,
                      bool skipSunDimming);
// Brightness 0..1 at a point for the AI's light perception.
float LightLevelAt(const float point[3], float extraRange);
// Sets the effect kind of every light not removed whose position lies inside
// the level volume.
void SetLightsEffectInVolume(int32_t volume, int8_t kind);
// Effect kind of light `index` := kind (a byte: 255 is -1, no effect);
// out-of-range indices are ignored.
void SetWorldLightEffect(int32_t index, int32_t kind);
// Effect kind byte of light `index` (255 for no effect), -1 when out of range.
int32_t GetWorldLightEffect(int32_t index);
// `EffectLevel` of light `index` += amount, held within 0..255.
void AddWorldLightEffectLevel(int32_t index, int32_t amount);
// The current level byte of light `index` (the low byte of `Intensity`),
// `fallback` when out of range.
int32_t WorldLightIntensityByte(int32_t index, int32_t fallback);
// Number of lights in the main list.
int32_t GetWorldLightCount();

// One pick of the lights of a static mesh (up to four, the earlier picks in
// `exclude`): the sun when it faces the normals, else the nearest ranged
// light holding the first point; writes its position, index and factor.
bool FindDominantLight(const LevelMap& map, const float (*points)[3], float outPosition[3], int32_t* outIndex,
                       const int32_t* exclude, int excludeCount, const float (*normals)[3], float* outFactor,
                       int pointCount);

// The packed ambient colour (0xAARRGGBB) the light queries add.
uint32_t LightQueryAmbient();

// Whether the segment from `from` to `to` is blocked for a light's
// occlusion test: the physics terrain when the physics raycasts are on,
// else the level's swept-box test.
bool LightSegmentBlocked(const float from[3], const float to[3], uint8_t rayMode);
