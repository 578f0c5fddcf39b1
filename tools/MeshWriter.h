// Writes model files (".msh") for the tests, the fuzz target's seeds and the
// demo's models: every step of the format in file order, little-endian,
// field by field. Header-only; no engine headers.
//
// A Mesh describes the model in plain tables (vertices, faces, bones with
// their parents, weights, animation records, colliders, attachments,
// materials); the record sizes of the sized groups can be changed so a test
// writes older, shorter records or larger, malformed ones. Write() can also
// report the offset at which each step starts, for tests that cut a file
// inside a given step.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace meshwriter {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

struct Bone {
  Bone() = default;
  Bone(std::string n, std::string p) : name(std::move(n)), parent(std::move(p)) {}
  std::string name;
  std::string parent = "Scene Root";
  std::vector<uint16_t> rigidVertices;
  std::vector<int32_t> rotationKeys;  // one per frame (defaults to 0 each)
  std::vector<int32_t> positionKeys;  // one per frame (defaults to 0 each)
  Vec3 boxHalf{10, 10, 10};
  float factor = 1.0f;  // the sixteen bone factors
  // The offset of a model hung on the bone: translation, rotation in degrees
  // about x, y, z and scale in percent.
  Vec3 offset, offsetAngles, offsetScale{100, 100, 100};
};

struct Weighted {
  uint16_t vertex = 0;
  std::vector<uint16_t> bones;
  std::vector<float> weights;
};

struct Animation {
  int number = 0;
  float start = 0, end = 0, loop = 0;
};

struct Collider {
  int slot = 0;
  uint8_t kind = 0;  // 0 box, 1 cylinder, 2 capsule, 3 sphere
  Vec3 centre, half, angles;  // angles: pitch, yaw, roll in degrees
  float radius = 0, height = 0;
};

struct Attachment {
  int slot = 0;
  std::string file;
  Vec3 position;                       // place on the model (cm)
  float pitch = 0, yaw = 0, roll = 0;  // degrees
};

// An auxiliary mesh: vertices and two index lists, with its box.
struct AuxMesh {
  std::vector<Vec3> vertices;
  std::vector<uint16_t> firstIndices, secondIndices;
  Vec3 min, max;
  int32_t claimedFirst = -1;  // a first-list count to write in place of the real one
};

struct Material {
  std::string diffuse;
  std::vector<uint16_t> indices;  // face count x 3
};

struct Mesh {
  uint32_t version = 0x0102;
  std::string tag = "Kravo engine v1";
  uint32_t vertexSlots = 0;  // E; 0 = the vertex count
  std::vector<Vec3> positions, normals;
  std::vector<std::pair<float, float>> uvs;
  std::vector<uint16_t> triangles;  // face count x 3
  std::vector<Bone> bones;
  std::vector<Weighted> weighted;
  uint32_t frames = 1;  // K
  std::vector<float> rotationKeys{0, 0, 0, 1};  // 4 floats a key
  std::vector<float> positionKeys{0, 0, 0};     // 3 floats a key
  std::vector<Animation> animations;
  uint8_t normalMapped = 0;
  std::vector<Collider> colliders;
  std::string collisionModel;  // names a collision model when set
  std::vector<Attachment> attachments;
  int32_t surfaceMaterial = 0;
  int32_t kind = 0;
  // Where the player holds the model when carrying it (cm, in the view's
  // frame) and how it is turned then (radians about x, y, z).
  Vec3 carryOffset{0, -90, 0}, carryAngles{0, 0, 0};
  std::string stepFolder;
  std::vector<Material> materials;  // version > 0x0101
  AuxMesh aux[2];
  uint8_t volumetricKind = 0;
  float volumetricDensity = 200, volumetricLength = 50;
  uint8_t volumetricColour[4] = {255, 255, 255, 255};
  std::vector<std::string> frameNotes;  // per frame; empty text = no note
  std::vector<std::vector<uint8_t>> bonePhysics;  // per bone record images (missing: zeros)
  // Record sizes of the sized groups (the destination sizes by default).
  uint32_t boneRecordSize = 476, materialRecordSize = 1944, boneBoxSize = 408, colliderSize = 76,
           attachmentSize = 172, morphSize = 164, bonePhysicsSize = 188, auxSize = 108;
  // A per-frame note length that claims more than the note holds (0: honest).
  uint32_t noteLengthOverride = 0;
  bool writeFinalStep = true;
};

