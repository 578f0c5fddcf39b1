// Writes ".anim" animation clips from tables: per track a bone name with
// position keys (frame, x, y, z) and rotation keys (frame, x, y, z, w).
// Counts can be overridden so that tests write malformed clips as well.
// Header-only, without engine dependencies: the demo content generator and
// the tests share it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace animwriter {

struct PositionKey {
  int32_t frame;
  float x, y, z;
};
struct RotationKey {
  int32_t frame;
  float x, y, z, w;
};

struct Track {
  std::string name;
  std::vector<PositionKey> positions;
  std::vector<RotationKey> rotations;
  // Counts written in the record instead of the real ones (-1: the real;
  // values from 2^31 on are written as negative 32-bit counts).
  int64_t positionCountOverride = -1;
  int64_t rotationCountOverride = -1;
};

struct Clip {
  int32_t frames = 0;
  std::vector<Track> tracks;
  int64_t trackCountOverride = -1;
};

inline void PutI32(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}
inline void PutF32(std::vector<uint8_t>& out, float v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

inline std::vector<uint8_t> Write(const Clip& clip) {
  std::vector<uint8_t> out;
  PutI32(out, int32_t(clip.trackCountOverride >= 0 ? uint32_t(clip.trackCountOverride) : uint32_t(clip.tracks.size())));
  PutI32(out, clip.frames);
  PutI32(out, 0);
  for (const Track& t : clip.tracks) {
    uint8_t record[44] = {};
    std::memcpy(record, t.name.data(), t.name.size() < 24 ? t.name.size() : 24);
    const int32_t r = int32_t(t.rotationCountOverride >= 0 ? uint32_t(t.rotationCountOverride) : uint32_t(t.rotations.size()));
    const int32_t p = int32_t(t.positionCountOverride >= 0 ? uint32_t(t.positionCountOverride) : uint32_t(t.positions.size()));
    std::memcpy(record + 24, &r, 4);
    std::memcpy(record + 28, &p, 4);
    out.insert(out.end(), record, record + 44);
    for (const PositionKey& k : t.positions) {
      PutI32(out, k.frame);
      PutF32(out, k.x);
      PutF32(out, k.y);
      PutF32(out, k.z);
    }
    for (const RotationKey& k : t.rotations) {
      PutI32(out, k.frame);
      PutF32(out, k.x);
      PutF32(out, k.y);
      PutF32(out, k.z);
      PutF32(out, k.w);
    }
  }
  return out;
}

// A rotation about an axis through a pivot, as a bone's local rotation and
// position: the rotation R and the translation p - p x R (row vectors), so
// that a point at the pivot stays where it is.
struct PivotTurn {
  float q[4];
  float t[3];
};
inline PivotTurn TurnAbout(const float pivot[3], const float axis[3], float radians) {
  const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  const float s = std::sin(radians * 0.5f) / (len > 0 ? len : 1.0f);
  const float x = axis[0] * s, y = axis[1] * s, z = axis[2] * s, w = std::cos(radians * 0.5f);
  // The rotation matrix of the quaternion for row vectors.
  const float m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                         {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                         {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
  PivotTurn out{{x, y, z, w}, {0, 0, 0}};
  for (int c = 0; c < 3; ++c)
    out.t[c] = pivot[c] - (pivot[0] * m[0][c] + pivot[1] * m[1][c] + pivot[2] * m[2][c]);
  return out;
}

// A track turning about the pivot by the given angle at each keyed frame.
inline Track PivotTrack(const std::string& name, const float pivot[3], const float axis[3],
                        const std::vector<std::pair<int32_t, float>>& angles) {
  Track t;
  t.name = name;
  for (const auto& a : angles) {
    const PivotTurn turn = TurnAbout(pivot, axis, a.second);
    t.positions.push_back({a.first, turn.t[0], turn.t[1], turn.t[2]});
    t.rotations.push_back({a.first, turn.q[0], turn.q[1], turn.q[2], turn.q[3]});
  }
  return t;
}

// A track that only moves (no turn) along the given points.
inline Track MoveTrack(const std::string& name, const std::vector<PositionKey>& points) {
  Track t;
  t.name = name;
  t.positions = points;
  for (const PositionKey& p : points) t.rotations.push_back({p.frame, 0, 0, 0, 1});
  return t;
}

}  // namespace animwriter
