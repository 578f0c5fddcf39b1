// Animation files (".anm"): the merged skeletal animation of a folder of
// numbered models. Little-endian, in this order: bone count, frame count,
// rotation and position key counts; the keys (quaternions x, y, z, w and
// positions x, y, z); the record size (44) and animation records 0..255;
// the bone blocks; five per-frame tables; records 256..511; a 256-byte gap;
// records 512..2047. Both import tools read and write this one layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace anim {

constexpr int kRecordCount = 2048;
constexpr uint32_t kRecordSize = 44;
constexpr size_t kGapSize = 256;

// An animation record: first and last frame (inclusive), next frame (-1
// none), speed, a further value, the used byte and bytes 21..43 as stored.
struct Record {
  float first = 0, last = 0, next = -1, speed = 1, extra = 0;
  uint8_t used = 0;
  std::array<uint8_t, 23> rest{};
};

struct Bone {
  char name[64] = {};
  char secondName[64] = {};
  std::vector<int32_t> positionKeys;  // per frame, -1 none
  std::vector<int32_t> rotationKeys;  // per frame, -1 none
  float triple1[3] = {}, triple2[3] = {}, triple3[3] = {};
  uint8_t flag = 0;
  float triple5[3] = {}, triple4[3] = {};
};

struct File {
  uint32_t frameCount = 0;
  std::vector<float> rotationKeys;  // 4 floats per key
  std::vector<float> positionKeys;  // 3 floats per key
  std::vector<Record> records = std::vector<Record>(kRecordCount);
  std::vector<Bone> bones;
  // The per-frame tables, copied through.
  std::vector<uint8_t> table1, table3, table4;
  std::vector<uint32_t> table2, table5;
  std::array<uint8_t, kGapSize> gap{};

  uint32_t RotationKeyCount() const { return uint32_t(rotationKeys.size() / 4); }
  uint32_t PositionKeyCount() const { return uint32_t(positionKeys.size() / 3); }
  // Every per-frame array sized for frameCount frames (new entries 0, or
  // -1 for key numbers).
  void SizeFrames();
};

// Reads an animation file. False with the reason in `error` when the bytes
// are cut short, or a count, key number or frame is beyond what they hold.
bool Read(const std::vector<uint8_t>& bytes, File& file, std::string& error);
std::vector<uint8_t> Write(const File& file);

// Range removals (end exclusive; first == end does nothing; ranges beyond
// the arrays are clipped to them).
void RemoveFrames(File& file, uint32_t first, uint32_t end);
void RemovePositionKeys(File& file, uint32_t first, uint32_t end);
void RemoveRotationKeys(File& file, uint32_t first, uint32_t end);

// Removes the frames no used record covers and the keys no bone refers to.
void Compact(File& file);

}  // namespace anim
