// A fixed-size record image: a record kept as the bytes of its file layout,
// with its named fields read and written at byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

template <size_t N>
struct RecordImage {
  static constexpr size_t kSize = N;
  uint8_t bytes[N] = {};

  float F32(size_t off) const { return Get<float>(off); }
  int32_t I32(size_t off) const { return Get<int32_t>(off); }
  uint32_t U32(size_t off) const { return Get<uint32_t>(off); }
  uint8_t U8(size_t off) const { return bytes[off]; }
  void SetF32(size_t off, float v) { Set(off, v); }
  void SetI32(size_t off, int32_t v) { Set(off, v); }
  void SetU32(size_t off, uint32_t v) { Set(off, v); }
  void SetU8(size_t off, uint8_t v) { bytes[off] = v; }
  // A text field of at most max bytes (stops at the first zero).
  const char* Text(size_t off) const { return reinterpret_cast<const char*>(bytes + off); }
  size_t TextLength(size_t off, size_t max) const { return strnlen(Text(off), max); }

  template <class T>
  T Get(size_t off) const {
    static_assert(sizeof(T) <= N, "field size");
    T v;
    std::memcpy(&v, bytes + off, sizeof v);
    return v;
  }
  template <class T>
  void Set(size_t off, T v) {
    std::memcpy(bytes + off, &v, sizeof v);
  }
};