class Out {
 public:
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void I32(int32_t v) { Raw(&v, 4); }
  void F32(float v) { Raw(&v, 4); }
  void V3(const Vec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  void Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  // A record of `size` bytes from an image (cut or zero-padded).
  void Record(std::vector<uint8_t> image, uint32_t size) {
    image.resize(size, 0);
    Raw(image.data(), image.size());
  }
  void Text(const std::string& s, size_t field) {
    std::vector<uint8_t> f(field, 0);
    std::memcpy(f.data(), s.data(), std::min(s.size(), field ? field - 1 : 0));
    Raw(f.data(), f.size());
  }
  std::vector<uint8_t> bytes;
};

inline void PutF(std::vector<uint8_t>& r, size_t off, float v) { std::memcpy(&r[off], &v, 4); }
inline void PutU32(std::vector<uint8_t>& r, size_t off, uint32_t v) { std::memcpy(&r[off], &v, 4); }
inline void PutText(std::vector<uint8_t>& r, size_t off, const std::string& s, size_t field) {
  std::memcpy(&r[off], s.data(), std::min(s.size(), field - 1));
}

// The model file's bytes; marks (when given) receives each step's name and
// start offset.
inline std::vector<uint8_t> Write(const Mesh& m, std::vector<std::pair<std::string, size_t>>* marks = nullptr) {
  Out o;
  auto mark = [&](const char* step) {
    if (marks) marks->push_back({step, o.bytes.size()});
  };
  const uint32_t n = uint32_t(m.positions.size());
  const uint32_t f = uint32_t(m.triangles.size() / 3);
  const uint32_t b = uint32_t(m.bones.size());
  const uint32_t k = m.frames;
  mark("version");
  o.U32(m.version);
  std::vector<uint8_t> tag(16, 0);  // 16 bytes, not necessarily terminated
  std::memcpy(tag.data(), m.tag.data(), std::min<size_t>(m.tag.size(), 16));
  o.Raw(tag.data(), 16);
  mark("counts");
  const uint32_t counts[9] = {m.vertexSlots ? m.vertexSlots : n, f, n, 0, b, uint32_t(m.weighted.size()), k,
                              uint32_t(m.rotationKeys.size() / 4), uint32_t(m.positionKeys.size() / 3)};
  for (uint32_t c : counts) o.U32(c);
  mark("transform");
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) o.F32(row == col ? 1.0f : 0.0f);
  mark("positions");
  for (const Vec3& p : m.positions) o.V3(p);
  mark("normals");
  for (uint32_t i = 0; i < n; ++i) o.V3(i < m.normals.size() ? m.normals[i] : Vec3{0, 1, 0});
  mark("triangles");
  for (uint16_t t : m.triangles) o.U16(t);
  mark("texture coordinates");
  for (uint32_t i = 0; i < n; ++i) {
    o.F32(i < m.uvs.size() ? m.uvs[i].first : 0);
    o.F32(i < m.uvs.size() ? m.uvs[i].second : 0);
  }
  mark("tangents");
  for (uint32_t i = 0; i < n; ++i) o.V3({1, 0, 0});
  mark("binormals");
  for (uint32_t i = 0; i < n; ++i) o.V3({0, 0, 1});
  mark("keys");
  for (float v : m.rotationKeys) o.F32(v);
  for (float v : m.positionKeys) o.F32(v);
  mark("bones");
  o.U32(m.boneRecordSize);
  for (const Bone& bone : m.bones) {
    std::vector<uint8_t> r(476, 0);
    PutU32(r, 0, uint32_t(bone.rigidVertices.size()));
    for (int i = 0; i < 4; ++i) PutF(r, 16 + 20 * i, 1.0f);  // skin offset: identity
    PutText(r, 80, bone.name, 64);
    PutText(r, 144, bone.parent, 64);
    const Vec3* offsets[3] = {&bone.offset, &bone.offsetAngles, &bone.offsetScale};
    for (int i = 0; i < 3; ++i) {
      PutF(r, 208 + 12 * i, offsets[i]->x);
      PutF(r, 212 + 12 * i, offsets[i]->y);
      PutF(r, 216 + 12 * i, offsets[i]->z);
    }
    for (int i = 0; i < 4; ++i) PutF(r, 256 + 20 * i, 1.0f);  // bind matrix: identity
    for (int i = 0; i < 16; ++i) PutF(r, 344 + 4 * i, bone.factor);
    o.Record(r, m.boneRecordSize);
    for (uint16_t v : bone.rigidVertices) o.U16(v);
    for (uint32_t fr = 0; fr < k; ++fr) o.I32(fr < bone.rotationKeys.size() ? bone.rotationKeys[fr] : 0);
    for (uint32_t fr = 0; fr < k; ++fr) o.I32(fr < bone.positionKeys.size() ? bone.positionKeys[fr] : 0);
  }
  mark("weighted vertices");
  for (const Weighted& w : m.weighted) {
    o.U16(w.vertex);
    o.U16(uint16_t(w.bones.size()));
    for (uint16_t bn : w.bones) o.U16(bn);
    for (float wt : w.weights) o.F32(wt);
  }
  mark("model flag");
  o.U8(0);
  o.Zeros(256);
  std::vector<uint8_t> anims(2048 * 44, 0);
  for (const Animation& a : m.animations) {
    if (a.number < 0 || a.number >= 2048) continue;
    const size_t off = size_t(a.number) * 44;
    PutF(anims, off, a.start);
    PutF(anims, off + 4, a.end);
    PutF(anims, off + 8, a.loop);
    anims[off + 20] = 1;
  }
  mark("animations part 1");
  o.Raw(anims.data(), 256 * 44);
  mark("options");
  o.U8(0);
  o.U8(m.normalMapped);
  o.U8(0);
  o.F32(1.0f);
  o.U8(0);
  {
    std::vector<uint8_t> mat(1944, 0);
    if (!m.materials.empty()) PutText(mat, 0, m.materials[0].diffuse, 256);
    o.U32(m.materialRecordSize);
    o.Record(mat, m.materialRecordSize);
  }
  mark("bone boxes");
  o.U32(m.boneBoxSize);
  for (const Bone& bone : m.bones) {
    std::vector<uint8_t> r(408, 0);
    PutF(r, 28, bone.boxHalf.x);
    PutF(r, 32, bone.boxHalf.y);
    PutF(r, 36, bone.boxHalf.z);
    o.Record(r, m.boneBoxSize);
  }
  mark("per-frame blocks");
  o.Zeros(size_t(k) * 6);
  mark("colliders");
  o.U32(m.colliderSize);
  for (int slot = 0; slot < 64; ++slot) {
    std::vector<uint8_t> r(76, 0);
    for (const Collider& c : m.colliders) {
      if (c.slot != slot) continue;
      r[0] = 1;
      PutF(r, 4, c.centre.x), PutF(r, 8, c.centre.y), PutF(r, 12, c.centre.z);
      PutF(r, 16, c.half.x), PutF(r, 20, c.half.y), PutF(r, 24, c.half.z);
      PutF(r, 28, c.angles.x), PutF(r, 32, c.angles.y), PutF(r, 36, c.angles.z);
      r[40] = c.kind;
      PutF(r, 44, c.radius);
      PutF(r, 48, c.height);
      PutU32(r, 64, 0xFFFFFFFFu);
    }
    o.Record(r, m.colliderSize);
  }
  mark("collision model");
  o.U8(m.collisionModel.empty() ? 0 : 1);
  o.Text(m.collisionModel, 256);
  auto attachments = [&](int first, int count) {
    o.U32(m.attachmentSize);
    for (int slot = first; slot < first + count; ++slot) {
      std::vector<uint8_t> r(172, 0);
      for (const Attachment& a : m.attachments)
        if (a.slot == slot) {
          r[0] = 1;
          PutText(r, 1, a.file, 131);
          PutF(r, 136, a.position.x);
          PutF(r, 140, a.position.y);
          PutF(r, 144, a.position.z);
          PutF(r, 148, a.pitch);
          PutF(r, 152, a.yaw);
          PutF(r, 156, a.roll);
        }
      o.Record(r, m.attachmentSize);
    }
  };
  mark("attachments 0-31");
  attachments(0, 32);
  mark("morph targets");
  o.U32(m.morphSize);
  for (int i = 0; i < 32; ++i) o.Zeros(m.morphSize);
  mark("surface material");
  o.I32(m.surfaceMaterial);
  o.Zeros(k);
  o.Zeros(256);
  o.Text(m.stepFolder, 256);
  o.U32(0);  // 16 skipped records of 0 bytes
  o.I32(m.kind);
  mark("bone physics");
  o.U32(m.bonePhysicsSize);
  for (uint32_t i = 0; i < b; ++i) {
    if (i < m.bonePhysics.size())
      o.Record(m.bonePhysics[i], m.bonePhysicsSize);
    else
      o.Zeros(m.bonePhysicsSize);
  }
  mark("mass");
  o.F32(10.0f);
  o.U8(0);
  o.Zeros(size_t(k) * 4);
  mark("animations part 2");
  o.Raw(anims.data() + 256 * 44, 256 * 44);
  o.Zeros(128);
  o.U8(0);
  o.U32(0);
  o.U8(0);
  o.F32(0);
  o.U8(0);
  mark("morph lists");
  for (int i = 0; i < 32; ++i) o.U32(0);
  mark("auxiliary meshes");
  o.U32(m.auxSize);
  for (const AuxMesh& a : m.aux) {
    std::vector<uint8_t> r(108, 0);
    r[0] = a.vertices.empty() ? 0 : 1;
    const uint16_t c = uint16_t(a.secondIndices.size());
    const uint16_t b = uint16_t(a.claimedFirst >= 0 ? a.claimedFirst : int32_t(a.firstIndices.size()));
    const uint16_t n = uint16_t(a.vertices.size());
    std::memcpy(&r[30], &c, 2);
    std::memcpy(&r[36], &b, 2);
    std::memcpy(&r[44], &n, 2);
    PutF(r, 56, a.min.x), PutF(r, 60, a.min.y), PutF(r, 64, a.min.z);
    PutF(r, 68, a.max.x), PutF(r, 72, a.max.y), PutF(r, 76, a.max.z);
    o.Record(r, m.auxSize);
    for (const Vec3& v : a.vertices) o.V3(v);
    for (uint16_t i = 0; i < b && i < a.firstIndices.size(); ++i) o.U16(a.firstIndices[i]);
    for (size_t i = a.firstIndices.size(); i < b; ++i) o.U16(0);
    for (uint16_t i : a.secondIndices) o.U16(i);
  }
  mark("ranges");
  o.U8(0);
  o.F32(3000), o.F32(3000), o.U8(0), o.F32(2000), o.U8(0), o.F32(0), o.U8(0), o.U8(0), o.U32(0), o.U8(0), o.U8(0);
  o.U32(0);  // 112 skipped records of 0 bytes
  mark("attachments 32-127");
  attachments(32, 96);
  mark("animations part 3");
  o.Raw(anims.data() + 512 * 44, 1536 * 44);
  mark("per-frame notes");
  for (uint32_t fr = 0; fr < k; ++fr) o.U8(fr < m.frameNotes.size() && !m.frameNotes[fr].empty() ? 1 : 0);
  for (uint32_t fr = 0; fr < k && fr < m.frameNotes.size(); ++fr) {
    if (m.frameNotes[fr].empty()) continue;
    o.U32(m.noteLengthOverride ? m.noteLengthOverride : uint32_t(m.frameNotes[fr].size()));
    o.Raw(m.frameNotes[fr].data(), m.frameNotes[fr].size());
  }
  mark("model flags");
  o.U8(0x80), o.U8(0), o.U8(0), o.U8(0);
  o.V3(m.carryOffset);
  o.V3(m.carryAngles);
  o.U8(0), o.U8(0), o.I32(10);
  o.U8(m.volumetricKind), o.F32(m.volumetricDensity), o.F32(m.volumetricLength);
  for (uint8_t c : m.volumetricColour) o.U8(c);
  o.F32(25);
  if (m.version > 0x0101) {
    mark("materials");
    o.U32(uint32_t(m.materials.size()));
    for (const Material& mat : m.materials) o.U32(uint32_t(mat.indices.size() / 3));
    for (const Material& mat : m.materials)
      for (uint16_t i : mat.indices) o.U16(i);
    o.U32(m.materialRecordSize);
    for (const Material& mat : m.materials) {
      std::vector<uint8_t> r(1944, 0);
      PutText(r, 0, mat.diffuse, 256);
      o.Record(r, m.materialRecordSize);
    }
  }
  if (m.writeFinalStep) {
    mark("final");
    o.U8(1), o.U8(1), o.F32(0);
  }
  return o.bytes;
}

