/*
 * Parses a mesh file held in memory into a ModelRecord and builds the Direct3D buffers that draw
 * it. LoadMeshFile opens the file and hands its bytes to ReadMeshBytes, which checks version and
 * tag and lets ReadBody read the sections in file order through a bounded Reader. A bad section
 * throws FileFault, which ReadMeshBytes catches, logs and answers with an emptied record. After
 * the read the index buffers are filled, and models not loaded for collision also get vertex
 * buffers, bone order and bone kinds. Multi-bone models share one software-skinning buffer, which
 * grows when a model needs more.
 */
#include "persons/models/ModelFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log/LogMgr.h"
#include "persons/SurfaceMaterialUse.h"
#include "core/Config.h"
#include "base/files/ResourceManager.h"
#include "core/ProgramModes.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "platform/d3d9/d3d9.h"
#include "base/winapi/d3dx_math.h"
#include "platform/win32/window.h"
#include "device/RenderDevice.h"
#include "persons/models/ModelMaterialTextures.h"

IDirect3DVertexBuffer9* SoftwareSkinBuffer = nullptr;
uint32_t SoftwareSkinBufferSize = 0;

// The object count drops only when a buffer exists, matching the increment in NewVertexBuffer. The
// size goes back to 0 with the buffer, so the size test in BuildVertexBuffers allocates a new one
// for the next multi-bone model.
void ReleaseSoftwareSkinBuffer() {
  if (SoftwareSkinBuffer) --DeviceObjectCount;
  SafeRelease(SoftwareSkinBuffer);
  SoftwareSkinBufferSize = 0;
}

// The name is cut after its first dot, so "a.b.mdl" becomes "a.msh". A name without a dot gives an
// empty string, on which LoadMeshFile stops without opening anything.
std::string MeshFileName(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return std::string();
  return name.substr(0, dot + 1) + "msh";
}

// Maps each component from -1..1 to a byte and packs x into bits 16 to 23, y into 8 to 15 and z
// into 0 to 7; the top byte stays 0. The fraction is cut off, so 0 becomes 127, 1 becomes 255 and
// -1 becomes 0.
uint32_t PackUnitVector(const float v[3]) {
  auto b = [](float c) -> uint32_t {
    const float x = 127.5f * (1.0f + c);
    // Written as a negated test so that a NaN also ends here as 0 instead of reaching the integer
    // cast.
    if (!(x > 0.0f)) return 0;
    if (x >= 255.0f) return 255;
    return static_cast<uint32_t>(x);
  };
  return (b(v[0]) << 16) | (b(v[1]) << 8) | b(v[2]);
}

