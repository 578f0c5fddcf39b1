/*
 * Loads animation clips into position and rotation keys per track and samples a track at a
 * fractional frame. LoadFromFile reads the whole file and passes it to LoadFromBytes, which parses
 * and checks it; a refused clip is left empty. Loading also builds tables that give the key
 * segment for every whole frame, so SampleTrack finds its two keys without a search. The key
 * checks must come before the tables, because both building and sampling read the next key without
 * testing for it.
 */
#include "persons/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log/LogMgr.h"
#include "base/files/FileSystem.h"

namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kTrackRecordSize = 44;
constexpr size_t kTrackNameSize = 24;
constexpr size_t kPositionKeySize = 16;
constexpr size_t kRotationKeySize = 20;
// Largest clip file read into memory.
constexpr long kMaxClipFileSize = 64L << 20;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // Comparing with size - at avoids the overflow that at + n could have, as long as at never
  // passes size. I32 and F32 test nothing themselves, so callers check a whole block first.
  bool Has(size_t n) const { return n <= size - at; }
  int32_t I32() {
    int32_t v;
    std::memcpy(&v, data + at, 4);
    at += 4;
    return v;
  }
  float F32() {
    float v;
    std::memcpy(&v, data + at, 4);
    at += 4;
    return v;
  }
};

// Keys in strictly increasing frame order, at least two of them, the last at
// or beyond the frame count: then the segment a frame starts in always has a
// next key, and no segment has zero length.
template <typename Key>
const char* CheckKeys(const std::vector<Key>& keys, int frameCount) {
  if (keys.size() < 2) return "fewer than two keys";
  for (size_t i = 1; i < keys.size(); ++i)
    if (keys[i].frame <= keys[i - 1].frame) return "key frames not increasing";
  if (keys.back().frame < frameCount) return "keys end before the last frame";
  return nullptr;
}

// k moves on when a frame reaches the next key. With keys at 0, 4 and 10 and ten frames, frames 0
// to 3 get 0 and frames 4 to 9 get 1. k + 1 stays in range because the last key is at or beyond
// the frame count.
template <typename Key>
void BuildLookup(const std::vector<Key>& keys, int frameCount, std::vector<int32_t>& lookup) {
  lookup.resize(size_t(frameCount));
  int32_t k = 0;
  for (int f = 0; f < frameCount; ++f) {
    if (f >= keys[size_t(k) + 1].frame) ++k;
    lookup[size_t(f)] = k;
  }
}

}  // namespace

void AnimationClip::Clear() {
  m_trackCount = 0;
  m_frameCount = 0;
  m_tracks.clear();
  m_names.clear();
}

bool AnimationClip::LoadFromFile(const char* path) {
  Clear();
  char confined[kMaxFileNameLength + 1];
  if (!path || !NormalizeConfinedPath(path, confined, sizeof confined)) {
    ENGINE_LOG(1, "animation clip [%s]: not a name inside the game folder", path ? path : "");
    return false;
  }
  FILE* file = OpenDiskFile(confined, "rb");
  if (!file) return false;
  std::vector<uint8_t> bytes;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long length = std::ftell(file);
    if (length > 0 && length <= kMaxClipFileSize && std::fseek(file, 0, SEEK_SET) == 0) {
      bytes.resize(size_t(length));
      if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    }
  }
  std::fclose(file);
  // An empty, oversized or partly read file arrives here as no bytes and is refused as shorter
  // than its header.
  return LoadFromBytes(bytes.data(), bytes.size(), confined);
}

