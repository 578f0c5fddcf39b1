// Builder of emitter files (".emt") for tests: a record of 884 bytes whose
// fields are written at their offsets, stored behind its size word N (the
// record cut or padded to N bytes).
//
//   emtwriter::Record r;
//   r.U32(308, 16).F32(60, 4.0f).Text(73, "textures/fire.dds");
//   std::string bytes = r.File();        // N = 884
//   std::string old = r.File(600);       // an older, shorter record
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace emtwriter {

// Offsets of the fields the tests set.
enum Offset : size_t {
  kIsOn = 0, kSpawnIntervalBase = 2, kColourStart = 4, kColourEnd = 8, kFadeTicksBase = 12, kFadePingPong = 16,
  kKind = 20, kPosition = 24, kDirection = 36, kAccelerationBase = 48, kSizeBase = 60, kGrowthBase = 64,
  kSpawnCountdown = 68, kFadeOverLife = 72, kTextureName = 73, kTextureSlot = 204, kAnimateTexture = 208,
  kVelocityVariance = 224, kSpawnVolume = 248, kParticlesPerSpawn = 264, kAlwaysOn = 268, kOnTicksBase = 272,
  kOffTicksBase = 276, kIsEmitting = 280, kMaxParticles = 308, kLifeTicksBase = 316, kSpawnedSinceDraw = 324,
  kParticlesPointer = 328, kWindAffected = 332, kSweepPhaseStart = 348, kSweepPhase = 360, kIsReleased = 384,
  kSpinSpeed = 388, kSoundOn = 404, kSoundName = 412, kSoundVoice = 540, kBoxMin = 544, kBoxMax = 556,
  kAlignMode = 584, kColourScale = 585, kDragBase = 588, kParticleMode = 600, kLightOn = 609, kLightColour = 612,
  kLightRadiusBase = 616, kHeatHaze = 624, kKindUsesAlpha = 625, kHazeOnly = 626, kSoftDistance = 632,
  kAtlasAnimation = 636, kAtlasColumns = 640, kAtlasRows = 644, kFirstFrame = 648, kLastFrame = 652,
  kFrameRateBase = 656, kParticleAxis = 660, kLoopFrames = 676, kColourByFrame = 684, kTintOn = 685, kTintA = 688,
  kTintB = 692, kIsFinished = 696, kIsPooled = 697, kOwnerShows = 698, kAlwaysVisible = 699, kOneShot = 700,
  kOwnerDriven = 701, kSingleOnPeriod = 708, kLiveCount = 716, kDrawCount = 720, kVertexBytes = 724,
  kHazeStyle = 880,
};

class Record {
 public:
  Record() : m_bytes(884, 0) {}
  template <class T>
  Record& Put(size_t off, T v) {
    if (off + sizeof v > m_bytes.size()) m_bytes.resize(off + sizeof v, 0);
    std::memcpy(m_bytes.data() + off, &v, sizeof v);
    return *this;
  }
  Record& U8(size_t off, uint8_t v) { return Put(off, v); }
  Record& U32(size_t off, uint32_t v) { return Put(off, v); }
  Record& I32(size_t off, int32_t v) { return Put(off, v); }
  Record& F32(size_t off, float v) { return Put(off, v); }
  Record& Vec3(size_t off, float x, float y, float z) { return F32(off, x).F32(off + 4, y).F32(off + 8, z); }
  Record& Text(size_t off, const std::string& s) {
    if (off + s.size() > m_bytes.size()) m_bytes.resize(off + s.size(), 0);
    std::memcpy(m_bytes.data() + off, s.data(), s.size());
    return *this;
  }
  // The size word N and the record cut or zero-padded to N bytes.
  std::string File(uint32_t n = 884) const {
    std::string out(4 + size_t(n), '\0');
    std::memcpy(&out[0], &n, 4);
    std::memcpy(&out[4], m_bytes.data(), std::min<size_t>(n, m_bytes.size()));
    return out;
  }
  const std::vector<uint8_t>& bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

// A plain emitter: texture name, particle count, life and one particle per
// emission every frame unit, always on.
inline Record PlainEmitter(const std::string& texture, uint32_t particles) {
  Record r;
  r.Text(kTextureName, texture).U32(kMaxParticles, particles).U32(kLifeTicksBase, 30).U32(kParticlesPerSpawn, 1);
  r.U8(kAlwaysOn, 1).U8(kSpawnIntervalBase, 1).F32(kSizeBase, 4.0f).U32(kColourStart, 0xFFFFFFFFu);
  r.U32(kColourEnd, 0xFFFFFFFFu).U32(kFadeTicksBase, 30);
  return r;
}

}  // namespace emtwriter
