/*
 * Turns the bytes of an animation file into a File and back, and shrinks a File by cutting out
 * unreferenced data. Read goes through a bounds-checked cursor and stops at the first failure,
 * while Write emits the same field order with counts taken from the arrays. Compact marks what is
 * still in use and hands the unmarked runs to the range removals, which renumber whatever pointed
 * past the cut. Frames have to go before keys, because a dropped frame may hold the last reference
 * to a key.
 */
#include "editor/AnimationFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace anim {

namespace {

// The cursor never passes the end of b, so the subtractions from b.size() cannot wrap. It holds
// references, so the buffer and the error string must outlive it.
struct Reader {
  const std::vector<uint8_t>& b;
  size_t at = 0;
  std::string& error;
  bool Bytes(void* out, size_t n, const char* what) {
    if (n > b.size() - at) {
      // The first reason is kept; a later failure does not overwrite it.
      if (error.empty()) error = std::string("cut short in ") + what;
      return false;
    }
    // At the end of the buffer an index of at would be out of range, so a zero-length read must
    // not touch b.
    if (n) std::memcpy(out, &b[at], n);
    at += n;
    return true;
  }
  template <class T>
  bool Get(T& v, const char* what) {
    return Bytes(&v, sizeof v, what);
  }
  size_t Remaining() const { return b.size() - at; }
};

struct Writer {
  std::vector<uint8_t> b;
  void Bytes(const void* p, size_t n) {
    const uint8_t* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  }
  template <class T>
  void Put(const T& v) {
    Bytes(&v, sizeof v);
  }
};

// Five 4-byte values fill offsets 0 to 19, the used byte sits at 20 and the 23 rest bytes run from
// 21 to 43, which makes 44.
void PackRecord(const Record& r, uint8_t out[kRecordSize]) {
  std::memset(out, 0, kRecordSize);
  std::memcpy(out + 0, &r.first, 4);
  std::memcpy(out + 4, &r.last, 4);
  std::memcpy(out + 8, &r.next, 4);
  std::memcpy(out + 12, &r.speed, 4);
  std::memcpy(out + 16, &r.extra, 4);
  out[20] = r.used;
  std::memcpy(out + 21, r.rest.data(), r.rest.size());
}

Record UnpackRecord(const uint8_t in[kRecordSize]) {
  Record r;
  std::memcpy(&r.first, in + 0, 4);
  std::memcpy(&r.last, in + 4, 4);
  std::memcpy(&r.next, in + 8, 4);
  std::memcpy(&r.speed, in + 12, 4);
  std::memcpy(&r.extra, in + 16, 4);
  r.used = in[20];
  std::memcpy(r.rest.data(), in + 21, r.rest.size());
  return r;
}

// The stored record size may differ from 44. With size 32 the bytes 32 to 43 stay zero; with size
// 60 the last 16 bytes are read but dropped, so the cursor still lands on the next record.
bool ReadRecords(Reader& r, File& f, uint32_t size, int from, int to) {
  std::vector<uint8_t> raw(size);
  for (int i = from; i < to; ++i) {
    uint8_t rec[kRecordSize] = {};
    if (!r.Bytes(raw.data(), size, "animation records")) return false;
    std::memcpy(rec, raw.data(), std::min<size_t>(size, kRecordSize));
    f.records[size_t(i)] = UnpackRecord(rec);
  }
  return true;
}

void WriteRecords(Writer& w, const File& f, int from, int to) {
  for (int i = from; i < to; ++i) {
    uint8_t rec[kRecordSize];
    PackRecord(f.records[size_t(i)], rec);
    w.Bytes(rec, kRecordSize);
  }
}

template <class T>
void EraseRange(std::vector<T>& v, size_t first, size_t end) {
  // first is clipped before end is raised to it, so a reversed or far-off range becomes empty
  // instead of giving erase a bad pair.
  first = std::min(first, v.size());
  end = std::min(std::max(end, first), v.size());
  v.erase(v.begin() + std::ptrdiff_t(first), v.begin() + std::ptrdiff_t(end));
}

// The unmarked runs of a mark array, removed from the back so that the
// earlier positions stay valid.
template <class Remove>
void RemoveUnmarked(const std::vector<uint8_t>& marks, Remove remove) {
  // Marks 1,0,0,1,0 give remove(4, 5) and then remove(1, 3).
  size_t i = marks.size();
  while (i > 0) {
    if (marks[i - 1]) {
      --i;
      continue;
    }
    const size_t end = i;
    while (i > 0 && !marks[i - 1]) --i;
    remove(uint32_t(i), uint32_t(end));
  }
}

}  // namespace

// Also cuts arrays that are longer than frameCount.
void File::SizeFrames() {
  table1.resize(frameCount, 0);
  table3.resize(frameCount, 0);
  table4.resize(frameCount, 0);
  table2.resize(frameCount, 0);
  table5.resize(frameCount, 0);
  for (Bone& b : bones) {
    b.positionKeys.resize(frameCount, -1);
    b.rotationKeys.resize(frameCount, -1);
  }
}

