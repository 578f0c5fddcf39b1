// Writes ".rgd" ragdoll files and the bone physics records of model files
// from tables: per jointed bone its six motions, limits, joint axis angles,
// anchor, material, bone factor and the initial matrix of its body. The
// record count can be overridden and the image cut so that tests write
// malformed files as well. Header-only, without engine dependencies: the
// demo content generator and the tests share it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace ragdollwriter {

constexpr size_t kRecordSize = 204;
constexpr size_t kBonePhysicsSize = 188;

enum Motion : int32_t { kLocked = 0, kLimited = 1, kFree = 2 };

struct Limit {
  float value = 0, restitution = 0, spring = 0, damping = 0;
};

struct Joint {
  int32_t bone = 0;
  int32_t motions[6] = {kLocked, kLocked, kLocked, kLimited, kLimited, kLimited};  // x y z twist swing1 swing2
  Limit linear, twistHigh, twistLow, swing1, swing2;
  float axisDegrees[3] = {0, 0, 0};  // x pitch, y yaw, z roll
  float anchor[3] = {0, 0, 0};       // world, metres
  uint8_t material = 0;
  float boneFactor = 1.0f;
  // Initial world matrix of the bone's body (rows, fourth row in centimetres).
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct File {
  std::vector<Joint> joints;
  int64_t countOverride = -1;  // a count to write in place of the real one
};

inline void Put(std::vector<uint8_t>& r, size_t off, const void* v, size_t n) { std::memcpy(&r[off], v, n); }
inline void PutF(std::vector<uint8_t>& r, size_t off, float v) { Put(r, off, &v, 4); }
inline void PutI(std::vector<uint8_t>& r, size_t off, int32_t v) { Put(r, off, &v, 4); }
inline void PutLimit(std::vector<uint8_t>& r, size_t off, const Limit& l) {
  PutF(r, off, l.value);
  PutF(r, off + 4, l.restitution);
  PutF(r, off + 8, l.spring);
  PutF(r, off + 12, l.damping);
}

inline std::vector<uint8_t> Write(const File& f) {
  std::vector<uint8_t> out(4 + f.joints.size() * kRecordSize, 0);
  PutI(out, 0, f.countOverride >= 0 ? int32_t(uint32_t(f.countOverride)) : int32_t(f.joints.size()));
  for (size_t i = 0; i < f.joints.size(); ++i) {
    const Joint& j = f.joints[i];
    const size_t r = 4 + i * kRecordSize;
    PutI(out, r, j.bone);
    for (int k = 0; k < 6; ++k) PutI(out, r + 4 + 4 * size_t(k), j.motions[k]);
    PutLimit(out, r + 28, j.linear);
    PutLimit(out, r + 44, j.twistHigh);
    PutLimit(out, r + 60, j.twistLow);
    PutLimit(out, r + 76, j.swing1);
    PutLimit(out, r + 92, j.swing2);
    for (int k = 0; k < 3; ++k) PutF(out, r + 108 + 4 * size_t(k), j.axisDegrees[k]);
    for (int k = 0; k < 3; ++k) PutF(out, r + 120 + 4 * size_t(k), j.anchor[k]);
    out[r + 132] = j.material;
    PutF(out, r + 136, j.boneFactor);
    for (int k = 0; k < 16; ++k) PutF(out, r + 140 + 4 * size_t(k), j.matrix[k]);
  }
  return out;
}

enum Collider : uint8_t { kBox = 0, kCylinder = 1, kCapsule = 2, kSphere = 3 };

// The physics record of one bone of a model file.
struct BonePhysics {
  bool body = false;
  uint8_t collider = kBox;
  float position[3] = {0, 0, 0};  // shape position relative to the body (cm)
  float angles[3] = {0, 0, 0};    // pitch, yaw, roll (radians)
  float half[3] = {0, 0, 0};      // box half extents (cm)
  float radius = 0, height = 0;   // cm
  float mass = 1.0f;
  int32_t parent = -1;
  bool jointed = false;
};

inline std::vector<uint8_t> WriteBonePhysics(const BonePhysics& b) {
  std::vector<uint8_t> r(kBonePhysicsSize, 0);
  r[0] = b.body ? 1 : 0;
  r[1] = b.collider;
  for (int k = 0; k < 3; ++k) {
    PutF(r, 4 + 4 * size_t(k), b.position[k]);
    PutF(r, 16 + 4 * size_t(k), b.angles[k]);
    PutF(r, 28 + 4 * size_t(k), b.half[k]);
  }
  PutF(r, 40, b.radius);
  PutF(r, 44, b.height);
  PutF(r, 48, b.mass);
  PutI(r, 104, b.parent);
  r[108] = b.jointed ? 1 : 0;
  PutI(r, 112, -1);
  return r;
}

}  // namespace ragdollwriter