// A box of the given half size around the origin, lifted by `lift` in y:
// 24 vertices, 12 faces, one bone "Bip01" holding every vertex.
inline Mesh RigidBox(float half, float lift = 0.0f, const std::string& texture = "") {
  Mesh m;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int face = 0; face < 6; ++face) {
    const Vec3 nrm = normals[face];
    const Vec3 u = face < 2 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    const Vec3 v = face < 2 ? Vec3{0, 0, 1} : (face < 4 ? Vec3{0, 0, 1} : Vec3{0, 1, 0});
    const uint16_t first = uint16_t(m.positions.size());
    for (int c = 0; c < 4; ++c) {
      const float su = (c & 1) ? 1.0f : -1.0f, sv = (c & 2) ? 1.0f : -1.0f;
      m.positions.push_back({half * (nrm.x + su * u.x + sv * v.x), lift + half * (nrm.y + su * u.y + sv * v.y),
                             half * (nrm.z + su * u.z + sv * v.z)});
      m.normals.push_back(nrm);
      m.uvs.push_back({(c & 1) ? 1.0f : 0.0f, (c & 2) ? 1.0f : 0.0f});
    }
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    for (uint16_t q : quad) m.triangles.push_back(uint16_t(first + q));
  }
  Bone root;
  root.name = "Bip01";
  for (uint16_t i = 0; i < m.positions.size(); ++i) root.rigidVertices.push_back(i);
  m.bones.push_back(root);
  m.materials.push_back({texture, m.triangles});
  m.colliders.push_back({0, 0, {0, lift, 0}, {half, half, half}, {0, 0, 0}, 0, 0});
  return m;
}