namespace {

// Destination sizes of the sized record groups.
constexpr uint32_t kBoneRecordSize = 476, kMaterialRecordSize = 1944, kBoneBoxSize = 408, kColliderSize = 76,
                   kAttachmentSize = 172, kMorphSize = 164, kBonePhysicsSize = 188, kAuxMeshSize = 108;
// Limits of the format: 16-bit vertex indices, 256 bones.
constexpr uint32_t kMaxVertices = 65536, kMaxBones = 256;
constexpr float kDegToRad = 0.017453292f;

// A fault of the file: the reader stops and logs why.
struct FileFault {
  std::string what;
};

// Bounded reading over the file's bytes; every read past the end is a fault.
class Reader {
 public:
  // The reader keeps a pointer to the caller's bytes and copies nothing, so the buffer must
  // outlive it.
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Remaining() const { return size_ - pos_; }
  void Bytes(void* dst, size_t n, const char* what) {
    // The size is compared with what remains, not added to the position, so a huge n cannot wrap
    // around. As pos_ moves only after this test, it stays at or below size_.
    if (n > Remaining()) throw FileFault{std::string("cut short in ") + what};
    // An empty vector may hand in a null destination, which memcpy must not get even for zero
    // bytes.
    if (n) std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
  }
  // The count is 64-bit so that callers can multiply a 32-bit count from the file by an element
  // size without wrapping.
  void Skip(uint64_t n, const char* what) {
    if (n > Remaining()) throw FileFault{std::string("cut short in ") + what};
    pos_ += size_t(n);
  }
  template <typename T>
  T Get(const char* what) {
    T v;
    Bytes(&v, sizeof v, what);
    return v;
  }
  // Checks that count elements of elementSize bytes remain, before any
  // allocation sized by the count.
  void Need(uint64_t count, uint64_t elementSize, const char* what) {
    // Division avoids the overflow that count times size could have. With 100 bytes left and
    // 12-byte elements, 100 / 12 = 8, so a count of 8 passes and 9 is a fault.
    if (elementSize && count > Remaining() / elementSize) throw FileFault{std::string("cut short in ") + what};
  }
  // A record size S of a sized group: no larger than the destination.
  uint32_t RecordSize(uint32_t destination, const char* what) {
    // A stored size below the destination is accepted: the record is then read short, and the rest
    // of the destination keeps its zeros or presets.
    const uint32_t s = Get<uint32_t>(what);
    if (s > destination)
      throw FileFault{std::string("record size ") + std::to_string(s) + " of " + what + " is larger than " +
                      std::to_string(destination)};
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

template <typename T>
T At(const uint8_t* record, size_t offset) {
  // Record fields are copied out with memcpy because a byte buffer gives no promise of alignment
  // for the type read from it.
  T v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}
template <typename T>
void Put(uint8_t* record, size_t offset, T v) {
  std::memcpy(record + offset, &v, sizeof v);
}

void Identity(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void ReadVec4s(Reader& r, std::vector<float>& out, uint32_t n, uint32_t slots, float w, const char* what) {
  // Three floats are stored per vertex and four kept. The array covers all slots, which must be at
  // least n; entries from n up stay zero, w included. The size is checked before the allocation.
  r.Need(n, 12, what);
  out.assign(size_t(slots) * 4, 0.0f);
  for (uint32_t i = 0; i < n; ++i) {
    r.Bytes(&out[size_t(i) * 4], 12, what);
    out[size_t(i) * 4 + 3] = w;
  }
}

void CheckIndex(uint32_t index, uint32_t limit, const char* what) {
  if (index >= limit)
    throw FileFault{std::string(what) + " index " + std::to_string(index) + " is not below " + std::to_string(limit)};
}

// Reads one sized record over a cleared (or preset) destination.
void ReadSized(Reader& r, uint8_t* dst, uint32_t stored, const char* what) { r.Bytes(dst, stored, what); }

// Parses the named fields of a bone record into the bone.
void ParseBone(ModelBone& b) {
  const uint8_t* rec = b.record.data();
  std::memcpy(b.skinOffset, rec + 16, 64);
  std::memcpy(b.name, rec + 80, 64);
  // The name fields are fixed 64-byte blocks that may come without a terminator, so the last byte
  // is forced to zero.
  b.name[63] = 0;
  std::memcpy(b.parentName, rec + 144, 64);
  b.parentName[63] = 0;
  std::memcpy(b.pose, rec + 208, 36);
  std::memcpy(b.bind, rec + 256, 64);
  std::memcpy(b.factors, rec + 344, 64);
}

void ReadBones(Reader& r, ModelRecord& m, uint32_t slots) {
  const uint32_t s = r.RecordSize(kBoneRecordSize, "bones");
  m.Bones.resize(m.BoneCount);
  for (uint32_t i = 0; i < m.BoneCount; ++i) {
    ModelBone& b = m.Bones[i];
    // The 16 factors start at 1 before the read, so a shorter stored record leaves the ones it
    // lacks neutral. With a record size of 380 the file supplies the first nine, (380 - 344) / 4,
    // and the other seven stay 1.
    for (int k = 0; k < 16; ++k) Put<float>(b.record.data(), 344 + 4 * k, 1.0f);
    ReadSized(r, b.record.data(), s, "bones");
    ParseBone(b);
    b.animated = 1;
    b.kind = 0;
    // Written after the read, so whatever the file stored in this byte is replaced.
    Put<uint8_t>(b.record.data(), 252, 1);
    // The first word of the record is the length of the rigid vertex list that follows it; the two
    // key index lists come next, with one entry per frame.
    const uint32_t n = At<uint32_t>(b.record.data(), 0);
    r.Need(n, 2, "rigid vertex list");
    b.rigidVertices.resize(n);
    r.Bytes(b.rigidVertices.data(), size_t(n) * 2, "rigid vertex list");
    for (uint16_t v : b.rigidVertices) CheckIndex(v, slots, "rigid vertex");
    r.Need(m.FrameCount, 8, "bone key indices");
    b.rotationKeys.resize(m.FrameCount);
    b.positionKeys.resize(m.FrameCount);
    r.Bytes(b.rotationKeys.data(), size_t(m.FrameCount) * 4, "rotation key indices");
    r.Bytes(b.positionKeys.data(), size_t(m.FrameCount) * 4, "position key indices");
    // The cast turns a negative index into a very large one, so the single upper limit rejects
    // both kinds of bad index.
    for (int32_t k : b.rotationKeys) CheckIndex(uint32_t(k), m.RotationKeyCount, "rotation key");
    for (int32_t k : b.positionKeys) CheckIndex(uint32_t(k), m.PositionKeyCount, "position key");
  }
}

void ReadWeighted(Reader& r, ModelRecord& m, uint32_t slots) {
  r.Need(m.WeightedCount, 4, "weighted vertices");
  m.Weighted.resize(m.WeightedCount);
  std::vector<uint16_t> bones;
  std::vector<float> weights;
  std::vector<uint8_t> used;
  for (WeightedVertex& w : m.Weighted) {
    // Each entry is a vertex, an influence count, then all its bones and after them all its
    // weights: 2 + 4 = 6 bytes an influence.
    w.vertex = r.Get<uint16_t>("weighted vertices");
    CheckIndex(w.vertex, slots, "weighted vertex");
    const uint16_t count = r.Get<uint16_t>("weighted vertices");
    r.Need(count, 6, "weighted vertex influences");
    bones.resize(count);
    weights.resize(count);
    r.Bytes(bones.data(), size_t(count) * 2, "weighted vertex bones");
    r.Bytes(weights.data(), size_t(count) * 4, "weighted vertex weights");
    // Bone numbers from 0x7FFF up skip the range check because the sort below never picks them.
    for (uint16_t b : bones)
      if (b < 0x7FFF) CheckIndex(b, m.BoneCount, "weighted vertex bone");
    // Sorted by weight, largest first; of equal weights the later wins;
    // bones 0x7FFF and above are never taken.
    used.assign(count, 0);
    w.bones.assign(count, 0xFFFF);
    w.weights.assign(count, 0.0f);
    // Selection sort: each round takes the largest weight not yet used. Weights 0.2, 0.5, 0.5 come
    // out as entries 2, 1, 0, since the >= test lets the later of two equals win. As best starts
    // at 0, a negative weight is not picked.
    for (uint16_t out = 0; out < count; ++out) {
      float best = 0.0f;
      int pick = -1;
      for (uint16_t k = 0; k < count; ++k) {
        if (used[k] || bones[k] >= 0x7FFF) continue;
        if (weights[k] >= best) {
          best = weights[k];
          pick = k;
        }
      }
      // With nothing left to pick, the remaining places keep bone 0xFFFF and weight 0.
      // BuildPalette leaves that number out because it is above any bone count.
      if (pick < 0) continue;
      used[size_t(pick)] = 1;
      w.bones[out] = bones[size_t(pick)];
      w.weights[out] = weights[size_t(pick)];
    }
  }
}

// A material record buffer, cleared and preset.
void PresetMaterial(uint8_t* rec) {
  std::memset(rec, 0, kMaterialRecordSize);
  // These defaults hold when the stored record ends before their offsets. They are the offsets
  // from which RowFromRecord takes the specular, back light and parallax values.
  Put<float>(rec, 1920, 32.0f);
  Put<uint8_t>(rec, 1924, 255);
  Put<uint8_t>(rec, 1936, 255);
  Put<int32_t>(rec, 1928, -1);
  Put<uint32_t>(rec, 1932, 0xFFA5A5A5u);
}

MaterialRow RowFromRecord(const uint8_t* rec) {
  MaterialRow row;
  row.BlendMode = rec[1904];
  row.AlphaRef = rec[1905];
  row.CullMode = rec[1906];
  row.Attribute1907 = rec[1907];
  row.VideoTexture = rec[1916];
  row.TextureLoadFlag = rec[1917];
  row.Burnable = rec[1918];
  row.Attribute1919 = rec[1919];
  row.SpecularAlpha = rec[1924];
  row.SpecularMode = rec[1925];
  row.BackLight = rec[1936];
  row.Attribute1937 = rec[1937];
  row.Attribute1624 = rec[1624];
  // Scroll speeds are stored in thousandths: 250 in the file becomes 0.25.
  row.ScrollSpeedU = At<float>(rec, 264) * 0.001f;
  row.ScrollSpeedV = At<float>(rec, 268) * 0.001f;
  row.BumpRaw = At<float>(rec, 812);
  row.Attribute1908 = At<float>(rec, 1908);
  row.SpecularPower = At<float>(rec, 1920);
  row.ParallaxHiColor = At<uint32_t>(rec, 1928);
  row.ParallaxLoColor = At<uint32_t>(rec, 1932);
  row.Attribute1940 = At<int32_t>(rec, 1940);
  return row;
}

void LoadTexturesOf(const uint8_t* rec, ModelRecord& m, int i) {
  MaterialFileRecord file;
  std::memcpy(file.diffuse, rec, kMaterialNameLength - 1);
  LoadMaterialTextures(&file, &m, i, m.KeepBetweenLevels);
  // One material with a height map marks the whole model. The flag is only ever raised here;
  // ReadBody clears it just before the materials are read.
  if (file.heightMap[0] && ParallaxMapping) m.HasHeightMap = 1;
}

IDirect3DDevice9* Device() { return RenderDevice.device; }

// Returns null without a device, for zero bytes or when creation fails, so callers must test the
// result. DeviceObjectCount rises only for a buffer that exists, and whoever releases it has to
// lower the count again.
IDirect3DVertexBuffer9* NewVertexBuffer(uint32_t bytes, D3DPOOL pool) {
  IDirect3DDevice9* device = Device();
  IDirect3DVertexBuffer9* vb = nullptr;
  if (!device || bytes == 0) return nullptr;
  if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, pool, &vb, nullptr))) return nullptr;
  ++DeviceObjectCount;
  return vb;
}

IDirect3DIndexBuffer9* NewIndexBuffer(uint32_t bytes) {
  IDirect3DDevice9* device = Device();
  IDirect3DIndexBuffer9* ib = nullptr;
  if (!device || bytes == 0) return nullptr;
  if (FAILED(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr)))
    return nullptr;
  ++DeviceObjectCount;
  return ib;
}