// On failure f keeps whatever was read up to that point, so callers should use it only after true.
bool Read(const std::vector<uint8_t>& bytes, File& f, std::string& error) {
  f = File();
  error.clear();
  Reader r{bytes, 0, error};
  uint32_t boneCount = 0, frameCount = 0, rotations = 0, positions = 0, size = 0;
  if (!r.Get(boneCount, "header") || !r.Get(frameCount, "header") || !r.Get(rotations, "header") ||
      !r.Get(positions, "header"))
    return false;
  // Counts are checked against the bytes left before anything is allocated.
  if (uint64_t(rotations) * 16 + uint64_t(positions) * 12 > r.Remaining()) {
    error = "key counts beyond the file";
    return false;
  }
  f.rotationKeys.resize(size_t(rotations) * 4);
  f.positionKeys.resize(size_t(positions) * 3);
  if (!r.Bytes(f.rotationKeys.data(), f.rotationKeys.size() * 4, "rotation keys") ||
      !r.Bytes(f.positionKeys.data(), f.positionKeys.size() * 4, "position keys") || !r.Get(size, "record size"))
    return false;
  // The limit also bounds the scratch buffer that ReadRecords allocates.
  if (size == 0 || size > 4096) {
    error = "record size " + std::to_string(size);
    return false;
  }
  // 128 covers the two names, 8 the two key numbers per frame, and 61 the five 12-byte triples
  // plus the flag byte. The 11 bytes per frame below are the five tables: 1 + 4 + 1 + 1 + 4.
  const uint64_t boneBytes = 128 + uint64_t(frameCount) * 8 + 61;
  if (uint64_t(size) * 256 + uint64_t(boneCount) * boneBytes + uint64_t(frameCount) * 11 > r.Remaining()) {
    error = "bone or frame counts beyond the file";
    return false;
  }
  if (!ReadRecords(r, f, size, 0, 256)) return false;
  f.frameCount = frameCount;
  f.bones.resize(boneCount);
  for (Bone& b : f.bones) {
    b.positionKeys.resize(frameCount);
    b.rotationKeys.resize(frameCount);
    // The read order is the layout: triple5 comes before triple4, and Write has to match.
    if (!r.Bytes(b.name, 64, "bones") || !r.Bytes(b.secondName, 64, "bones") ||
        !r.Bytes(b.positionKeys.data(), size_t(frameCount) * 4, "bones") ||
        !r.Bytes(b.rotationKeys.data(), size_t(frameCount) * 4, "bones") || !r.Bytes(b.triple1, 12, "bones") ||
        !r.Bytes(b.triple2, 12, "bones") || !r.Bytes(b.triple3, 12, "bones") || !r.Get(b.flag, "bones") ||
        !r.Bytes(b.triple5, 12, "bones") || !r.Bytes(b.triple4, 12, "bones"))
      return false;
    // A name that fills its 64 bytes loses the last one to the terminator.
    b.name[63] = b.secondName[63] = 0;
    // Checking here lets later code index the key arrays with any number other than -1.
    for (int32_t k : b.positionKeys)
      if (k < -1 || (k >= 0 && uint32_t(k) >= positions)) {
        error = "position key number " + std::to_string(k) + " beyond the " + std::to_string(positions) + " keys";
        return false;
      }
    for (int32_t k : b.rotationKeys)
      if (k < -1 || (k >= 0 && uint32_t(k) >= rotations)) {
        error = "rotation key number " + std::to_string(k) + " beyond the " + std::to_string(rotations) + " keys";
        return false;
      }
  }
  f.table1.resize(frameCount);
  f.table2.resize(frameCount);
  f.table3.resize(frameCount);
  f.table4.resize(frameCount);
  f.table5.resize(frameCount);
  if (!r.Bytes(f.table1.data(), frameCount, "frame tables") ||
      !r.Bytes(f.table2.data(), size_t(frameCount) * 4, "frame tables") ||
      !r.Bytes(f.table3.data(), frameCount, "frame tables") || !r.Bytes(f.table4.data(), frameCount, "frame tables") ||
      !r.Bytes(f.table5.data(), size_t(frameCount) * 4, "frame tables"))
    return false;
  if (!ReadRecords(r, f, size, 256, 512) || !r.Bytes(f.gap.data(), kGapSize, "gap") ||
      !ReadRecords(r, f, size, 512, kRecordCount))
    return false;
  return true;
}

