// Little-endian byte writing and bounded reading for the saved-game files.
// A reader never goes past its data: a read that does not fit leaves the
// destination as it was and marks the reader short.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class SaveWriter {
 public:
  std::vector<uint8_t> bytes;
  void U8(uint8_t v) { bytes.push_back(v); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
  void Raw(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  void Zeros(size_t size) { bytes.insert(bytes.end(), size, 0); }
  // Pads with zeros up to `offset` bytes from `start` (explicit record layouts).
  void PadTo(size_t start, size_t offset) {
    if (bytes.size() < start + offset) Zeros(start + offset - bytes.size());
  }
};

class SaveReader {
 public:
  SaveReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit SaveReader(const std::vector<uint8_t>& v) : SaveReader(v.data(), v.size()) {}
  bool Fits(size_t n) const { return n <= size_ - pos_; }
  bool U8(uint8_t& v) { return Take(&v, 1); }
  bool U32(uint32_t& v) {
    uint8_t b[4];
    if (!Take(b, 4)) return false;
    v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool F32(float& v) {
    uint32_t u;
    if (!U32(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  }
  bool Raw(void* out, size_t n) { return Take(out, n); }
  // Skips n bytes; false (and at the end) when fewer remain.
  bool Skip(size_t n) {
    if (!Fits(n)) {
      short_ = true;
      pos_ = size_;
      return false;
    }
    pos_ += n;
    return true;
  }
  void Seek(size_t pos) { pos_ = pos <= size_ ? pos : size_; }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  bool Short() const { return short_; }

 private:
  bool Take(void* out, size_t n) {
    if (!Fits(n)) {
      short_ = true;
      pos_ = size_;
      return false;
    }
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool short_ = false;
};