// Copies each material's index list into its index buffer and fills the
// auxiliary meshes' vertex buffers (24 bytes a vertex: position and zeros);
// the index lists are freed afterwards.
void FillModelIndexBuffers(ModelRecord& m) {
  for (MaterialRow& row : m.MaterialRows) {
    void* data = nullptr;
    if (row.indexBuffer && !row.indices.empty() && SUCCEEDED(row.indexBuffer->Lock(0, 0, &data, 0))) {
      std::memcpy(data, row.indices.data(), row.indices.size() * 2);
      row.indexBuffer->Unlock();
    }
    // Swapping with an empty temporary gives the memory back, which clear() would not. The list
    // goes even when there was no buffer to copy it into, so code that needs the triangles
    // afterwards must use the model's own Triangles.
    std::vector<uint16_t>().swap(row.indices);
  }
  for (ModelAuxMesh& aux : m.AuxMeshes) {
    void* data = nullptr;
    if (!aux.vertexBuffer || SUCCEEDED(aux.vertexBuffer->Lock(0, 0, &data, 0)) == false) continue;
    uint8_t* out = static_cast<uint8_t*>(data);
    // Three floats a vertex in memory become 24 bytes in the buffer, the size ReadAuxMeshes
    // allocated: 10 vertices are 30 floats and 240 bytes.
    const size_t count = aux.vertices.size() / 3;
    std::memset(out, 0, count * 24);
    for (size_t v = 0; v < count; ++v) std::memcpy(out + v * 24, &aux.vertices[v * 3], 12);
    aux.vertexBuffer->Unlock();
  }
}

// On true the buffer is locked and the caller must unlock it; on false nothing is left to unlock.
bool LockFill(IDirect3DVertexBuffer9* vb, uint8_t** out) {
  void* data = nullptr;
  if (!vb || FAILED(vb->Lock(0, 0, &data, 0)) || !data) return false;
  *out = static_cast<uint8_t*>(data);
  return true;
}

// Both layouts take 32 bytes a vertex. The packed one holds position at 0, normal at 12, texture
// coordinates at 16, tangent at 24 and binormal at 28, the three directions as one word each. The
// plain one spends 12 bytes on the normal, puts the texture coordinates at 24 and has no tangent
// frame.
void FillRigid(ModelRecord& m, bool packed) {
  uint8_t* out = nullptr;
  if (!LockFill(m.VertexBuffer, &out)) {
    ENGINE_LOG(3, "model \"%s\": its vertex buffer cannot be filled", m.Name);
    return;
  }
  for (uint32_t v = 0; v < m.VertexCount; ++v) {
    uint8_t* o = out + size_t(v) * 32;
    std::memcpy(o, &m.Positions[size_t(v) * 4], 12);
    if (packed) {
      Put<uint32_t>(o, 12, PackUnitVector(&m.Normals[size_t(v) * 4]));
      std::memcpy(o + 16, &m.TexCoords[size_t(v) * 2], 8);
      Put<uint32_t>(o, 24, PackUnitVector(&m.Tangents[size_t(v) * 4]));
      Put<uint32_t>(o, 28, PackUnitVector(&m.Binormals[size_t(v) * 4]));
    } else {
      std::memcpy(o + 12, &m.Normals[size_t(v) * 4], 12);
      std::memcpy(o + 24, &m.TexCoords[size_t(v) * 2], 8);
    }
  }
  m.VertexBuffer->Unlock();
}

}  // namespace

// Writes for each vertex up to four palette numbers, one byte each, and their weights, and returns
// the largest influence count met. Numbers 3 and 7 pack to 0x0703, the heaviest influence in the
// low byte because ReadWeighted sorted them. Numbers are cut to 8 bits.
uint32_t FillPaletteWords(ModelRecord& m, const std::vector<int>& paletteOf, uint32_t slots) {
  // A bone outside the table, such as the 0xFFFF of an unfilled influence, gets number 0;
  // ReadWeighted gave it weight 0, so it adds nothing.
  auto number = [&](uint32_t bone) { return bone < paletteOf.size() ? uint32_t(paletteOf[bone] & 0xFF) : 0u; };
  m.PaletteIndices.assign(slots, 0);
  m.PaletteWeights.assign(size_t(slots) * 4, 0.0f);
  uint32_t most = 0;
  for (const WeightedVertex& w : m.Weighted) {
    const size_t count = w.bones.size();
    most = std::max<uint32_t>(most, uint32_t(count));
    // Vertices skipped here keep zero indices and weights unless a bone's rigid list sets them
    // below.
    if (count < 1 || count > 4 || w.vertex >= slots) continue;
    uint32_t packed = 0;
    for (size_t k = 0; k < count; ++k) {
      packed |= number(w.bones[k]) << (8 * k);
      m.PaletteWeights[size_t(w.vertex) * 4 + k] = k < w.weights.size() ? w.weights[k] : 0.0f;
    }
    m.PaletteIndices[w.vertex] = packed;
  }
  for (uint32_t b = 0; b < m.BoneCount && b < m.Bones.size(); ++b)
    for (uint16_t v : m.Bones[b].rigidVertices) {
      if (v >= slots) continue;
      // Rigid vertices follow one bone with full weight. This pass runs second, so it overrides
      // the first for a vertex found in both lists.
      m.PaletteIndices[v] = number(b);
      float* wt = &m.PaletteWeights[size_t(v) * 4];
      wt[0] = 1.0f;
      wt[1] = wt[2] = wt[3] = 0.0f;
    }
  return most;
}

// Interleaves the vertex arrays for skinning in the vertex shader: position 12 bytes, packed
// normal 4, texture coordinates 8, four weights 16 and palette indices 4 make 44; packed tangent
// and binormal bring it to 52. FillPaletteWords must have run first, and the vertex arrays must
// not have been freed yet.
void FillShaderSkinning(ModelRecord& m) {
  uint8_t* out = nullptr;
  if (!LockFill(m.SkinningBuffer, &out)) {
    ENGINE_LOG(3, "model \"%s\": its skinning buffer cannot be filled", m.Name);
    return;
  }
  const bool tangents = m.SkinningStride == 52;
  const uint32_t stride = tangents ? 52 : 44;
  for (uint32_t v = 0; v < m.VertexCount; ++v) {
    uint8_t* o = out + size_t(v) * stride;
    std::memcpy(o, &m.Positions[size_t(v) * 4], 12);
    Put<uint32_t>(o, 12, PackUnitVector(&m.Normals[size_t(v) * 4]));
    std::memcpy(o + 16, &m.TexCoords[size_t(v) * 2], 8);
    std::memcpy(o + 24, &m.PaletteWeights[size_t(v) * 4], 16);
    Put<uint32_t>(o, 40, m.PaletteIndices[v]);
    if (tangents) {
      Put<uint32_t>(o, 44, PackUnitVector(&m.Tangents[size_t(v) * 4]));
      Put<uint32_t>(o, 48, PackUnitVector(&m.Binormals[size_t(v) * 4]));
    }
  }
  m.SkinningBuffer->Unlock();
}

