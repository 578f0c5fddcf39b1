// Bounded reading of a level map or camera file held in memory: every read
// and every count is checked against the bytes that are left, and the first
// failure is kept as the reason the file is rejected.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/files/ResourceManager.h"

class MapReader {
 public:
  explicit MapReader(ResourceFile& file) : m_file(file) {}

  uint32_t Position() const { return m_file.GetPosition(); }
  uint64_t Remaining() const { return uint64_t(m_file.GetSize()) - m_file.GetPosition(); }
  bool Failed() const { return !m_error.empty(); }
  const std::string& Error() const { return m_error; }

  bool Bytes(void* dest, uint64_t n, const char* what) {
    if (Failed()) return false;
    if (n > Remaining()) return Reject("file ends inside the %s", what);
    if (n) m_file.Read(dest, 1, size_t(n));
    return true;
  }
  template <class T>
  bool Get(T& value, const char* what) {
    return Bytes(&value, sizeof(T), what);
  }
  bool Floats(float* dest, size_t n, const char* what) { return Bytes(dest, uint64_t(n) * 4, what); }

  // The file still holds n bytes.
  bool CheckBytes(uint64_t n, const char* what) {
    if (Failed()) return false;
    if (n > Remaining()) return Reject("file ends inside the %s", what);
    return true;
  }
  // count records of at least recordBytes bytes each fit in what is left.
  bool CheckCount(uint64_t count, uint64_t recordBytes, const char* what) {
    if (Failed()) return false;
    if (count * recordBytes > Remaining())
      return Reject("%s %llu does not fit in the %llu bytes left", what, (unsigned long long)count,
                    (unsigned long long)Remaining());
    return true;
  }
  // A section of count records of size bytes each, stored records being at
  // most maxSize bytes: a larger or empty record size, or more records than
  // the file holds, rejects the file.
  bool CheckRecords(uint64_t count, uint32_t size, uint32_t maxSize, const char* what) {
    if (Failed()) return false;
    if (size > maxSize) return Reject("%s records of %u bytes (at most %u)", what, size, maxSize);
    if (count > 0 && size == 0) return Reject("%s records of 0 bytes", what);
    return CheckCount(count, size, what);
  }
  // Bytes checked before: skip them, or take a pointer to them.
  void Skip(uint64_t n) { m_file.Seek(int64_t(n), 1); }
  const uint8_t* Take(uint64_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(m_file.GetBuffer()) + m_file.GetPosition();
    Skip(n);
    return p;
  }

  bool Reject(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (Failed()) return false;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_error = text;
    return false;
  }

 private:
  ResourceFile& m_file;
  std::string m_error;
};