bool AnimationClip::LoadFromBytes(const uint8_t* data, size_t size, const std::string& name) {
  Clear();
  auto refuse = [&](const char* why) {
    ENGINE_LOG(1, "animation clip [%s]: %s", name.c_str(), why);
    Clear();
    return false;
  };
  Reader r{data, data ? size : 0};
  if (!r.Has(kHeaderSize)) return refuse("shorter than its header");
  const int32_t trackCount = r.I32();
  const int32_t frameCount = r.I32();
  r.at += 4;
  // A clip without frames fails too, but without a log line.
  if (frameCount == 0) return false;
  if (frameCount < 0 || frameCount > kMaxClipFrames) return refuse("frame count out of range");
  // Limiting the count to the records that could fit stops a bad header from causing a huge
  // allocation: 100 bytes after the header allow two tracks at most.
  if (trackCount < 0 || size_t(trackCount) > (r.size - r.at) / kTrackRecordSize)
    return refuse("track count out of range");
  m_frameCount = frameCount;
  m_tracks.resize(size_t(trackCount));
  for (AnimationTrack& track : m_tracks) {
    if (!r.Has(kTrackRecordSize)) return refuse("cut short in a track record");
    const char* text = reinterpret_cast<const char*>(r.data + r.at);
    // A name that fills all 24 bytes has no terminator, so its length is bounded.
    track.name.assign(text, strnlen(text, kTrackNameSize));
    int32_t rotationCount, positionCount;
    // The record gives the rotation count first, yet the keys that follow it hold the positions
    // before the rotations.
    std::memcpy(&rotationCount, r.data + r.at + 24, 4);
    std::memcpy(&positionCount, r.data + r.at + 28, 4);
    r.at += kTrackRecordSize;
    if (rotationCount < 0 || positionCount < 0) return refuse("negative key count");
    if (!r.Has(size_t(positionCount) * kPositionKeySize)) return refuse("cut short in position keys");
    track.positions.resize(size_t(positionCount));
    for (AnimationPositionKey& key : track.positions) {
      key.frame = r.I32();
      key.value.x = r.F32();
      key.value.y = r.F32();
      key.value.z = r.F32();
    }
    if (!r.Has(size_t(rotationCount) * kRotationKeySize)) return refuse("cut short in rotation keys");
    track.rotations.resize(size_t(rotationCount));
    for (AnimationRotationKey& key : track.rotations) {
      key.frame = r.I32();
      key.value.x = r.F32();
      key.value.y = r.F32();
      key.value.z = r.F32();
      key.value.w = r.F32();
    }
    if (const char* fault = CheckKeys(track.positions, frameCount)) return refuse(fault);
    if (const char* fault = CheckKeys(track.rotations, frameCount)) return refuse(fault);
  }
  m_trackCount = trackCount;
  // When tracks share a name, the last one is found.
  for (int i = 0; i < trackCount; ++i) m_names[m_tracks[size_t(i)].name] = i;
  for (AnimationTrack& track : m_tracks) {
    // Unnamed tracks get no tables, and SampleTrack answers them with a zero position and no
    // rotation.
    if (track.name.empty()) continue;
    BuildLookup(track.rotations, frameCount, track.rotationLookup);
    BuildLookup(track.positions, frameCount, track.positionLookup);
  }
  return true;
}

int AnimationClip::FindTrack(const std::string& name) const {
  auto it = m_names.find(name);
  return it == m_names.end() ? -1 : it->second;
}

void AnimationClip::SampleTrack(int track, float frame, D3DXVECTOR3* position, D3DXQUATERNION* rotation) const {
  if (track < 0 || track >= m_trackCount || m_tracks[size_t(track)].positionLookup.empty()) {
    *position = D3DXVECTOR3(0, 0, 0);
    D3DXQuaternionIdentity(rotation);
    return;
  }
  const AnimationTrack& t = m_tracks[size_t(track)];
  float x = frame;
  // Written as a negated test so that NaN becomes 0 as well.
  if (!(x >= 0.0f)) x = 0.0f;
  const float top = float(m_frameCount) - 0.001f;
  if (x > top) x = top;
  // For long clips F - 0.001 rounds to F in single precision: the last
  // whole frame still bounds the lookup.
  const size_t whole = std::min(size_t(x), size_t(m_frameCount) - 1);
  const AnimationPositionKey& a = t.positions[size_t(t.positionLookup[whole])];
  const AnimationPositionKey& b = t.positions[size_t(t.positionLookup[whole]) + 1];
  // The subtraction is done in 64 bits because 32 could overflow, and strictly increasing keys
  // keep it above zero. Keys at 4 and 10 with x at 5.5 give 0.25.
  const float tp = (x - float(a.frame)) / float(int64_t(b.frame) - a.frame);
  *position = a.value + (b.value - a.value) * tp;
  const AnimationRotationKey& c = t.rotations[size_t(t.rotationLookup[whole])];
  const AnimationRotationKey& d = t.rotations[size_t(t.rotationLookup[whole]) + 1];
  const float tr = (x - float(c.frame)) / float(int64_t(d.frame) - c.frame);
  D3DXQuaternionSlerp(rotation, &c.value, &d.value, tr);
}

void AnimationClip::TrackMatrix(int track, float frame, D3DXMATRIX* out) const {
  D3DXVECTOR3 p;
  D3DXQUATERNION q;
  SampleTrack(track, frame, &p, &q);
  D3DXMatrixRotationQuaternion(out, &q);
  // D3DX keeps the translation in the fourth row, which the rotation matrix leaves at zero.
  out->_41 = p.x;
  out->_42 = p.y;
  out->_43 = p.z;
}