namespace {

// The shader-skinning palette of the model's own bones, with the per-vertex
// palette indices and weights.
void BuildPalette(ModelRecord& m, uint32_t slots) {
  // Only bones that move a vertex get a palette entry, numbered in bone order. If bones 1 and 4
  // out of five are used, Palette is {1, 4} and paletteOf[4] is 1.
  std::vector<int> paletteOf(m.BoneCount, -1);
  std::vector<uint8_t> usedBone(m.BoneCount, 0);
  for (const WeightedVertex& w : m.Weighted)
    for (uint16_t b : w.bones)
      if (b < m.BoneCount) usedBone[b] = 1;
  for (uint32_t b = 0; b < m.BoneCount; ++b)
    if (!m.Bones[b].rigidVertices.empty()) usedBone[b] = 1;
  m.Palette.clear();
  for (uint32_t b = 0; b < m.BoneCount; ++b)
    if (usedBone[b]) {
      paletteOf[b] = int(m.Palette.size());
      m.Palette.push_back(uint16_t(b));
    }
  // Unused bones go from -1 to 0; otherwise masking to a byte would turn them into palette number
  // 255.
  for (int& p : paletteOf) p = std::max(p, 0);
  const uint32_t most = FillPaletteWords(m, paletteOf, slots);
  // The influence count is held between 2 and 4, so a model with only rigid vertices still reports
  // 2.
  m.MaxInfluences = std::min<uint32_t>(std::max<uint32_t>(most, 2), 4);
}

// Positions are left out on purpose: they stay in memory with the triangles after the other arrays
// are gone.
void FreeVertexArrays(ModelRecord& m) {
  std::vector<float>().swap(m.Normals);
  std::vector<float>().swap(m.Tangents);
  std::vector<float>().swap(m.Binormals);
  std::vector<float>().swap(m.TexCoords);
}

// Chooses the vertex layouts from the settings and the model, then creates the buffers. A model
// with at most one bone gets one static buffer; with more bones it gets a texture coordinate
// buffer, a share in the software-skinning buffer, a palette and, when the new renderer is on, a
// buffer for shader skinning.
void BuildVertexBuffers(ModelRecord& m, uint32_t slots, uint8_t normalMapRequest) {
  const bool normalMapping = BumpMapping != 0;
  bool tangentFrame = normalMapping && (m.NormalMapped || normalMapRequest);
  // Parallax mapping asks for tangents even with normal mapping off, but only for models of at
  // most one bone. HasHeightMap is already final here because the materials were read before.
  if (m.BoneCount <= 1 && ParallaxMapping && m.HasHeightMap) tangentFrame = true;
  const bool shaderSkinning = NewRendererSwitch != 0;
  const bool volumetric = m.VolumetricKind != 0;
  if (m.BoneCount <= 1) {
    const bool wide = tangentFrame && !shaderSkinning && !volumetric;
    m.VertexStride = wide ? 56 : 32;
    m.VertexBuffer = NewVertexBuffer(slots * m.VertexStride, D3DPOOL_MANAGED);
    if (m.BoneCount == 1 && m.VertexBuffer) {
      // Volumetric models use the packed layout whatever the renderer, and PackedLayout tells
      // later code which of the two 32-byte layouts the buffer holds.
      if ((tangentFrame || volumetric) && (shaderSkinning || volumetric)) {
        m.PackedLayout = 1;
        FillRigid(m, true);
      } else if (!tangentFrame && !volumetric) {
        FillRigid(m, false);
      }
    }
    return;
  }
  m.TexCoordBuffer = NewVertexBuffer(slots * 8, D3DPOOL_MANAGED);
  uint8_t* out = nullptr;
  if (LockFill(m.TexCoordBuffer, &out)) {
    std::memcpy(out, m.TexCoords.data(), size_t(m.VertexCount) * 8);
    m.TexCoordBuffer->Unlock();
  }
  m.SoftwareSkinStride = tangentFrame ? 64 : 32;
  const uint32_t need = slots * m.SoftwareSkinStride;
  // The shared buffer is replaced only by a larger one. A model of 5000 slots with tangents needs
  // 5000 * 64 = 320000 bytes. If creation fails, the size stays 0 from the release and the next
  // multi-bone model tries again.
  if (SoftwareSkinBufferSize < need && Device()) {
    ReleaseSoftwareSkinBuffer();
    SoftwareSkinBuffer = NewVertexBuffer(need, D3DPOOL_MANAGED);
    if (SoftwareSkinBuffer) SoftwareSkinBufferSize = need;
  }
  // The palette has to exist before FillShaderSkinning, which copies its indices and weights into
  // the buffer.
  BuildPalette(m, slots);
  if (shaderSkinning) {
    m.SkinningStride = tangentFrame ? 52 : 44;
    m.SkinningBuffer = NewVertexBuffer(slots * m.SkinningStride, D3DPOOL_MANAGED);
    if (m.SkinningBuffer) FillShaderSkinning(m);
  }
}

struct SpecialName {
  const char* name;
  uint8_t kind;
  // Place in ModelRecord::SpecialBones; with -1 the bone gets its kind but its index is not kept.
  int stored;  // SpecialBone index, -1 none
};

// Looks up the known bone names, marks the bones found with a kind and keeps the indices of some
// of them. A stored entry is negative when the model lacks the bone, so users must test it.
void FindSpecialBones(ModelRecord& m) {
  static const SpecialName table[] = {
      {"Bip01 R Hand", 5, kBoneRightHand},  {"Bip01 L Hand", 4, kBoneLeftHand},
      {"Bip01 Head", 1, kBoneHead},         {"Bip01 L Forearm", 3, kBoneLeftForearm},
      {"Bip01 R Forearm", 2, kBoneRightForearm}, {"Bip01 L Foot", 6, kBoneLeftFoot},
      {"Bip01 R Foot", 7, kBoneRightFoot},  {"Bip01 L Calf", 8, -1},
      {"Bip01 R Calf", 9, -1},              {"Bip01 Neck", 10, kBoneNeck},
      {nullptr, 11, -1},                    {"Bip01 Spine1", 12, kBoneSpine1},
      {"Bip01 Spine", 13, kBoneSpine},      {"Bip01 L UpperArm", 14, -1},
      {"Bip01 R UpperArm", 15, -1},         {"Bip01 Spine2", 16, -1},
      {"Bip01 Pelvis", 17, kBonePelvis},    {"Bone_Strelba", 18, -1},
      {"Glavni_Vint_Bone11", 19, -1},       {"Contr_Vint_Bone03", 20, -1},
      {"Bip01 Spine3", 21, -1},
  };
  for (const SpecialName& s : table) {
    int bone;
    // The entry without a name stands for two: "Bone01" is tried only when there is no "Pulemet".
    if (!s.name) {
      bone = FindBoneIndex("Pulemet", &m);
      if (bone < 0) bone = FindBoneIndex("Bone01", &m);
    } else {
      // The model counts as rigid until "Bip01 Spine1" is found. MarkLowerBody may still lift this
      // for a model that has a bone of kind 11.
      if (s.kind == 12) m.RigidModel = 1;
      bone = FindBoneIndex(s.name, &m);
      if (s.kind == 12 && bone >= 0) m.RigidModel = 0;
    }
    if (bone >= 0) m.Bones[size_t(bone)].kind = s.kind;
    if (s.stored >= 0) m.SpecialBones[s.stored] = bone;
  }
  m.SpecialBones[kBoneRoot] = FindBoneIndex("Bip01", &m);
  // The kind is copied back into the raw record, so code reading byte 472 sees the same value.
  for (ModelBone& b : m.Bones) b.record[472] = b.kind;
}

// Clears lowerBody on bones of kind 11 and 12 and passes that down to their descendants. BoneOrder
// must list parents before children, since a bone looks at the value its parent has already
// received.
void MarkLowerBody(ModelRecord& m) {
  for (int32_t i : m.BoneOrder) {
    if (i < 0 || size_t(i) >= m.Bones.size()) continue;
    ModelBone& b = m.Bones[size_t(i)];
    if (b.kind == 12 || b.kind == 11) {
      b.lowerBody = 0;
      // Finding either kind in the bone order makes the model non-rigid, even without the spine
      // bone.
      m.RigidModel = 0;
    } else if (b.parent >= 0 && m.Bones[size_t(b.parent)].lowerBody == 0 &&
               !(strncasecmp(b.name, "Bone L", 6) == 0 || strncasecmp(b.name, "Bone R", 6) == 0)) {
      b.lowerBody = 0;
    }
  }
  for (ModelBone& b : m.Bones) b.record[473] = b.lowerBody;
}

// Expands the three half sizes at 28, 32 and 36 into eight corners around the origin. The bits of
// k choose the signs of x, y and z: k = 5 gives (x, -y, z). The corners fill bytes 312 to 407,
// exactly the end of the 408-byte record.
void BoneBoxCorners(ModelRecord& m) {
  for (uint32_t i = 0; i < m.BoneCount; ++i) {
    uint8_t* box = &m.BoneBoxes[size_t(i) * kBoneBoxSize];
    const float x = At<float>(box, 28), y = At<float>(box, 32), z = At<float>(box, 36);
    for (int k = 0; k < 8; ++k) {
      const float c[3] = {(k & 4) ? x : -x, (k & 2) ? y : -y, (k & 1) ? z : -z};
      std::memcpy(box + 312 + 12 * k, c, 12);
    }
  }
}

// Turns the angles of each record into radians in place and stores a matrix at byte 120. It must
// run once per load, since a second run would scale the angles again.
void ConvertBonePhysics(ModelRecord& m) {
  for (uint32_t i = 0; i < m.BoneCount; ++i) {
    uint8_t* rec = &m.BonePhysics[size_t(i) * kBonePhysicsSize];
    for (size_t off = 16; off < 28; off += 4) Put<float>(rec, off, At<float>(rec, off) * kDegToRad);
    // Ten consecutive floats, the one at offset 100 included.
    for (size_t off = 64; off <= 100; off += 4) Put<float>(rec, off, At<float>(rec, off) * kDegToRad);
    const float pitch = At<float>(rec, 16), yaw = At<float>(rec, 20), roll = At<float>(rec, 24);
    D3DXMATRIX t, rot, out;
    // The matrix first moves by the negated position, then turns by the negated angles. D3DX
    // multiplies row vectors from the left, so the translation has to be the first factor. The
    // angles must already be in radians.
    D3DXMatrixTranslation(&t, -At<float>(rec, 4), -At<float>(rec, 8), -At<float>(rec, 12));
    D3DXMatrixRotationYawPitchRoll(&rot, -yaw, -pitch, -roll);
    D3DXMatrixMultiply(&out, &t, &rot);
    std::memcpy(rec + 120, &out, 64);
  }
}

ModelCollider ParseCollider(const uint8_t* rec, int slot) {
  ModelCollider c;
  c.Enabled = rec[0];
  std::memcpy(c.Centre, rec + 4, 12);
  // Sizes may be stored negative; the absolute value keeps the half sizes usable as extents.
  for (int k = 0; k < 3; ++k) c.HalfSize[k] = std::fabs(At<float>(rec, 16 + 4 * k));
  c.Pitch = At<float>(rec, 28) * kDegToRad;
  c.Yaw = At<float>(rec, 32) * kDegToRad;
  c.Roll = At<float>(rec, 36) * kDegToRad;
  c.Kind = rec[40];
  c.Radius = At<float>(rec, 44);
  c.Height = At<float>(rec, 48);
  c.HasMaterial = rec[52];
  c.Material = At<uint16_t>(rec, 56);
  c.Pull = rec[60];
  c.AttachmentPoint = rec[61];
  c.AttachmentSlot = At<int32_t>(rec, 64);
  c.Trigger = rec[68];
  c.OwnSlot = slot;
  return c;
}

// Called twice, for slots 0 to 31 and 32 to 127. Only present attachments are kept, so a position
// in the list is not a slot number; the slot is stored with each one.
void ReadAttachments(Reader& r, ModelRecord& m, int firstSlot, int count) {
  const uint32_t s = r.RecordSize(kAttachmentSize, "attachments");
  for (int i = 0; i < count; ++i) {
    ModelAttachment a;
    ReadSized(r, a.record.data(), s, "attachments");
    a.slot = firstSlot + i;
    Put<int32_t>(a.record.data(), 132, -1);
    // Tested after the read, because absent attachments still occupy a full record in the file.
    if (!a.record[0]) continue;
    // Slot 31 is remembered by its list position: with slots 2, 7 and 31 present,
    // SelectedAttachment becomes 2.
    if (a.slot == 31) m.SelectedAttachment = int32_t(m.Attachments.size());
    m.Attachments.push_back(a);
  }
}

// The animation table lies in three parts of the file: records 0 to 255, 256 to 511 and 512 to
// 2047. ReadBody sizes the table before the first part, as the bytes go straight into it.
void ReadAnimationPart(Reader& r, ModelRecord& m, int first, int count) {
  r.Bytes(&m.Animations[size_t(first) * kAnimationRecordSize], size_t(count) * kAnimationRecordSize,
          "animation records");
}

// The nine counts of the header and the limits of the format.
void ReadHeaderCounts(Reader& r, ModelRecord& m) {
  uint32_t counts[9];
  r.Bytes(counts, sizeof counts, "header counts");
  m.VertexSlots = counts[0];
  m.FaceCount = counts[1];
  m.VertexCount = counts[2];
  m.FourthCount = counts[3];
  m.BoneCount = counts[4];
  m.WeightedCount = counts[5];
  m.FrameCount = counts[6];
  m.RotationKeyCount = counts[7];
  m.PositionKeyCount = counts[8];
  // The limits are checked before any array is sized. They also keep the products of slots and
  // stride within 32 bits: 65536 * 64 is 4194304.
  if (m.VertexSlots > kMaxVertices || m.VertexCount > kMaxVertices)
    throw FileFault{"vertex count " + std::to_string(std::max(m.VertexSlots, m.VertexCount)) + " is more than 65536"};
  if (m.BoneCount > kMaxBones) throw FileFault{"bone count " + std::to_string(m.BoneCount) + " is more than 256"};
}

// The model transform (four rows of three floats), the vertex arrays and the
// triangle list.
void ReadMeshArrays(Reader& r, ModelRecord& m, uint32_t slots) {
  const uint32_t n = m.VertexCount;
  Identity(m.ModelMatrix);
  // Each row supplies three floats; the fourth column keeps 0, 0, 0, 1 from the identity.
  for (int row = 0; row < 4; ++row) r.Bytes(&m.ModelMatrix[row * 4], 12, "model transform");
  ReadVec4s(r, m.Positions, n, slots, 1.0f, "positions");
  ReadVec4s(r, m.Normals, n, slots, 0.0f, "normals");
  for (uint32_t v = 0; v < n; ++v) {
    float* p = &m.Normals[size_t(v) * 4];
    const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // A zero normal is left as it is, since dividing by its length would produce NaN.
    if (len > 0.0f)
      for (int k = 0; k < 3; ++k) p[k] /= len;
  }
  r.Need(m.FaceCount, 6, "triangles");
  m.Triangles.resize(size_t(m.FaceCount) * 3);
  r.Bytes(m.Triangles.data(), m.Triangles.size() * 2, "triangles");
  for (uint16_t i : m.Triangles) CheckIndex(i, slots, "triangle vertex");
  r.Need(n, 8, "texture coordinates");
  m.TexCoords.assign(size_t(slots) * 2, 0.0f);
  r.Bytes(m.TexCoords.data(), size_t(n) * 8, "texture coordinates");
  ReadVec4s(r, m.Tangents, n, slots, 0.0f, "tangents");
  ReadVec4s(r, m.Binormals, n, slots, 0.0f, "binormals");
}

void ReadKeyPools(Reader& r, ModelRecord& m) {
  r.Need(m.RotationKeyCount, 16, "rotation keys");
  m.RotationKeys.resize(size_t(m.RotationKeyCount) * 4);
  r.Bytes(m.RotationKeys.data(), m.RotationKeys.size() * 4, "rotation keys");
  r.Need(m.PositionKeyCount, 12, "position keys");
  m.PositionKeys.resize(size_t(m.PositionKeyCount) * 3);
  r.Bytes(m.PositionKeys.data(), m.PositionKeys.size() * 4, "position keys");
}

// The options and the old layout's material record, which is returned.
std::vector<uint8_t> ReadOptionsAndOldMaterial(Reader& r, ModelRecord& m) {
  m.AttributeA = r.Get<uint8_t>("options");
  m.NormalMapped = r.Get<uint8_t>("options");
  m.OptionByte = r.Get<uint8_t>("options");
  m.OptionValue = r.Get<float>("options");
  m.OptionByte2 = r.Get<uint8_t>("options");
  std::vector<uint8_t> oldMaterial(kMaterialRecordSize);
  PresetMaterial(oldMaterial.data());
  {
    // The record is present in both layouts, so it is read either way to reach the next section;
    // only the old layout uses it.
    const uint32_t s = r.RecordSize(kMaterialRecordSize, "material record");
    ReadSized(r, oldMaterial.data(), s, "material record");
  }
  // The order matters: the requested value is taken after the bump mapping setting has had its say
  // but before the map modes clear the flag. In those modes RequestedNormalMapped can therefore be
  // 1 while NormalMapped is 0.
  if (!BumpMapping) m.NormalMapped = 0;
  m.RequestedNormalMapped = m.NormalMapped;
  if (MapCompileMode || MapBatchMode) m.NormalMapped = 0;
  return oldMaterial;
}

void ReadBoneBoxes(Reader& r, ModelRecord& m) {
  const uint32_t s = r.RecordSize(kBoneBoxSize, "bone boxes");
  m.BoneBoxes.assign(size_t(m.BoneCount) * kBoneBoxSize, 0);
  for (uint32_t i = 0; i < m.BoneCount; ++i) ReadSized(r, &m.BoneBoxes[size_t(i) * kBoneBoxSize], s, "bone boxes");
}

void ReadFrameBlocks(Reader& r, ModelRecord& m) {
  r.Need(m.FrameCount, 6, "per-frame blocks");
  m.FrameBlocks.resize(size_t(m.FrameCount) * 6);
  r.Bytes(m.FrameBlocks.data(), m.FrameBlocks.size(), "per-frame blocks");
}

void ReadColliders(Reader& r, ModelRecord& m) {
  const uint32_t s = r.RecordSize(kColliderSize, "colliders");
  uint8_t rec[kColliderSize];
  for (int i = 0; i < kColliderCount; ++i) {
    std::memset(rec, 0, sizeof rec);
    ReadSized(r, rec, s, "colliders");
    m.Colliders[i] = ParseCollider(rec, i);
    // The count is the highest enabled slot plus one, not the number enabled: with slots 0 and 5
    // enabled it is 6. Loops up to ColliderCount must still test Enabled.
    if (m.Colliders[i].Enabled) m.ColliderCount = uint32_t(i + 1);
    if (m.Colliders[i].HasMaterial) MarkSurfaceMaterialUsed(m.Colliders[i].Material);
  }
}

void ReadCollisionModelName(Reader& r, ModelRecord& m) {
  m.HasCollisionModel = r.Get<uint8_t>("collision model");
  r.Bytes(m.CollisionModelName, 256, "collision model");
  m.CollisionModelName[255] = 0;
}

using MorphRecords = std::vector<std::array<uint8_t, kMorphSize>>;

// The morph target records; their lists follow later in the file.
MorphRecords ReadMorphRecords(Reader& r) {
  MorphRecords morphs(kMorphSlotCount);
  const uint32_t s = r.RecordSize(kMorphSize, "morph targets");
  for (auto& rec : morphs) {
    rec.fill(0);
    ReadSized(r, rec.data(), s, "morph targets");
  }
  return morphs;
}

// The surface material, the step sound folder and the model kind, with the
// blocks between them that are skipped.
void ReadMaterialIdAndModelKind(Reader& r, ModelRecord& m) {
  m.MaterialId = r.Get<int32_t>("surface material");
  MarkSurfaceMaterialUsed(m.MaterialId);
  r.Skip(m.FrameCount, "per-frame bytes");
  r.Skip(256, "model text");
  char folder[256];
  r.Bytes(folder, 256, "step sound folder");
  folder[255] = 0;
  std::memcpy(m.StepSoundFolder, folder, 256);
  {
    const uint32_t s = r.Get<uint32_t>("skipped records");
    // Widened before multiplying, since a 32-bit product could wrap to a small skip and leave the
    // reader at the wrong place.
    r.Skip(uint64_t(s) * 16, "skipped records");
  }
  m.ModelKind = r.Get<int32_t>("model kind");
}

void ReadBonePhysics(Reader& r, ModelRecord& m) {
  const uint32_t s = r.RecordSize(kBonePhysicsSize, "bone physics");
  m.BonePhysics.assign(size_t(m.BoneCount) * kBonePhysicsSize, 0);
  for (uint32_t i = 0; i < m.BoneCount; ++i)
    ReadSized(r, &m.BonePhysics[size_t(i) * kBonePhysicsSize], s, "bone physics");
}

// The mass, the second part of the animation table and the model's category,
// value and material attributes.
void ReadMassAndCategory(Reader& r, ModelRecord& m) {
  m.Mass = r.Get<float>("mass");
  m.MassFlag = r.Get<uint8_t>("mass flag");
  r.Skip(uint64_t(m.FrameCount) * 4, "per-frame values");
  ReadAnimationPart(r, m, 256, 256);
  r.Skip(128, "skipped block");
  m.Category = r.Get<uint8_t>("category");
  m.ModelValue = r.Get<uint32_t>("model value");
  m.AttributeC = r.Get<uint8_t>("material attributes");
  m.AttributeD = r.Get<float>("material attributes");
  m.HitFlag = r.Get<uint8_t>("hit flag");
}

// The lists of the 32 morph targets; a present record becomes a target.
void ReadMorphLists(Reader& r, ModelRecord& m, const MorphRecords& morphs, uint32_t slots) {
  for (int i = 0; i < kMorphSlotCount; ++i) {
    // Only the low 16 bits of the stored word are the length. An entry takes 14 bytes: three
    // floats and one vertex index.
    const uint32_t c = r.Get<uint32_t>("morph lists") & 0xFFFF;
    r.Need(c, 14, "morph lists");
    std::vector<float> targets(size_t(c) * 3);
    std::vector<uint16_t> vertices(c);
    r.Bytes(targets.data(), targets.size() * 4, "morph lists");
    r.Bytes(vertices.data(), vertices.size() * 2, "morph lists");
    for (uint16_t v : vertices) CheckIndex(v, slots, "morph vertex");
    // The list has been consumed by now, so an absent target leaves its slot empty without
    // shifting the lists after it.
    if (!morphs[size_t(i)][0]) continue;
    auto t = std::make_unique<ModelMorphTarget>();
    t->record = morphs[size_t(i)];
    t->blendSpeed = At<float>(t->record.data(), 4);
    t->vertices = std::move(vertices);
    t->targets = std::move(targets);
    t->bases.resize(t->vertices.size() * 3);
    // The undeformed positions of the affected vertices are kept beside the targets; the positions
    // must have been read by then.
    for (size_t k = 0; k < t->vertices.size(); ++k)
      std::memcpy(&t->bases[k * 3], &m.Positions[size_t(t->vertices[k]) * 4], 12);
    m.MorphTargets[i] = std::move(t);
  }
}

void ReadAuxMeshes(Reader& r, ModelRecord& m, uint8_t asCollision) {
  const uint32_t s = r.RecordSize(kAuxMeshSize, "auxiliary meshes");
  for (ModelAuxMesh& aux : m.AuxMeshes) {
    uint8_t* rec = aux.record.data();
    aux.record.fill(0);
    Put<float>(rec, 4, 0.0f);
    Put<float>(rec, 8, 0.0f);
    Put<float>(rec, 12, 1.0f);
    Put<float>(rec, 52, 1.0f);
    ReadSized(r, rec, s, "auxiliary meshes");
    const uint16_t c = At<uint16_t>(rec, 30), b = At<uint16_t>(rec, 36), a = At<uint16_t>(rec, 44);
    // The first index list may not be longer than the vertex list.
    if (b > a) throw FileFault{"auxiliary mesh index count " + std::to_string(b) + " is more than its vertices"};
    r.Need(a, 12, "auxiliary mesh vertices");
    aux.vertices.resize(size_t(a) * 3);
    r.Bytes(aux.vertices.data(), aux.vertices.size() * 4, "auxiliary mesh vertices");
    aux.firstIndices.resize(b);
    r.Bytes(aux.firstIndices.data(), size_t(b) * 2, "auxiliary mesh indices");
    for (uint16_t i : aux.firstIndices) CheckIndex(i, a, "auxiliary mesh vertex");
    aux.secondIndices.resize(c);
    r.Bytes(aux.secondIndices.data(), size_t(c) * 2, "auxiliary mesh indices");
    // The three floats at 56 are replaced by their distance to those at 68: 2 at offset 56 and 5
    // at 68 leave 3 at 56.
    for (int k = 0; k < 3; ++k) Put<float>(rec, 56 + 4 * k, At<float>(rec, 68 + 4 * k) - At<float>(rec, 56 + 4 * k));
    // Only the buffer is created here; FillModelIndexBuffers writes the vertices once the whole
    // file has been read.
    if (a && !asCollision) aux.vertexBuffer = NewVertexBuffer(uint32_t(a) * 24, D3DPOOL_MANAGED);
  }
}

// The weight class, the distance ranges and their flags.
void ReadRanges(Reader& r, ModelRecord& m) {
  m.WeightClass = r.Get<uint8_t>("weight class");
  m.Range1 = r.Get<float>("ranges");
  m.Range2 = r.Get<float>("ranges");
  m.NoSizeCulling = r.Get<uint8_t>("ranges");
  m.Range3 = r.Get<float>("ranges");
  m.RangeCulling = r.Get<uint8_t>("ranges");
  m.ModelYawOffset = r.Get<float>("ranges") * kDegToRad;
  m.RangeFlags[0] = r.Get<uint8_t>("ranges");
  m.RangeFlags[1] = r.Get<uint8_t>("ranges");
  m.RangeValue = r.Get<uint32_t>("ranges");
  m.RangeFlags[2] = r.Get<uint8_t>("ranges");
  m.AttributeE = r.Get<uint8_t>("ranges");
}

// Per-frame notes: a length may not pass the end of the file.
void ReadFrameNotes(Reader& r, ModelRecord& m) {
  r.Need(m.FrameCount, 1, "per-frame notes");
  std::vector<uint8_t> flags(m.FrameCount);
  r.Bytes(flags.data(), flags.size(), "per-frame notes");
  // Only flagged frames have a note, so FrameNotes is not indexed by frame: flags 0, 1, 0, 1 give
  // two notes, for frames 1 and 3.
  for (uint8_t f : flags) {
    if (!f) continue;
    const uint32_t len = r.Get<uint32_t>("per-frame notes");
    r.Need(len, 1, "per-frame notes");
    std::string text(len, '\0');
    r.Bytes(&text[0], len, "per-frame notes");
    // The text ends at its first zero byte, even when the stored length goes further.
    text.resize(strnlen(text.c_str(), len));
    m.FrameNotes.push_back(text);
  }
}

// The model flags and vectors, the height values and the volumetric light.
void ReadDrawValues(Reader& r, ModelRecord& m) {
  m.AttributeB = r.Get<uint8_t>("model flags");
  r.Bytes(m.ModelFlags3, 3, "model flags");
  r.Bytes(m.ModelVectors, 24, "model vectors");
  m.HeightFlag = r.Get<uint8_t>("height values");
  m.TextureFlag = r.Get<uint8_t>("height values");
  m.HeightShaderAlpha = r.Get<int32_t>("height values");
  m.VolumetricKind = r.Get<uint8_t>("volumetric values");
  m.VolumetricDensity = r.Get<float>("volumetric values");
  m.VolumetricLength = r.Get<float>("volumetric values");
  r.Bytes(m.VolumetricColour, 4, "volumetric values");
  m.GlowBase = r.Get<float>("volumetric values") * 0.01f;
}

// The material table: each material's index list, then the material records.
void ReadMaterialTable(Reader& r, ModelRecord& m, uint32_t slots, uint8_t asCollision) {
  const uint32_t count = r.Get<uint32_t>("materials");
  // The count is checked against the remaining bytes before the vector is sized, so a false count
  // cannot cause a huge allocation.
  r.Need(count, 4, "materials");
  std::vector<uint32_t> faces(count);
  r.Bytes(faces.data(), size_t(count) * 4, "materials");
  m.MaterialRows.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    r.Need(faces[i], 6, "material indices");
    MaterialRow& row = m.MaterialRows[i];
    row.faceCount = faces[i];
    row.indices.resize(size_t(faces[i]) * 3);
    r.Bytes(row.indices.data(), row.indices.size() * 2, "material indices");
    for (uint16_t v : row.indices) CheckIndex(v, slots, "material vertex");
  }
  const uint32_t s = r.RecordSize(kMaterialRecordSize, "material records");
  r.Need(count, s, "material records");
  std::vector<uint8_t> rec(kMaterialRecordSize);
  for (uint32_t i = 0; i < count; ++i) {
    // The buffer is shared by the materials, so it is preset again each time; otherwise a short
    // record would inherit the tail of the one before.
    PresetMaterial(rec.data());
    ReadSized(r, rec.data(), s, "material records");
    MaterialRow row = RowFromRecord(rec.data());
    // The file lists the indices of all materials before their records. The row made from the
    // record therefore takes over the face count and index list from the first pass before
    // replacing it.
    row.faceCount = m.MaterialRows[i].faceCount;
    row.indices = std::move(m.MaterialRows[i].indices);
    m.MaterialRows[i] = std::move(row);
    if (!asCollision) {
      // Three 16-bit indices a face make 6 bytes. With no faces there is no buffer, and drawing
      // code must expect null.
      m.MaterialRows[i].indexBuffer = NewIndexBuffer(m.MaterialRows[i].faceCount * 6);
      LoadTexturesOf(rec.data(), m, int(i));
    }
  }
}

