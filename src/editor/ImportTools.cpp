/*
 * Builds one animation out of a folder of numbered model files, or compacts an animation file in
 * place. The two tool functions at the end take their path from ImportToolFile and hand it to the
 * functions in anim. The merge lays the models' frames end to end in a single File, so key numbers
 * and frame ranges are shifted by what earlier models added. Both tools build the complete result
 * in memory before they touch the disk.
 */
#include "editor/ImportTools.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "editor/Tools.h"
#include "persons/ModelFile.h"
#include "persons/ModelTable.h"

// While this is empty, both tools return without doing anything.
std::string ImportToolFile;

namespace anim {

namespace {

// An empty file counts as success and gives no bytes; false means that the file could not be
// opened.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The temporary file lies beside the target, so the rename stays within one folder. A failed write
// or rename removes it again.
bool WriteThroughTemporary(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  // The inner block has ended by now, so the stream is closed and its buffer flushed before the
  // file gets its final name.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Keeps the separator, so a file name can be appended directly: "a/b/003.msh" gives "a/b/". A bare
// file name gives an empty string, the current folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Copies bytes instead of casting, because a record is plain bytes and the offset need not be
// aligned for floats. The record must reach 12 bytes past the offset.
void Triple(const uint8_t* record, size_t at, float out[3]) { std::memcpy(out, record + at, 12); }

}  // namespace

int MergeNumberedModels(const std::string& chosenFile, File& out, const LogLine& log) {
  out = File();
  const std::string folder = FolderOf(chosenFile);
  uint32_t framesSoFar = 0;
  int merged = 0;
  for (int n = 0; n < kRecordCount; ++n) {
    out.records[size_t(n)].used = 0;
    char name[16];
    std::string path;
    std::vector<uint8_t> bytes;
    const char* formats[] = {"%3.3d.msh", "%2.2d.msh", "%1.1d.msh"};
    const int limits[] = {kRecordCount, 100, 10};
    // The first name that opens wins: number 7 tries 007.msh, 07.msh and 7.msh, number 42 only
    // 042.msh and 42.msh.
    for (int k = 0; k < 3 && path.empty(); ++k) {
      if (n >= limits[k]) continue;
      std::snprintf(name, sizeof name, formats[k], n);
      if (ReadWhole(folder + name, bytes)) path = folder + name;
    }
    if (path.empty()) continue;
    auto model = std::make_unique<ModelRecord>();
    ReadMeshBytes(model.get(), bytes.data(), bytes.size(), path, 1, 0, 0, 0);
    if (!model->Loaded) {
      if (log) log("model " + path + " cannot be read: left out of the animation");
      continue;
    }
    const ModelRecord& m = *model;
    const uint32_t rotationsSoFar = out.RotationKeyCount(), positionsSoFar = out.PositionKeyCount();
    // The skeleton comes from the first model that loads, whatever its number. Bones that only
    // later models have are dropped below.
    if (merged == 0) {
      // The first model gives the skeleton.
      for (const ModelBone& b : m.Bones) {
        Bone bone;
        std::memcpy(bone.name, b.record.data() + 80, 64);
        bone.name[63] = 0;
        std::memcpy(bone.secondName, bone.name, 64);
        Triple(b.record.data(), 208, bone.triple1);
        Triple(b.record.data(), 220, bone.triple2);
        Triple(b.record.data(), 232, bone.triple3);
        bone.flag = b.record[244];
        Triple(b.record.data(), 320, bone.triple4);
        Triple(b.record.data(), 332, bone.triple5);
        out.bones.push_back(bone);
      }
    }
    Record& r = out.records[size_t(n)];
    r.first = float(framesSoFar);
    // The last frame is inclusive: a 30-frame model after 50 frames covers 50 to 79, and the next
    // one starts at 80.
    r.last = float(framesSoFar) + float(m.FrameCount) - 1;
    r.next = -1;
    r.speed = 1;
    r.extra = 0;
    r.used = 1;
    r.rest.fill(0);
    // The keys, each quaternion normalised.
    for (uint32_t k = 0; k < m.RotationKeyCount && (k + 1) * 4 <= m.RotationKeys.size(); ++k) {
      const float* q = &m.RotationKeys[size_t(k) * 4];
      const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
      // A quaternion of length zero cannot be normalised and becomes the identity (0, 0, 0, 1).
      for (int c = 0; c < 4; ++c) out.rotationKeys.push_back(len > 0 ? q[c] / len : (c == 3 ? 1.0f : 0.0f));
    }
    // Counts the keys really appended, which may be fewer than the model declares, so the range
    // checks below hold for the merged table.
    const uint32_t addedRotations = out.RotationKeyCount() - rotationsSoFar;
    // Only whole triples are copied: 10 stored floats with 4 declared keys give 9 floats, three
    // keys.
    const size_t positions = std::min<size_t>(size_t(m.PositionKeyCount) * 3, m.PositionKeys.size());
    out.positionKeys.insert(out.positionKeys.end(), m.PositionKeys.begin(),
                            m.PositionKeys.begin() + std::ptrdiff_t(positions - positions % 3));
    const uint32_t addedPositions = out.PositionKeyCount() - positionsSoFar;
    // The count must be raised before SizeFrames, since the loop below writes key numbers at
    // framesSoFar + f for this model's frames.
    out.frameCount = framesSoFar + m.FrameCount;
    out.SizeFrames();
    // Bones of this model found in the skeleton take its key numbers.
    for (const ModelBone& b : m.Bones) {
      Bone* target = nullptr;
      for (Bone& s : out.bones)
        if (strncasecmp(s.name, reinterpret_cast<const char*>(b.record.data() + 80), 64) == 0) target = &s;
      if (!target) continue;
      for (uint32_t f = 0; f < m.FrameCount; ++f) {
        // Frames beyond the bone's own list refer to no key. With 40 rotation keys merged earlier,
        // the model's key 3 becomes 43.
        const int32_t rk = f < b.rotationKeys.size() ? b.rotationKeys[f] : -1;
        const int32_t pk = f < b.positionKeys.size() ? b.positionKeys[f] : -1;
        // Key numbers outside the model's own keys refer to nothing.
        target->rotationKeys[framesSoFar + f] =
            rk >= 0 && uint32_t(rk) < addedRotations ? rk + int32_t(rotationsSoFar) : -1;
        target->positionKeys[framesSoFar + f] =
            pk >= 0 && uint32_t(pk) < addedPositions ? pk + int32_t(positionsSoFar) : -1;
      }
    }
    framesSoFar += m.FrameCount;
    ++merged;
  }
  // If model 5 exists and 133 does not, record 133 gets the same frame range as record 5, and the
  // other way round. When both exist, each keeps its own.
  for (int n = 0; n < 128; ++n) {
    Record& a = out.records[size_t(n)];
    Record& b = out.records[size_t(n) + 128];
    if (a.used && !b.used)
      b = a;
    else if (!a.used && b.used)
      a = b;
  }
  return merged;
}

bool WriteMergedAnimation(const std::string& chosenFile, const LogLine& log) {
  File f;
  MergeNumberedModels(chosenFile, f, log);
  const std::string path = FolderOf(chosenFile) + "full.anm";
  if (!WriteThroughTemporary(path, Write(f))) {
    if (log) log("the animation " + path + " cannot be written");
    return false;
  }
  return true;
}

bool CompactAnimationFile(const std::string& path, const LogLine& log) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, bytes)) {
    if (log) log("the animation " + path + " cannot be opened");
    return false;
  }
  File f;
  std::string error;
  if (!Read(bytes, f, error)) {
    if (log) log("the animation " + path + " is damaged (" + error + "): left as it is");
    return false;
  }
  // Works on the parsed copy; the file itself changes only at the rename inside
  // WriteThroughTemporary.
  Compact(f);
  if (!WriteThroughTemporary(path, Write(f))) {
    if (log) log("the animation " + path + " cannot be written back");
    return false;
  }
  return true;
}

}  // namespace anim

namespace {
void ToolLog(const std::string& line) { ToolLogLine("import", line); }
}  // namespace

// The success line goes to stderr here; failures have already been reported through ToolLog.
void ImportModelTool() {
  if (ImportToolFile.empty()) return;
  if (anim::WriteMergedAnimation(ImportToolFile, ToolLog))
    std::fprintf(stderr, "import: wrote the merged animation beside %s\n", ImportToolFile.c_str());
}

void ImportAnimationTool() {
  if (ImportToolFile.empty()) return;
  if (anim::CompactAnimationFile(ImportToolFile, ToolLog))
    std::fprintf(stderr, "import: compacted %s\n", ImportToolFile.c_str());
}
