// The fire table: the level's flame sources (torches and fire places that
// the level map and the scene file declare, the fires of burning level
// objects) with their haze sprites in the distortion image. A record whose
// strength is 0 is free; fires are never removed one by one, the level load
// clears the table. The record keeps the level map's 568-byte layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/winapi/d3dx_math.h"

constexpr int kFireTableSize = 1024;
constexpr size_t kFireRecordBytes = 568;

struct FireTrailPoint {
  float point[3];
  float weight;
};

struct Fire {
  float position[3];
  uint8_t strength;  // 0 free; above 100 the trail is used; 200 or more adds the flame sound
  uint8_t pad13[3];
  FireTrailPoint trail[32];
  float size;
  uint8_t hazeShown;
  uint8_t pad533[3];
  uint32_t colour;  // ARGB of the flame's light
  uint8_t frameMark;
  uint8_t pad541[15];
  int32_t soundVoice;  // -1 or unset when none
  uint8_t isOn;
  uint8_t pad561[3];
  float baseSize;
};
static_assert(offsetof(Fire, strength) == 12, "Fire strength");
static_assert(offsetof(Fire, trail) == 16, "Fire trail");
static_assert(offsetof(Fire, size) == 528, "Fire size");
static_assert(offsetof(Fire, hazeShown) == 532, "Fire hazeShown");
static_assert(offsetof(Fire, colour) == 536, "Fire colour");
static_assert(offsetof(Fire, frameMark) == 540, "Fire frameMark");
static_assert(offsetof(Fire, soundVoice) == 556, "Fire soundVoice");
static_assert(offsetof(Fire, isOn) == 560, "Fire isOn");
static_assert(offsetof(Fire, baseSize) == 564, "Fire baseSize");
static_assert(sizeof(Fire) == kFireRecordBytes, "Fire record");

extern Fire FireTable[kFireTableSize];
// The fire that a carried item moves, -1 for none.
extern int32_t CarriedFireIndex;

// Adds a fire in the first free record; its index when below 512, else -1
// (a fire at 512 or above is added all the same). The trail starts at the
// position for a strength above 100; 200 or more registers the looping
// flame sound at the fire.
int AddFire(const D3DXVECTOR3& position, float size, uint32_t colour, uint32_t strength);
// Every record free (level load).
void ClearFireTable();
// The haze sprites of the fires (or only the carried one) into the
// distortion image: eight camera-facing quads along each fire's trail.
void DrawFires(bool onlyCarried);
// The haze quads' corners of one fire (32 vertices), for the drawing and the tests.
void FireHazeCorners(const Fire& f, const D3DXMATRIX& billboard, D3DXVECTOR3 out[32]);