// The old layout's single material over the whole triangle list, from the
// model's own attributes and the material record read with the options.
void BuildOldLayoutMaterial(ModelRecord& m, const std::vector<uint8_t>& oldMaterial, uint8_t asCollision) {
  MaterialRow row;
  row.BlendMode = m.ModelFlag;
  row.AlphaRef = m.AttributeA;
  row.CullMode = m.AttributeB;
  row.Attribute1907 = m.AttributeC;
  row.Attribute1624 = m.AttributeE;
  row.Attribute1908 = m.AttributeD;
  row.faceCount = m.FaceCount;
  // A copy, because FillModelIndexBuffers frees the row's list while the model keeps its own
  // triangles.
  row.indices = m.Triangles;
  m.MaterialRows.push_back(std::move(row));
  if (!asCollision) {
    m.MaterialRows[0].indexBuffer = NewIndexBuffer(m.FaceCount * 6);
    LoadTexturesOf(oldMaterial.data(), m, 0);
  }
}

// The final flags and value, only when present: the file may end before them.
void ReadFinalValues(Reader& r, ModelRecord& m) {
  if (r.Remaining() >= 1) m.FinalFlags[0] = r.Get<uint8_t>("final flags");
  if (r.Remaining() >= 1) m.FinalFlags[1] = r.Get<uint8_t>("final flags");
  if (r.Remaining() >= 4) m.FinalValue = r.Get<float>("final value");
}

