// One ".anim" clip: a track per bone name with sparse rotation and position
// keys, and per whole frame the keys that start the segment holding it, so
// that sampling a track costs the same at any frame.
//
// Clip files are read from disk (not from the resource package), little
// endian: a 12-byte header (track count, frame count, 4 unused bytes), then
// per track a 44-byte record (name in bytes 0..23, rotation key count at 24,
// position key count at 28), its position keys (frame, x, y, z) and its
// rotation keys (frame, x, y, z, w). A file whose key lists could make the
// sampling read past them is refused with a log row naming the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/winapi/d3dx_math.h"

// Longest clip the reader takes (frames); beyond it the per-frame tables of
// a corrupt header would be huge.
constexpr int kMaxClipFrames = 1 << 16;

struct AnimationPositionKey {
  int32_t frame;
  D3DXVECTOR3 value;
};
struct AnimationRotationKey {
  int32_t frame;
  D3DXQUATERNION value;
};

struct AnimationTrack {
  std::string name;
  std::vector<AnimationRotationKey> rotations;
  std::vector<AnimationPositionKey> positions;
  // Per whole frame 0..frame count - 1: the rotation and the position key
  // that start its segment (empty for a track without a name).
  std::vector<int32_t> rotationLookup;
  std::vector<int32_t> positionLookup;
};

class AnimationClip {
 public:
  // True when loaded; false (with a log row for a refused file) when the
  // file does not open, its frame count is 0 or its contents are refused.
  bool LoadFromFile(const char* path);
  // The same over bytes in memory; name identifies the clip in log rows.
  bool LoadFromBytes(const uint8_t* data, size_t size, const std::string& name);

  // Track index of the name (exact), or -1.
  int FindTrack(const std::string& name) const;
  // Position and rotation of a track at a fractional frame; position 0 and
  // the identity for an invalid track.
  void SampleTrack(int track, float frame, D3DXVECTOR3* position, D3DXQUATERNION* rotation) const;
  // The sample as an affine matrix (identity for an invalid track).
  void TrackMatrix(int track, float frame, D3DXMATRIX* out) const;

  int TrackCount() const { return m_trackCount; }
  int FrameCount() const { return m_frameCount; }
  const AnimationTrack& Track(int i) const { return m_tracks[size_t(i)]; }

 private:
  void Clear();

  int m_trackCount = 0;
  int m_frameCount = 0;
  std::vector<AnimationTrack> m_tracks;
  std::map<std::string, int> m_names;
};
