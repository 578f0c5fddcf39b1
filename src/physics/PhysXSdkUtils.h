// Small classes handed to the physics SDK or used around it: the output
// stream that turns SDK messages into engine log rows, the memory streams
// that cooking writes into and reads back from, the program-wide lock and
// the test fluid of the script function "createTestFluid".
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/physx/physx.h"

// SDK messages: errors are dropped, assertions are logged at level 4 and
// answered with a break request, printed text is logged at level 1.
class ErrorStream : public NxUserOutputStream {
 public:
  void reportError(NxErrorCode code, const char* message, const char* file, int line) override;
  NxAssertResponse reportAssertViolation(const char* message, const char* file, int line) override;
  void print(const char* message) override;
};

// A growing in-memory stream that cooking writes into; reads do nothing.
class MemoryWriteBuffer : public NxStream {
 public:
  MemoryWriteBuffer() = default;
  ~MemoryWriteBuffer() override;
  MemoryWriteBuffer(const MemoryWriteBuffer&) = delete;
  MemoryWriteBuffer& operator=(const MemoryWriteBuffer&) = delete;

  NxU8 readByte() const override { return 0; }
  NxU16 readWord() const override { return 0; }
  NxU32 readDword() const override { return 0; }
  float readFloat() const override { return 0; }
  double readDouble() const override { return 0; }
  void readBuffer(void*, NxU32) const override {}

  NxStream& storeByte(NxU8 b) override;
  NxStream& storeWord(NxU16 w) override;
  NxStream& storeDword(NxU32 d) override;
  NxStream& storeFloat(NxReal f) override;
  NxStream& storeDouble(NxF64 f) override;
  // Grows the buffer to size + n + 4096 when n more bytes do not fit.
  NxStream& storeBuffer(const void* buffer, NxU32 size) override;

  NxU32 currentSize = 0;
  NxU32 maxSize = 0;
  NxU8* data = nullptr;
};

// Reads a memory block it does not own, front to back; stores do nothing.
// The reads never run past `size` bytes: what is missing reads as zero.
class MemoryReadBuffer : public NxStream {
 public:
  MemoryReadBuffer(const NxU8* data, NxU32 size) : m_buffer(data), m_end(data ? data + size : data) {}
  ~MemoryReadBuffer() override = default;

  NxU8 readByte() const override;
  NxU16 readWord() const override;
  NxU32 readDword() const override;
  float readFloat() const override;
  double readDouble() const override;
  void readBuffer(void* buffer, NxU32 size) const override;

  NxStream& storeByte(NxU8) override { return *this; }
  NxStream& storeWord(NxU16) override { return *this; }
  NxStream& storeDword(NxU32) override { return *this; }
  NxStream& storeFloat(NxReal) override { return *this; }
  NxStream& storeDouble(NxF64) override { return *this; }
  NxStream& storeBuffer(const void*, NxU32) override { return *this; }

 private:
  mutable const NxU8* m_buffer;
  const NxU8* m_end;
};

// One program-wide critical section (re-entrant, as a critical section is).
class MemMutex {
 public:
  void Lock() { m_lock.lock(); }
  void Unlock() { m_lock.unlock(); }

 private:
  std::recursive_mutex m_lock;
};
// Constructed at start-up, destroyed at exit.
extern MemMutex g_MemMutex;

// A ball of fluid particles: the grid points (spacing `distance`, `sideCount`
// per side) inside the ball of radius sideCount x distance / 2 whose grid
// starts at `position` (metres). Without room for the whole grid, or when
// the scene refuses the fluid, it logs why and holds no SDK fluid (the
// positions are then freed). The destructor releases the SDK fluid.
class Fluid {
 public:
  Fluid(NxU32 maxParticles, NxScene* scene, const NxVec3& position, float distance, NxU32 sideCount);
  ~Fluid();
  Fluid(const Fluid&) = delete;
  Fluid& operator=(const Fluid&) = delete;

  NxU32 maxParticles() const { return m_maxParticles; }
  NxU32 particleCount() const { return m_particleCount; }
  const std::vector<float>& positions() const { return m_positions; }
  NxFluid* fluid() const { return m_fluid; }

 private:
  NxU32 m_maxParticles = 0;
  NxParticleData m_particles;
  std::vector<float> m_positions;  // three floats per particle
  NxU32 m_particleCount = 0;
  NxScene* m_scene = nullptr;
  NxFluid* m_fluid = nullptr;
};