// Records go out at 44 bytes whatever size was read, so a file with another record size changes
// its layout when saved.
std::vector<uint8_t> Write(const File& f) {
  Writer w;
  w.Put(uint32_t(f.bones.size()));
  w.Put(f.frameCount);
  w.Put(f.RotationKeyCount());
  w.Put(f.PositionKeyCount());
  w.Bytes(f.rotationKeys.data(), size_t(f.RotationKeyCount()) * 16);
  w.Bytes(f.positionKeys.data(), size_t(f.PositionKeyCount()) * 12);
  w.Put(kRecordSize);
  WriteRecords(w, f, 0, 256);
  for (const Bone& b : f.bones) {
    w.Bytes(b.name, 64);
    w.Bytes(b.secondName, 64);
    // Frames past the end of a short array are written as -1, so the block length always agrees
    // with the frame count in the header.
    for (uint32_t i = 0; i < f.frameCount; ++i) w.Put(i < b.positionKeys.size() ? b.positionKeys[i] : -1);
    for (uint32_t i = 0; i < f.frameCount; ++i) w.Put(i < b.rotationKeys.size() ? b.rotationKeys[i] : -1);
    w.Bytes(b.triple1, 12);
    w.Bytes(b.triple2, 12);
    w.Bytes(b.triple3, 12);
    w.Put(b.flag);
    w.Bytes(b.triple5, 12);
    w.Bytes(b.triple4, 12);
  }
  // Copies the low bytes of a 32-bit value, which relies on a little-endian host. Frames missing
  // from a table become 0.
  auto table = [&](const auto& t, size_t each) {
    for (uint32_t i = 0; i < f.frameCount; ++i) {
      const uint32_t v = i < t.size() ? uint32_t(t[i]) : 0;
      w.Bytes(&v, each);
    }
  };
  table(f.table1, 1);
  table(f.table2, 4);
  table(f.table3, 1);
  table(f.table4, 1);
  table(f.table5, 4);
  WriteRecords(w, f, 256, 512);
  w.Bytes(f.gap.data(), kGapSize);
  WriteRecords(w, f, 512, kRecordCount);
  return w.b;
}

// Records that start before end keep their numbers. That suits Compact, which cuts only frames
// outside the finite used records.
void RemoveFrames(File& f, uint32_t first, uint32_t end) {
  end = std::min(end, f.frameCount);
  if (first >= end) return;
  const uint32_t d = end - first;
  EraseRange(f.table1, first, end);
  EraseRange(f.table2, first, end);
  EraseRange(f.table3, first, end);
  EraseRange(f.table4, first, end);
  EraseRange(f.table5, first, end);
  for (Bone& b : f.bones) {
    EraseRange(b.positionKeys, first, end);
    EraseRange(b.rotationKeys, first, end);
  }
  for (Record& r : f.records) {
    // The negated comparison also skips a record whose first is NaN.
    if (!r.used || !(r.first >= float(end))) continue;
    r.first -= float(d);
    r.last -= float(d);
    if (r.next != -1) r.next -= float(d);
  }
  f.frameCount -= d;
}

namespace {
// Removes keys [first, end) of a key array of `stride` floats per key and
// lowers the bones' key numbers of that kind that lie at or past end.
void RemoveKeys(File& f, std::vector<float>& keys, size_t stride, std::vector<int32_t> Bone::*numbers,
                uint32_t first, uint32_t end) {
  // Clips to whole keys. Key numbers inside the removed range are not changed, so the range should
  // hold no key that a bone still uses.
  end = std::min<uint32_t>(end, uint32_t(keys.size() / stride));
  if (first >= end) return;
  EraseRange(keys, size_t(first) * stride, size_t(end) * stride);
  for (Bone& b : f.bones)
    for (int32_t& k : b.*numbers)
      if (k != -1 && k >= int32_t(end)) k -= int32_t(end - first);
}
}  // namespace

void RemovePositionKeys(File& f, uint32_t first, uint32_t end) {
  RemoveKeys(f, f.positionKeys, 3, &Bone::positionKeys, first, end);
}

void RemoveRotationKeys(File& f, uint32_t first, uint32_t end) {
  RemoveKeys(f, f.rotationKeys, 4, &Bone::rotationKeys, first, end);
}

void Compact(File& f) {
  // Brings the per-frame arrays to one length before frames are cut from them.
  f.SizeFrames();
  std::vector<uint8_t> frames(f.frameCount, 0);
  for (const Record& r : f.records) {
    if (!r.used || !std::isfinite(r.first) || !std::isfinite(r.last)) continue;
    // A record from 2.5 to 4 marks frames 2, 3 and 4. With no frames the upper bound is -1 and the
    // loop does not run.
    const double from = std::max(0.0, std::floor(double(r.first)));
    const double to = std::min(double(f.frameCount) - 1, double(r.last));
    for (double i = from; i <= to; ++i) frames[size_t(i)] = 1;
  }
  RemoveUnmarked(frames, [&](uint32_t a, uint32_t b) { RemoveFrames(f, a, b); });

  // Marked after the frame removal, so keys used just by removed frames count as unused.
  std::vector<uint8_t> positions(f.PositionKeyCount(), 0), rotations(f.RotationKeyCount(), 0);
  for (const Bone& b : f.bones) {
    for (int32_t k : b.positionKeys)
      if (k >= 0 && size_t(k) < positions.size()) positions[size_t(k)] = 1;
    for (int32_t k : b.rotationKeys)
      if (k >= 0 && size_t(k) < rotations.size()) rotations[size_t(k)] = 1;
  }
  RemoveUnmarked(positions, [&](uint32_t a, uint32_t b) { RemovePositionKeys(f, a, b); });
  RemoveUnmarked(rotations, [&](uint32_t a, uint32_t b) { RemoveRotationKeys(f, a, b); });
}

}  // namespace anim
