/*
 * Converts an EmitterInstance to and from the byte record of an emitter file. One table pairs each
 * stored field with its offset and is expanded three times, for a compile-time bounds check, for
 * reading and for writing, so a field added there takes part in all three. ParseEmitterFile checks
 * the size word, reads into a copy of the instance and commits that copy only once it is accepted.
 * In the other direction WriteEmitterFile puts the size word before what WriteEmitterRecord
 * builds.
 */
#include "effects/particles/EmitterRecord.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "base/log/LogMgr.h"

static_assert(std::is_trivially_copyable<D3DXVECTOR3>::value, "vectors are copied byte-wise");

// Every field of the file record at its offset, in offset order.
#define EMITTER_RECORD_FIELDS(F)                                                                                  \
  F(0, isOn) F(1, unused1) F(2, spawnIntervalBase) F(4, colourStart) F(8, colourEnd) F(12, fadeTicksBase)          \
  F(16, fadePingPong) F(20, kind) F(24, position) F(36, direction) F(48, accelerationBase) F(60, sizeBase)         \
  F(64, growthBase) F(68, spawnCountdown) F(72, fadeOverLife) F(73, textureName) F(204, textureSlot)              \
  F(208, animateTexture) F(212, textureFrame) F(216, textureFrameRate) F(224, velocityVariance)                    \
  F(236, accelerationVariance) F(248, spawnVolume) F(260, spawnRotationY) F(264, particlesPerSpawn)               \
  F(268, alwaysOn) F(272, onTicksBase) F(276, offTicksBase) F(280, isEmitting) F(284, onTicksVariance)            \
  F(288, offTicksVariance) F(292, fadeTicksVariance) F(296, spawnIntervalVariance) F(300, sizeVariance)          \
  F(304, growthVariance) F(308, maxParticles) F(316, lifeTicksBase) F(320, lifeTicksVariance)                     \
  F(324, spawnedSinceDraw) F(332, windAffected) F(336, sweepAmplitude) F(348, sweepPhaseStart)                   \
  F(360, sweepPhase) F(372, sweepSpeed) F(384, isReleased) F(385, randomSpin) F(388, spinSpeed)                   \
  F(392, onOffCountdown) F(396, spawnRotationX) F(400, spawnRotationZ) F(404, soundOn) F(405, soundLoop)          \
  F(412, soundName) F(540, soundVoice) F(544, boxMin) F(556, boxMax) F(568, soundMinDistance)                    \
  F(572, soundMaxDistance) F(584, alignMode) F(585, colourScale) F(586, weaponTint) F(588, dragBase)              \
  F(592, dragVariance) F(596, speedVariance) F(600, particleMode) F(604, driftVariance) F(609, lightOn)           \
  F(612, lightColour) F(616, lightRadiusBase) F(620, lightRadiusVariance) F(624, heatHaze) F(625, kindUsesAlpha)  \
  F(626, hazeOnly) F(632, softDistance) F(636, atlasAnimation) F(640, atlasColumns) F(644, atlasRows)            \
  F(648, firstFrame) F(652, lastFrame) F(656, frameRateBase) F(660, particleAxis) F(672, frameRateVariance)       \
  F(676, loopFrames) F(680, loopStartFrame) F(684, colourByFrame) F(685, tintOn) F(688, tintA) F(692, tintB)      \
  F(696, isFinished) F(697, isPooled) F(698, ownerShows) F(699, alwaysVisible) F(700, oneShot)                    \
  F(701, ownerDriven) F(704, directionLength) F(708, singleOnPeriod) F(709, isUnseen) F(712, unseenSince)        \
  F(716, liveCount) F(720, drawCount) F(724, vertexBytes) F(856, boxCentre) F(868, boxHalfExtents)               \
  F(880, hazeStyle)

namespace {

// The fields must fit the record and stay in order without overlapping.
constexpr size_t kTextureNameBytes = sizeof(EmitterInstance::textureName);
constexpr size_t kSoundNameBytes = sizeof(EmitterInstance::soundName);
// 73 + 131 = 204, the offset of textureSlot: another array length would move the name's end off
// the next field's start.
static_assert(73 + kTextureNameBytes == 204, "texture name field");
static_assert(412 + kSoundNameBytes == 540, "sound name field");
// Keeps WriteEmitterRecord's copies inside its 884-byte buffer; the last field, hazeStyle, ends at
// 881.
#define EMITTER_FIELD_FITS(off, m) static_assert(off + sizeof(EmitterInstance::m) <= kEmitterFileRecordBytes, #m);
EMITTER_RECORD_FIELDS(EMITTER_FIELD_FITS)
#undef EMITTER_FIELD_FITS

}  // namespace