// The file after its version and tag, section by section; throws FileFault
// on a bad file.
void ReadBody(Reader& r, ModelRecord& m, uint32_t version, uint8_t asCollision) {
  ReadHeaderCounts(r, m);
  // Index checks and arrays use the larger of the two counts, so an index may point at a slot
  // beyond the stored vertices; that slot holds zeros.
  const uint32_t slots = std::max(m.VertexSlots, m.VertexCount);
  ReadMeshArrays(r, m, slots);
  ReadKeyPools(r, m);
  ReadBones(r, m, slots);
  ReadWeighted(r, m, slots);
  m.ModelFlag = r.Get<uint8_t>("model flag");
  r.Skip(256, "model flag block");
  m.Animations.assign(size_t(kAnimationRecordCount) * kAnimationRecordSize, 0);
  ReadAnimationPart(r, m, 0, 256);
  const std::vector<uint8_t> oldMaterial = ReadOptionsAndOldMaterial(r, m);
  ReadBoneBoxes(r, m);
  ReadFrameBlocks(r, m);
  ReadColliders(r, m);
  ReadCollisionModelName(r, m);
  ReadAttachments(r, m, 0, 32);
  const MorphRecords morphs = ReadMorphRecords(r);
  ReadMaterialIdAndModelKind(r, m);
  ReadBonePhysics(r, m);
  ReadMassAndCategory(r, m);
  ReadMorphLists(r, m, morphs, slots);
  ReadAuxMeshes(r, m, asCollision);
  ReadRanges(r, m);
  {
    const uint32_t s = r.Get<uint32_t>("skipped records");
    r.Skip(uint64_t(s) * 112, "skipped records");
  }
  ReadAttachments(r, m, 32, 96);
  ReadAnimationPart(r, m, 512, 1536);
  ReadFrameNotes(r, m);
  ReadDrawValues(r, m);
  // Cleared before the materials are loaded, as their textures may set it again.
  m.HasHeightMap = 0;
  if (version > kModelVersionMin)
    ReadMaterialTable(r, m, slots, asCollision);
  else
    BuildOldLayoutMaterial(m, oldMaterial, asCollision);
  ReadFinalValues(r, m);
}

