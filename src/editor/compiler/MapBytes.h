// Little-endian output of the level map's sections and fixed-size records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mapc {

struct ByteOut {
  std::vector<uint8_t>& b;
  void Raw(const void* p, size_t n) {
    const uint8_t* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  }
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void F(float v) { Raw(&v, 4); }
  void Fs(const float* v, size_t n) { Raw(v, n * 4); }
};

// A fixed-size record with values at byte offsets.
struct ByteRecord {
  std::vector<uint8_t> bytes;
  explicit ByteRecord(size_t n) : bytes(n, 0) {}
  template <class T>
  void Put(size_t offset, T v) {
    std::memcpy(&bytes[offset], &v, sizeof v);
  }
  void Floats(size_t offset, const float* v, size_t n) { std::memcpy(&bytes[offset], v, n * 4); }
  void Text(size_t offset, const char* s, size_t field) {
    const size_t n = strnlen(s, field);
    std::memcpy(&bytes[offset], s, std::min(n, field - 1));
  }
};

}  // namespace mapc
