// Trails: short-lived ribbons swept by a moving line (a weapon swing, a
// thrown object). Each report of the line's two end points adds a segment
// to its owner's trail; a trail's segments are drawn as one triangle strip
// that fades out within 0.2 s, and a trail is freed once all of its
// segments have expired.
//
// Owners feed their trails from the game step (the game worker) while the
// frame draws them on the main thread: every operation takes TrailLock.
// A trail holds at most kMaxTrailSegments segments (the shared strip's
// room): a full trail first drops its expired leading segments, and else its
// oldest one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

constexpr float kTrailSegmentLife = 0.2f;
constexpr size_t kMaxTrailSegments = 2048;

struct TrailSegment {
  uint8_t active = 0;
  float birth = 0;  // SceneClock
  float lifetime = 0;
  D3DXVECTOR3 start{0, 0, 0};
  D3DXVECTOR3 end{0, 0, 0};
};

struct TrailList {
  std::vector<TrailSegment> segments;  // in the order they were added
  uint8_t active = 0;
  const void* owner = nullptr;  // compared only

  void AddSegment(const D3DXVECTOR3& first, const D3DXVECTOR3& second);
  // Frees every segment and makes the list inactive.
  void Clear();
};

extern std::vector<std::unique_ptr<TrailList>> TrailLists;
extern std::mutex TrailLock;

void AddTrailSegment(const void* owner, const D3DXVECTOR3& first, const D3DXVECTOR3& second);
// Draws every active list; useEffect: the distortion pass's "Trail"
// technique, else fixed-function states.
void DrawTrails(bool useEffect);
// Level start: every list cleared and inactive (kept for reuse).
void ClearTrails();

// The two trail textures ("textures/eff/trail_norm.bmp" for the effect,
// "textures/eff/trail.dds" for the fixed-function draw), -1 when missing.
extern int32_t TrailEffectTexture;
extern int32_t TrailFixedTexture;
void LoadTrailTextures();

// The strip's vertex colours of a list at `now` (one per segment, alpha in
// the top byte), as the draw writes them; the list is freed when all have
// expired. Open for the tests.
std::vector<uint32_t> TrailColours(TrailList& list, float now, bool useEffect);