// The fields the level objects and map models read, from the file's fields.
void FillObjectView(ModelRecord& m) {
  m.boneNames.clear();
  for (const ModelBone& b : m.Bones) m.boneNames.emplace_back(b.name);
  m.animations.assign(kAnimationRecordCount, ModelAnimation());
  for (int i = 0; i < kAnimationRecordCount; ++i) {
    ModelAnimation& a = m.animations[size_t(i)];
    a.present = m.AnimationPresent(i);
    a.start = int32_t(m.AnimationFrame(i, 0));
    a.end = int32_t(m.AnimationFrame(i, 1));
    a.loopFrame = int32_t(m.AnimationFrame(i, 2));
  }
  m.kind = m.ModelKind;
  m.materialKind = m.Category;
  m.surfaceMaterial = m.MaterialId;
  m.bumpMapping = m.NormalMapped;
  m.bumpDistance = m.Range1;
  m.lodDistance = m.Range2;
  // Without range culling the distance is given as 0.
  m.drawDistance = m.RangeCulling ? m.Range3 : 0.0f;
  m.noCull = m.NoSizeCulling;
  m.boxes.clear();
  // Disabled colliders are copied too, which keeps box index and collider slot equal.
  for (uint32_t i = 0; i < m.ColliderCount; ++i) {
    const ModelCollider& c = m.Colliders[i];
    ModelBoxRecord b;
    b.enabled = c.Enabled;
    std::memcpy(b.centre, c.Centre, 12);
    std::memcpy(b.halfSize, c.HalfSize, 12);
    b.pitch = c.Pitch;
    b.yaw = c.Yaw;
    b.roll = c.Roll;
    m.boxes.push_back(b);
  }
  m.attachmentFiles.clear();
  for (const ModelAttachment& a : m.Attachments) m.attachmentFiles.push_back(a.FileName());
  // One entry per attachment file, in the same order; -1 means no model is assigned yet.
  m.attachmentModels.assign(m.Attachments.size(), -1);
  m.selectedAttachment = m.SelectedAttachment;
}

}  // namespace