// A box figure: a pelvis, a spine with a neck and head, two arms with hands
// and two legs with feet, each body part a box bound wholly to its bone, and
// a weighted vertex list giving the chest two influences. The frame count
// and the idle and walk animation records (numbers 0 and 9) are set.
inline Mesh BoxFigure() {
  Mesh m;
  struct Part {
    const char* name;
    const char* parent;
    Vec3 centre, half;
  };
  const Part parts[] = {
      {"Bip01", "Scene Root", {0, 95, 0}, {0, 0, 0}},
      {"Bip01 Pelvis", "Bip01", {0, 95, 0}, {16, 10, 10}},
      {"Bip01 Spine", "Bip01 Pelvis", {0, 112, 0}, {15, 8, 9}},
      {"Bip01 Spine1", "Bip01 Spine", {0, 130, 0}, {17, 10, 10}},
      {"Bip01 Neck", "Bip01 Spine1", {0, 146, 0}, {4, 4, 4}},
      {"Bip01 Head", "Bip01 Neck", {0, 160, 0}, {10, 11, 10}},
      {"Bip01 L UpperArm", "Bip01 Spine1", {-24, 130, 0}, {6, 12, 6}},
      {"Bip01 L Forearm", "Bip01 L UpperArm", {-24, 108, 0}, {5, 10, 5}},
      {"Bip01 L Hand", "Bip01 L Forearm", {-24, 94, 0}, {4, 5, 3}},
      {"Bip01 R UpperArm", "Bip01 Spine1", {24, 130, 0}, {6, 12, 6}},
      {"Bip01 R Forearm", "Bip01 R UpperArm", {24, 108, 0}, {5, 10, 5}},
      {"Bip01 R Hand", "Bip01 R Forearm", {24, 94, 0}, {4, 5, 3}},
      {"hlp_wpn", "Bip01 R Hand", {24, 90, 0}, {0, 0, 0}},
      {"Bip01 L Thigh", "Bip01 Pelvis", {-9, 70, 0}, {7, 15, 7}},
      {"Bip01 L Calf", "Bip01 L Thigh", {-9, 38, 0}, {6, 15, 6}},
      {"Bip01 L Foot", "Bip01 L Calf", {-9, 5, 4}, {6, 5, 10}},
      {"Bip01 R Thigh", "Bip01 Pelvis", {9, 70, 0}, {7, 15, 7}},
      {"Bip01 R Calf", "Bip01 R Thigh", {9, 38, 0}, {6, 15, 6}},
      {"Bip01 R Foot", "Bip01 R Calf", {9, 5, 4}, {6, 5, 10}},
      {"tag_origin", "Bip01", {0, 0, 0}, {0, 0, 0}},
  };
  std::vector<uint16_t> allTriangles;
  for (const Part& p : parts) {
    Bone bone;
    bone.name = p.name;
    bone.parent = p.parent;
    if (p.half.x > 0) {
      Mesh box = RigidBox(1.0f);
      const uint16_t first = uint16_t(m.positions.size());
      for (size_t i = 0; i < box.positions.size(); ++i) {
        const Vec3& q = box.positions[i];
        m.positions.push_back({p.centre.x + q.x * p.half.x, p.centre.y + q.y * p.half.y, p.centre.z + q.z * p.half.z});
        m.normals.push_back(box.normals[i]);
        m.uvs.push_back(box.uvs[i]);
        bone.rigidVertices.push_back(uint16_t(first + i));
      }
      for (uint16_t t : box.triangles) m.triangles.push_back(uint16_t(first + t));
      bone.boxHalf = p.half;
    }
    m.bones.push_back(bone);
  }
  // The chest's top vertices also follow the neck.
  Bone& chest = m.bones[3];
  std::vector<uint16_t> kept;
  for (uint16_t v : chest.rigidVertices) {
    if (m.positions[v].y > 135.0f)
      m.weighted.push_back({v, {3, 4}, {0.75f, 0.25f}});
    else
      kept.push_back(v);
  }
  chest.rigidVertices = kept;
  m.frames = 31;
  m.rotationKeys = {0, 0, 0, 1};
  m.positionKeys = {0, 0, 0};
  m.animations = {{0, 0, 30, 0}, {9, 0, 30, 0}};
  m.materials.push_back({"", m.triangles});
  m.colliders.push_back({0, 1, {0, 90, 0}, {30, 90, 30}, {0, 0, 0}, 30, 180});
  return m;
}

}  // namespace meshwriter
