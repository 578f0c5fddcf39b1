// The particle emitter record: the layout of an emitter file (".emt") and of
// the scene file's emitter section, and the in-memory emitter instance that
// holds it with its run-time fields and its particle array.
//
// File layout, little-endian: an unsigned 32-bit size N, then the first N
// bytes of the record (884 bytes define it; the instance continues with
// run-time fields up to 924). The record is read field by field: a field that
// lies wholly inside the first N bytes takes the file's value, every later
// field keeps what the instance held before (its default), so older, shorter
// records load. The stored particle-array pointer (offset 328) is never read.
#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "base/winapi/d3dx_math.h"

constexpr uint32_t kEmitterFileRecordBytes = 884;    // bytes the file record defines
constexpr uint32_t kEmitterRecordBytes = 924;        // the instance's record, run-time fields included
constexpr uint32_t kEmitterMaxParticles = 65536;     // larger particle arrays are refused
constexpr float kEmitterDefaultSoftDistance = 100.0f;

// A float truncated toward zero into [lo, hi] (NaN gives 0): settings read
// from files turn into counts without leaving the integer's range.
inline int64_t TruncateClamped(float v, int64_t lo, int64_t hi) {
  if (!(v == v)) return 0;
  if (v <= float(lo)) return lo;
  if (v >= float(hi)) return hi;
  return int64_t(v);
}
inline int32_t TruncateToInt32(float v) { return int32_t(TruncateClamped(v, INT32_MIN, INT32_MAX)); }

// One particle of an instance's particle array.
struct Particle {
  int32_t life = 0;  // ticks left; 0: the element is free
  float age = 0.0f;
  uint16_t colour[4] = {0, 0, 0, 0};     // 8.8 fixed point: blue, green, red, alpha
  int16_t colourStep[4] = {0, 0, 0, 0};  // 8.8 change per tick
  int32_t fadeCounter = 0;
  int32_t fadeLength = 0;
  int32_t pingPong = 0;
  int32_t kind = 0;
  D3DXVECTOR3 origin{0, 0, 0};
  D3DXVECTOR3 velocity{0, 0, 0};
  D3DXVECTOR3 axis{0, 1, 0};
  D3DXVECTOR3 acceleration{0, 0, 0};
  float size = 0.0f;
  float growth = 0.0f;
  float spin = 0.0f;
  float angle = 0.0f;
  D3DXVECTOR3 position{0, 0, 0};
  D3DXVECTOR3 delta{0, 0, 0};
  float travel = 0.0f;
  float speedFactor = 1.0f;
  float drag = 0.0f;
  uint8_t mode = 0;
  D3DXVECTOR3 drift{0, 0, 0};
  float driftTime = 0.0f;
  uint8_t tintOn = 0;
  uint32_t tintA = 0;
  uint32_t tintB = 0;
  D3DXVECTOR3 windVelocity{0, 0, 0};
  float frame = 0.0f;
  float frameRate = 0.0f;
  float colourStartF[4] = {0, 0, 0, 0};  // red, green, blue, alpha in 0..1
  float colourEndF[4] = {0, 0, 0, 0};
  uint32_t packedColour = 0;

  // ARGB of the high bytes of the 8.8 channels.
  uint32_t ColourArgb() const {
    return uint32_t(colour[3] >> 8) << 24 | uint32_t(colour[2] >> 8) << 16 | uint32_t(colour[1] >> 8) << 8 |
           uint32_t(colour[0] >> 8);
  }
};

