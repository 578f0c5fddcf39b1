/*
 * Gives the PhysX SDK its log output and its memory streams. The write buffer sends each typed
 * store through storeBuffer, which grows the block as needed. The read buffer sends each typed
 * read through readBuffer, which moves a cursor towards the end. Values are stored as raw bytes
 * without tags, so they must be read back in the order and types they were written.
 */
#include "PhysX/PhysXSdkUtils.h"

#include <cstdlib>
#include <cstring>

#include "LUA/LogMgr.h"

// ---- ErrorStream ----

void ErrorStream::reportError(NxErrorCode, const char*, const char*, int) {}

// Logs the failed assertion and then asks the SDK to break into the debugger.
NxAssertResponse ErrorStream::reportAssertViolation(const char* message, const char* file, int line) {
  LogWrite(4, LogFormat("access violation : %s (%s line %d)\n", message ? message : "", file ? file : "", line),
           LogSourceName(__FILE__), __LINE__, false);
  return NX_AR_BREAKPOINT;
}

void ErrorStream::print(const char* message) {
  LogWrite(1, LogFormat("%s", message ? message : ""), LogSourceName(__FILE__), __LINE__, false);
}

// ---- MemoryWriteBuffer ----

MemoryWriteBuffer::~MemoryWriteBuffer() { std::free(data); }

NxStream& MemoryWriteBuffer::storeByte(NxU8 b) { return storeBuffer(&b, sizeof b); }
NxStream& MemoryWriteBuffer::storeWord(NxU16 w) { return storeBuffer(&w, sizeof w); }
NxStream& MemoryWriteBuffer::storeDword(NxU32 d) { return storeBuffer(&d, sizeof d); }
NxStream& MemoryWriteBuffer::storeFloat(NxReal f) { return storeBuffer(&f, sizeof f); }
NxStream& MemoryWriteBuffer::storeDouble(NxF64 f) { return storeBuffer(&f, sizeof f); }

NxStream& MemoryWriteBuffer::storeBuffer(const void* buffer, NxU32 size) {
  if (size == 0) return *this;
  const NxU32 expected = currentSize + size;
  if (expected > maxSize) {
    // The spare 4096 bytes save a reallocation on each small store: 4 bytes into an empty buffer
    // allocate 4100.
    const NxU32 grown = expected + 4096;
    NxU8* bigger = static_cast<NxU8*>(std::malloc(grown));
    // The old block is freed only after this check, so earlier contents survive a failed
    // allocation.
    if (!bigger) return *this;  // out of memory: the bytes are dropped
    if (data) {
      std::memcpy(bigger, data, currentSize);
      std::free(data);
    }
    data = bigger;
    maxSize = grown;
  }
  std::memcpy(data + currentSize, buffer, size);
  currentSize += size;
  return *this;
}

// ---- MemoryReadBuffer ----

void MemoryReadBuffer::readBuffer(void* buffer, NxU32 size) const {
  const size_t left = m_buffer ? static_cast<size_t>(m_end - m_buffer) : 0;
  const size_t n = size < left ? size : left;
  if (n) std::memcpy(buffer, m_buffer, n);
  // A read past the end is padded with zeros: with 3 bytes left, a 4-byte read copies 3 and clears
  // the last.
  if (n < size) std::memset(static_cast<NxU8*>(buffer) + n, 0, size - n);
  // Advances by the bytes really copied, so the cursor stops at m_end; it moves although the
  // method is const.
  if (m_buffer) m_buffer += n;
}

namespace {
template <class T>
T ReadValue(const MemoryReadBuffer& stream) {
  T v;
  stream.readBuffer(&v, sizeof v);
  return v;
}
}  // namespace

NxU8 MemoryReadBuffer::readByte() const { return ReadValue<NxU8>(*this); }
NxU16 MemoryReadBuffer::readWord() const { return ReadValue<NxU16>(*this); }
NxU32 MemoryReadBuffer::readDword() const { return ReadValue<NxU32>(*this); }
float MemoryReadBuffer::readFloat() const { return ReadValue<float>(*this); }
double MemoryReadBuffer::readDouble() const { return ReadValue<double>(*this); }
