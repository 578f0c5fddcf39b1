// What the demo level gives a user to look at beyond its start view: a
// mirror across the far end of the second room and a camera path that flies
// from the start view down into that room, looks into the mirror and flies
// back up. A third trigger starts the path 25 seconds into the level.
// Written by the demo content generator only (the tests keep the plain level).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/SceneWriter.h"

namespace demoviews {

// The mirror: x 50 to 450, floor to 300 high, in the plane z = 500; seen
// from inside the room (its corners 0, 1, 2 give the normal +z).
// The level compiler makes its record from the demo's scene export.
constexpr float kMirrorCorners[4][3] = {{450, 0, 500}, {450, 300, 500}, {50, 300, 500}, {50, 0, 500}};

// One key of a camera path: the eye and the view direction.
struct Key {
  std::array<float, 3> eye, direction;
};

// The start view of a level (the eye above the map's origin, looking down
// at (0, 0, 1)) and the place in the second room that looks into the mirror.
constexpr std::array<float, 3> kStartEye = {0.0f, 1500.0f, 0.0f};
constexpr std::array<float, 3> kMirrorEye = {250.0f, 150.0f, 120.0f};
// Keys of the flight down, of the look into the mirror, of the flight up.
constexpr int kDownKeys = 50, kHoldKeys = 60, kUpKeys = 50;

inline std::array<float, 3> Normalised(std::array<float, 3> v) {
  const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (float& c : v) c /= n;
  return v;
}

// The keys, one per frame at 30 frames per second; neighbours are far less
// than 100 units apart (the player jumps over larger gaps). The directions
// stay in the y-z plane, so the path never rolls the view.
inline std::vector<Key> PathKeys() {
  const std::array<float, 3> down = Normalised({0.0f, kStartEye[1] - 0.0f, 1.0f});
  const std::array<float, 3> startDirection = {0.0f, -down[1], down[2]};
  const std::array<float, 3> ahead = Normalised({0.0f, -0.15f, 1.0f});
  std::vector<Key> keys;
  auto mix = [](const std::array<float, 3>& a, const std::array<float, 3>& b, float f) {
    return std::array<float, 3>{a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
  };
  for (int k = 0; k < kDownKeys; ++k) {
    const float f = float(k) / float(kDownKeys);
    keys.push_back({mix(kStartEye, kMirrorEye, f), Normalised(mix(startDirection, ahead, f))});
  }
  for (int k = 0; k < kHoldKeys; ++k) keys.push_back({kMirrorEye, ahead});
  for (int k = 0; k <= kUpKeys; ++k) {
    const float f = float(k) / float(kUpKeys);
    keys.push_back({mix(kMirrorEye, kStartEye, f), Normalised(mix(ahead, startDirection, f))});
  }
  // The path stops two keys before its end: the last two hold the start view.
  keys.push_back(keys.back());
  return keys;
}

// A ".cam" file: the key count, the positions, the targets, then the
// rotations as the exporter writes them (x, y, z, w, which the engine reads
// as (-x, -z, -y, w)). The rotation turns the y axis onto the direction with
// its y negated (the player's view takes y to the direction that way).
inline std::vector<uint8_t> CameraFile(const std::vector<Key>& keys) {
  std::vector<uint8_t> out;
  auto put = [&out](float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  };
  const uint32_t count = uint32_t(keys.size());
  uint8_t c[4];
  std::memcpy(c, &count, 4);
  out.insert(out.end(), c, c + 4);
  for (const Key& k : keys)
    for (float v : k.eye) put(v);
  for (const Key& k : keys)
    for (int i = 0; i < 3; ++i) put(k.eye[i] + 100.0f * k.direction[i]);
  for (const Key& k : keys) {
    // The shortest turn of (0, 1, 0) onto u: axis y x u, half the angle.
    const std::array<float, 3> u = {k.direction[0], -k.direction[1], k.direction[2]};
    float q[4] = {u[2], 0.0f, -u[0], 1.0f + u[1]};
    const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& v : q) v /= n;
    put(-q[0]);
    put(-q[2]);
    put(-q[1]);
    put(q[3]);
  }
  return out;
}

// Trigger record offsets (as the demo's other triggers use them).
constexpr size_t kTrigAction = 56, kTrigParam1 = 184, kTrigParam2 = 312, kTrigRepeats = 440,
                 kTrigConditions = 576, kTrigConditionsStart = 1055;
// Seconds after the level starts (its first trigger sets game variable 5)
// before the path plays: long enough for a user (and the end-to-end test) to
// look at the start view first.
constexpr int32_t kPathDelay = 25;

// The trigger: when game variable 5 is 1, wait, play camera path 0, wait
// for its end.
inline scenewriter::Record PathTrigger() {
  scenewriter::Record r(scenewriter::kTriggerSize);
  r.U8(kTrigConditionsStart, 1);
  r.U8(kTrigConditions + 0, 1).I32(kTrigConditions + 4, 5).U8(kTrigConditions + 8, 1);
  const int32_t codes[3] = {8, 44, 45}, p1[3] = {0, 0, 0}, p2[3] = {kPathDelay, 1, 0};
  for (int k = 0; k < 3; ++k)
    r.I32(kTrigAction + 4 * k, codes[k]).I32(kTrigParam1 + 4 * k, p1[k]).I32(kTrigParam2 + 4 * k, p2[k]);
  r.I32(kTrigRepeats, 1);
  return r;
}

}  // namespace demoviews