void ReadEmitterRecord(const uint8_t* bytes, uint32_t n, EmitterInstance& e) {
  if (n > kEmitterRecordBytes) n = kEmitterRecordBytes;
// A field cut by the end of the record is skipped whole, not read in part. With n = 206,
// textureName (73 + 131 = 204) is read, while textureSlot (204 + 4 = 208) keeps its earlier value.
#define EMITTER_READ_FIELD(off, m) \
  if (uint32_t(off) + sizeof(e.m) <= n) std::memcpy(&e.m, bytes + (off), sizeof(e.m));
  EMITTER_RECORD_FIELDS(EMITTER_READ_FIELD)
#undef EMITTER_READ_FIELD
  e.textureName[kTextureNameBytes - 1] = 0;
  e.soundName[kSoundNameBytes - 1] = 0;
}

std::vector<uint8_t> WriteEmitterRecord(const EmitterInstance& e) {
  // Bytes that no field covers, such as the pointer's place at 328, keep this zero fill.
  std::vector<uint8_t> out(kEmitterFileRecordBytes, 0);
#define EMITTER_WRITE_FIELD(off, m) std::memcpy(out.data() + (off), &e.m, sizeof(e.m));
  EMITTER_RECORD_FIELDS(EMITTER_WRITE_FIELD)
#undef EMITTER_WRITE_FIELD
  return out;
}

std::vector<uint8_t> WriteEmitterFile(const EmitterInstance& e, uint32_t n) {
  std::vector<uint8_t> record = WriteEmitterRecord(e);
  // This only lengthens the record: n = 1000 pads it with zeros from 884 on, while n = 100 leaves
  // it at 884 and the copy below takes just the first 100 bytes.
  record.resize(std::max<size_t>(record.size(), n), 0);
  std::vector<uint8_t> out(4 + n);
  std::memcpy(out.data(), &n, 4);
  std::memcpy(out.data() + 4, record.data(), n);
  return out;
}

EmitterFileResult ParseEmitterFile(const uint8_t* data, size_t size, const std::string& name, EmitterInstance& e) {
  uint32_t n = 0;
  if (size < 4) {
    ENGINE_LOG(3, "emitter file [%s]: %zu bytes, no record size", name.c_str(), size);
    return EmitterFileResult::kTruncated;
  }
  std::memcpy(&n, data, 4);
  // Added in 64 bits because a large n would wrap in 32: 0xFFFFFFFF + 4 would become 3 and pass.
  // Bytes after the record are allowed and ignored.
  if (uint64_t(n) + 4 > size) {
    ENGINE_LOG(3, "emitter file [%s]: record of %u bytes passes the end of the file (%zu bytes)", name.c_str(), n,
               size);
    return EmitterFileResult::kTruncated;
  }
  // Only the record's fields are read; the particle array the instance may
  // own stays with it.
  std::vector<Particle> particles;
  // Taking the array out first also spares the copy below from duplicating the particles. Until it
  // is swapped back e has none, so each exit from here on must return it.
  particles.swap(e.particles);
  // Starting from a copy of e lets fields past n keep their present values and lets a refused
  // record be dropped.
  EmitterInstance read = e;
  ReadEmitterRecord(data + 4, n, read);
  // Tested after the read, so a record too short to hold maxParticles is judged by the value e
  // already had. 65536 passes, 65537 is refused.
  if (read.maxParticles > kEmitterMaxParticles) {
    e.particles.swap(particles);
    ENGINE_LOG(3, "emitter file [%s]: %u particles (at most %u)", name.c_str(), read.maxParticles,
               kEmitterMaxParticles);
    return EmitterFileResult::kBadCounts;
  }
  e = std::move(read);
  e.particles.swap(particles);
  if (n > kEmitterRecordBytes) {
    ENGINE_LOG(2, "emitter file [%s]: record of %u bytes cut to %u", name.c_str(), n, kEmitterRecordBytes);
    return EmitterFileResult::kCut;
  }
  return EmitterFileResult::kRead;
}
