// The beam table and the light bolts. Beams are bright segments: the level's
// light bolts write one every frame while they are lit, the weapon effects
// write shot beams (AddBeam). Every frame the table ages its beams by the
// frame's length and draws the live ones as camera-facing strips, so a slot
// frees itself once its life has run out.
//
// Light bolts are the scene file's bolt records (world/SceneRecords.h): a
// segment that drifts or swings inside a box and may blink.
//
// The frames update and draw on the main thread; AddBeam comes from the
// weapon effects, which fire in the game step (on the game worker, which the
// frame starts after the update and waits for before the beams are drawn, so
// a shot's beam of one frame's life shows in that frame). Every operation on
// the table takes BeamTableLock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/d3dx/d3dx_math.h"

struct Beam {
  float life = 0;  // free at 0 or less
  D3DXVECTOR3 start{0, 0, 0};
  D3DXVECTOR3 end{0, 0, 0};
  int32_t value = 0;  // the beam's colour (0x00RRGGBB; 0 draws white)
  float param = 0;
  uint8_t switch1 = 0;
  float float1 = 0;
  uint8_t switch2 = 0;
  float float2 = 0;
  uint8_t switch3 = 0;
  float float3 = 0;
  int32_t segments = 0;
  float widths[3] = {0, 0, 0};  // start, middle, end
  int32_t tag = 0;              // set by the shot beams only
};

constexpr int kBeamTableSize = 512;
struct BeamTableRecord {
  Beam slots[kBeamTableSize];
  uint32_t highWater = 0;
};
extern BeamTableRecord BeamTable;
extern std::mutex BeamTableLock;

// A shot beam from `start` towards `end`, shortened to the first surface,
// world object or person it meets (skipPerson: -1 none).
void AddBeam(const D3DXVECTOR3& start, const D3DXVECTOR3& end, int32_t value, float param, float life,
             uint8_t switch1, float float1, uint8_t switch2, float float2, uint8_t switch3, float float3, int32_t tag,
             float width, float fullLength, int32_t skipPerson);
// Once a frame before the world is drawn: ages the beams, moves and blinks
// the bolts and lets the lit ones write their beams.
void UpdateLightBolts();
void EmitBoltBeam(size_t bolt);
// Draws the live beams (world pass, both frames).
void DrawBeams();
// Level start: every beam free, the high-water count 0.
void ClearBeamTable();

// The weapon code's segment tests, bound at start-up; unbound they hit
// nothing. Each answers -1 for no hit, else writes the hit point.
struct BeamHitTests {
  int32_t (*segmentHitsWorld)(const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* hit) = nullptr;
  int32_t (*segmentHitsPersons)(const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* hit,
                                int32_t skipPerson) = nullptr;
};
void SetBeamHitTests(const BeamHitTests& tests);

// The bolt record's fields (offsets into the 460-byte scene record).
namespace bolt {
constexpr size_t kReserved = 0, kEnabled = 1, kFirstPoint = 4, kSecondPoint = 16;
constexpr size_t kSwitch1 = 40, kFloat1 = 44, kSwitch2 = 48, kFloat2 = 52;
constexpr size_t kAlwaysLit = 56, kLitTime = 60, kDarkTime = 64, kLitSpread = 68, kDarkSpread = 72, kLitNow = 76;
constexpr size_t kSwitch3 = 84, kFloat3 = 88, kValue = 96, kParam = 392, kWidths = 396, kSegments = 408;
constexpr size_t kMotion = 412, kLimits = 416, kSpeeds = 428, kOffset = 440, kBlinkTimer = 452, kDirections = 456;
}  // namespace bolt