void ReadMeshBytes(ModelRecord* record, const uint8_t* data, size_t size, const std::string& fileName,
                   uint8_t asCollisionModel, uint8_t normalMapRequest, uint8_t keepBetweenLevels,
                   uint8_t keepVertexArrays) {
  ModelRecord& m = *record;
  // Released before the reset, because the assignment overwrites the pointers to the old buffers.
  ReleaseModelData(record);
  m = ModelRecord();
  m.KeepBetweenLevels = keepBetweenLevels;
  m.Loaded = 0;
  m.BurnClip = 1.0f;
  Identity(m.ModelOrientation);
  Identity(m.ModelPreRotation);
  Reader r(data, size);
  try {
    const uint32_t version = r.Get<uint32_t>("version");
    // One byte longer than the 16 read and zeroed, so the search stops at the end of the tag. The
    // expected text may stand anywhere in it.
    char tag[17] = {};
    r.Bytes(tag, 16, "tag");
    if (!std::strstr(tag, kModelFileTag)) {
      ENGINE_LOG(3, "model file \"%s\" is not loaded: not a model file (wrong tag)", fileName.c_str());
      MessageBoxA(nullptr, fileName.c_str(), "Wrong File", MB_ICONERROR);
      return;
    }
    // Only the low 16 bits hold the format number that is compared and logged. This return, like
    // the one above, leaves the record empty with Loaded at 0.
    if ((version & 0xFFFF) < kModelVersionMin) {
      ENGINE_LOG(3, "model file \"%s\" is not loaded: old format %u", fileName.c_str(), version & 0xFFFF);
      MessageBoxA(nullptr, fileName.c_str(), "Old Mesh Format, Please Resave", MB_ICONERROR);
      return;
    }
    ReadBody(r, m, version, asCollisionModel);
  } catch (const FileFault& fault) {
    ENGINE_LOG(3, "model file \"%s\" is not loaded: %s", fileName.c_str(), fault.what.c_str());
    // The fault may come after some buffers were already created, so they are released before the
    // half-filled record is reset.
    ReleaseModelData(record);
    m = ModelRecord();
    return;
  }
  const uint32_t slots = std::max(m.VertexSlots, m.VertexCount);
  // Done once the whole file has been accepted, and for collision models too: they have no index
  // buffers, but their material index lists are freed here.
  FillModelIndexBuffers(m);
  m.Loaded = 1;
  m.LoadedAsCollisionModel = asCollisionModel;
  m.CollisionModelIndex = -1;
  if (asCollisionModel) {
    FreeVertexArrays(m);
    // A collision model skips BuildBoneOrder, so its bones are marked as having no parent.
    for (ModelBone& b : m.Bones) b.parent = -1;
    FillObjectView(m);
    return;
  }
  BuildVertexBuffers(m, slots, normalMapRequest);
  m.Loaded = 1;
  // The order is fixed: MarkLowerBody needs both the bone order and the kinds from
  // FindSpecialBones, and FillObjectView copies the finished fields last.
  BuildBoneOrder(&m);
  FindSpecialBones(m);
  MarkLowerBody(m);
  Identity(m.ModelPreRotation);
  BoneBoxCorners(m);
  ConvertBonePhysics(m);
  FillObjectView(m);
  // With one bone the vertices are already in their static buffer, so the arrays can go unless the
  // caller or the map compiler wants them. Multi-bone models keep theirs.
  if (m.BoneCount == 1 && !keepVertexArrays && !MapCompileMode) FreeVertexArrays(m);
}

void LoadMeshFile(ModelRecord* record, const char* fileName, uint8_t asCollisionModel, uint8_t normalMapRequest,
                  uint8_t keepBetweenLevels, uint8_t keepVertexArrays) {
  ReleaseModelData(record);
  *record = ModelRecord();
  record->KeepBetweenLevels = keepBetweenLevels;
  const std::string name = MeshFileName(fileName ? fileName : "");
  // The record stays empty with nothing logged, for a null name as well as for one without a dot.
  if (name.empty()) return;
  ResourceFile* f = GetResourceManager()->Open(name);
  if (!f) {
    ENGINE_LOG(3, "model file \"%s\" is not loaded: it cannot be opened", name.c_str());
    return;
  }
  ReadMeshBytes(record, reinterpret_cast<const uint8_t*>(f->GetBuffer()), f->GetSize(), name, asCollisionModel,
                normalMapRequest, keepBetweenLevels, keepVertexArrays);
  // The bytes are parsed in place from the file's buffer, so the file is closed only after the
  // reader has finished with them.
  ResourceManager::Close(f);
}
