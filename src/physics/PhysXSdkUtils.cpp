/*
 * Adapters between the physics SDK and the engine: SDK messages go to the log, SDK data streams
 * run over memory, and a fluid is created from a ball of particles. The write buffer grows as
 * needed and owns its memory, while the read buffer walks through a given range. The fluid shares
 * its particle arrays with the SDK, so they have to live as long as the SDK fluid.
 */
#include "physics/PhysXSdkUtils.h"

#include <cstdlib>
#include <cstring>

#include "base/log/LogMgr.h"

// ---- ErrorStream ----

void ErrorStream::reportError(NxErrorCode, const char*, const char*, int) {}

// Null texts become empty ones, because a null pointer is not valid for %s.
NxAssertResponse ErrorStream::reportAssertViolation(const char* message, const char* file, int line) {
  LogWrite(4, LogFormat("access violation : %s (%s line %d)\n", message ? message : "", file ? file : "", line),
           LogSourceName(__FILE__), __LINE__, false);
  return NX_AR_BREAKPOINT;
}

// The message is passed as an argument, so a percent sign in it is not taken as a format.
void ErrorStream::print(const char* message) {
  LogWrite(1, LogFormat("%s", message ? message : ""), LogSourceName(__FILE__), __LINE__, false);
}

// ---- MemoryWriteBuffer ----

MemoryWriteBuffer::~MemoryWriteBuffer() { std::free(data); }

// Values go in as raw bytes without type or padding, so a reader must ask for the same types in
// the same order.
NxStream& MemoryWriteBuffer::storeByte(NxU8 b) { return storeBuffer(&b, sizeof b); }
NxStream& MemoryWriteBuffer::storeWord(NxU16 w) { return storeBuffer(&w, sizeof w); }
NxStream& MemoryWriteBuffer::storeDword(NxU32 d) { return storeBuffer(&d, sizeof d); }
NxStream& MemoryWriteBuffer::storeFloat(NxReal f) { return storeBuffer(&f, sizeof f); }
NxStream& MemoryWriteBuffer::storeDouble(NxF64 f) { return storeBuffer(&f, sizeof f); }

NxStream& MemoryWriteBuffer::storeBuffer(const void* buffer, NxU32 size) {
  if (size == 0) return *this;
  const NxU32 expected = currentSize + size;
  if (expected > maxSize) {
    // The spare 4096 bytes save an allocation on each small write: a first write of 4 bytes
    // reserves 4100.
    const NxU32 grown = expected + 4096;
    NxU8* bigger = static_cast<NxU8*>(std::malloc(grown));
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
  // A short read is filled up with zeros: asking for 4 bytes with 1 left copies that one and
  // clears the other 3.
  const size_t n = size < left ? size : left;
  if (n) std::memcpy(buffer, m_buffer, n);
  if (n < size) std::memset(static_cast<NxU8*>(buffer) + n, 0, size - n);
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

// ---- Fluid ----

Fluid::Fluid(NxU32 maxParticles, NxScene* scene, const NxVec3& position, float distance, NxU32 sideCount)
    : m_maxParticles(maxParticles), m_scene(scene) {
  // The cube is computed in 64 bits, since a side of 2000 gives 8,000,000,000, which does not fit
  // in 32. The check also keeps the loop below inside the position array.
  const uint64_t side = sideCount;
  if (static_cast<uint64_t>(maxParticles) < side * side * side) {
    LogWrite(4, "Fluid::Fluid() - maxParticles < sideNum*sideNum*sideNum", LogSourceName(__FILE__), __LINE__);
    return;
  }
  m_positions.assign(static_cast<size_t>(maxParticles) * 3, 0.0f);
  // Keeps the grid points strictly inside a sphere. With a side of 4 and a distance of 1 the
  // radius is 2: (1, 1, 1) is about 1.73 from the centre and stays, (0, 2, 2) is exactly 2 away
  // and is skipped. The given position is the grid's low corner, not the sphere's centre.
  const float radius = static_cast<float>(sideCount) * distance * 0.5f;
  for (NxU32 i = 0; i < sideCount; ++i)
    for (NxU32 j = 0; j < sideCount; ++j)
      for (NxU32 k = 0; k < sideCount; ++k) {
        const NxVec3 grid(i * distance, j * distance, k * distance);
        if ((grid - NxVec3(radius, radius, radius)).magnitude() >= radius) continue;
        float* p = &m_positions[static_cast<size_t>(m_particleCount) * 3];
        p[0] = position.x + grid.x;
        p[1] = position.y + grid.y;
        p[2] = position.z + grid.z;
        ++m_particleCount;
      }
  m_particles.maxParticles = maxParticles;
  // The SDK gets pointers to this object's count and array, so neither may move while the fluid
  // exists. The stride of 12 is three floats.
  m_particles.numParticlesPtr = &m_particleCount;
  m_particles.bufferPos = m_positions.data();
  m_particles.bufferPosByteStride = 12;

  NxFluidDesc desc;
  desc.initialParticleData = m_particles;
  desc.particlesWriteData = m_particles;
  desc.restParticlesPerMeter = 10;
  desc.restDensity = 1000;
  desc.kernelRadiusMultiplier = 2.4f;
  desc.motionLimitMultiplier = 3;
  desc.collisionDistanceMultiplier = 0.12f;
  desc.packetSizeMultiplier = 8;
  desc.stiffness = 200;
  desc.viscosity = 22;
  desc.damping = 0.7f;
  desc.fadeInTime = 0;
  desc.externalAcceleration = NxVec3(0, 0, 0);
  desc.collisionResponseCoefficient = 0.2f;
  desc.simulationMethod = 1;
  desc.collisionMethod = 2;
  desc.flags = 25;
  m_fluid = scene ? scene->createFluid(desc) : nullptr;
  if (!m_fluid) {
    LogWrite(4, "Fluid::Fluid() - scene->createFluid(fluidDesc) failed", LogSourceName(__FILE__), __LINE__);
    m_positions.clear();
    m_positions.shrink_to_fit();
    m_particles = NxParticleData();
  }
}

Fluid::~Fluid() {
  // The fluid goes before the members are destroyed, as it refers to their buffers.
  if (m_fluid && m_scene) m_scene->releaseFluid(*m_fluid);
}