// An emitter instance: the file record's fields by name (offsets in the
// table of EmitterRecord.cpp), the run-time fields and the particle array.
struct EmitterInstance {
  uint8_t isOn = 0;
  uint8_t unused1 = 0;
  uint8_t spawnIntervalBase = 0;
  uint32_t colourStart = 0;
  uint32_t colourEnd = 0;
  uint32_t fadeTicksBase = 0;
  uint32_t fadePingPong = 0;
  uint8_t kind = 0;
  D3DXVECTOR3 position{0, 0, 0};
  D3DXVECTOR3 direction{0, 0, 0};
  D3DXVECTOR3 accelerationBase{0, 0, 0};
  float sizeBase = 0.0f;
  float growthBase = 0.0f;
  float spawnCountdown = 0.0f;
  uint8_t fadeOverLife = 0;
  char textureName[131] = {};
  int32_t textureSlot = -1;
  uint8_t animateTexture = 0;
  float textureFrame = 0.0f;
  float textureFrameRate = 0.0f;
  D3DXVECTOR3 velocityVariance{0, 0, 0};
  D3DXVECTOR3 accelerationVariance{0, 0, 0};
  D3DXVECTOR3 spawnVolume{0, 0, 0};
  float spawnRotationY = 0.0f;
  uint32_t particlesPerSpawn = 0;
  uint8_t alwaysOn = 0;
  uint32_t onTicksBase = 0;
  uint32_t offTicksBase = 0;
  uint8_t isEmitting = 0;
  float onTicksVariance = 0.0f;
  float offTicksVariance = 0.0f;
  float fadeTicksVariance = 0.0f;
  float spawnIntervalVariance = 0.0f;
  float sizeVariance = 0.0f;
  float growthVariance = 0.0f;
  uint32_t maxParticles = 0;
  uint32_t lifeTicksBase = 0;
  float lifeTicksVariance = 0.0f;
  int32_t spawnedSinceDraw = 0;
  uint8_t windAffected = 0;
  D3DXVECTOR3 sweepAmplitude{0, 0, 0};
  D3DXVECTOR3 sweepPhaseStart{0, 0, 0};
  D3DXVECTOR3 sweepPhase{0, 0, 0};
  D3DXVECTOR3 sweepSpeed{0, 0, 0};
  uint8_t isReleased = 0;
  uint8_t randomSpin = 0;
  float spinSpeed = 0.0f;
  float onOffCountdown = 0.0f;
  float spawnRotationX = 0.0f;
  float spawnRotationZ = 0.0f;
  uint8_t soundOn = 0;
  uint8_t soundLoop = 0;
  char soundName[128] = {};
  int32_t soundVoice = -1;
  D3DXVECTOR3 boxMin{0, 0, 0};
  D3DXVECTOR3 boxMax{0, 0, 0};
  float soundMinDistance = 0.0f;
  float soundMaxDistance = 0.0f;
  uint8_t alignMode = 0;
  uint8_t colourScale = 0;
  uint8_t weaponTint = 0;
  float dragBase = 0.0f;
  float dragVariance = 0.0f;
  float speedVariance = 0.0f;
  uint8_t particleMode = 0;
  float driftVariance = 0.0f;
  uint8_t lightOn = 0;
  uint32_t lightColour = 0;
  uint32_t lightRadiusBase = 0;
  uint32_t lightRadiusVariance = 0;
  uint8_t heatHaze = 0;
  uint8_t kindUsesAlpha = 0;
  uint8_t hazeOnly = 0;
  float softDistance = 0.0f;
  uint8_t atlasAnimation = 0;
  uint32_t atlasColumns = 0;
  uint32_t atlasRows = 0;
  uint32_t firstFrame = 0;
  uint32_t lastFrame = 0;
  float frameRateBase = 0.0f;
  D3DXVECTOR3 particleAxis{0, 0, 0};
  float frameRateVariance = 0.0f;
  uint8_t loopFrames = 0;
  uint32_t loopStartFrame = 0;
  uint8_t colourByFrame = 0;
  uint8_t tintOn = 0;
  uint32_t tintA = 0;
  uint32_t tintB = 0;
  uint8_t isFinished = 0;
  uint8_t isPooled = 0;
  uint8_t ownerShows = 0;
  uint8_t alwaysVisible = 0;
  uint8_t oneShot = 0;
  uint8_t ownerDriven = 0;
  float directionLength = 0.0f;
  uint8_t singleOnPeriod = 0;
  uint8_t isUnseen = 0;
  float unseenSince = 0.0f;
  uint32_t liveCount = 0;
  uint32_t drawCount = 0;
  uint32_t vertexBytes = 0;
  D3DXVECTOR3 boxCentre{0, 0, 0};
  D3DXVECTOR3 boxHalfExtents{0, 0, 0};
  uint8_t hazeStyle = 0;
  // Run-time fields after the file record.
  float radius = 0.0f;
  D3DXVECTOR3 localBoxMin{0, 0, 0};
  D3DXVECTOR3 localBoxMax{0, 0, 0};
  uint8_t isTemporary = 0;
  float spinBase = 0.0f;

  std::string sourceFile;  // the emitter file the instance was loaded from (lower case)

  std::vector<Particle> particles;  // maxParticles elements once loaded
  bool hasParticles = false;        // the particle array was made
};

// Reads the first n bytes of a record (n at most kEmitterRecordBytes) over
// the instance's fields, field by field; fields beyond n keep their values.
// The two names stay terminated within their fields.
void ReadEmitterRecord(const uint8_t* bytes, uint32_t n, EmitterInstance& e);
// The file record of an instance (kEmitterFileRecordBytes bytes, the
// particle-array slot zero).
std::vector<uint8_t> WriteEmitterRecord(const EmitterInstance& e);
// An emitter file: the size word, then the record cut to n bytes.
std::vector<uint8_t> WriteEmitterFile(const EmitterInstance& e, uint32_t n = kEmitterFileRecordBytes);

// What became of an emitter file's bytes.
enum class EmitterFileResult {
  kRead,         // N bytes read (N at most the record)
  kCut,          // N past the record: the record's bytes read, the rest skipped
  kTruncated,    // shorter than its size word or than N: refused
  kBadCounts,    // a particle count past kEmitterMaxParticles: refused
};
// Reads an emitter file's bytes over the instance. A refused file leaves
// the instance as it was and writes an engine log row naming the file; a
// cut one is read and logged.
EmitterFileResult ParseEmitterFile(const uint8_t* data, size_t size, const std::string& name, EmitterInstance& e);
