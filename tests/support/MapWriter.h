// Writer of level map files (".map") and camera path files (".cam") for
// tests, benchmarks and the demo level generator. Header-only; it follows the
// byte layouts of the formats on its own (explicit offsets, little-endian),
// so it does not share record definitions with the reader it checks.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mapwriter {

// Little-endian byte output.
class Bytes {
 public:
  void U8(uint8_t v) { data.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void I32(int32_t v) { Raw(&v, 4); }
  void F32(float v) { Raw(&v, 4); }
  void F32s(const float* v, size_t n) { for (size_t i = 0; i < n; ++i) F32(v[i]); }
  void Raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
  }
  void Append(const std::vector<uint8_t>& v) { data.insert(data.end(), v.begin(), v.end()); }
  // A text in a field of n bytes, NUL-padded (cut to n - 1 characters).
  void Text(const std::string& s, size_t n) {
    std::vector<uint8_t> f(n, 0);
    std::memcpy(f.data(), s.data(), s.size() < n ? s.size() : n - 1);
    Append(f);
  }
  size_t Size() const { return data.size(); }
  std::vector<uint8_t> data;
};

// A fixed-size record with values put at byte offsets.
struct Record {
  explicit Record(size_t size = 0) : bytes(size, 0) {}
  template <class T>
  Record& Put(size_t offset, T value) {
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&bytes[offset], &value, sizeof(T));
    return *this;
  }
  Record& PutText(size_t offset, const std::string& s, size_t field) {
    for (size_t i = 0; i < field && offset + i < bytes.size(); ++i)
      bytes[offset + i] = i < s.size() && i + 1 < field ? uint8_t(s[i]) : 0;
    return *this;
  }
  template <class T>
  T Get(size_t offset) const {
    T v{};
    std::memcpy(&v, &bytes[offset], sizeof(T));
    return v;
  }
  std::vector<uint8_t> bytes;
};

// A map material as the compiler writes it (852 bytes, the tail defaults
// filled in the way the compiler writes them).
inline Record MaterialRecord(const std::string& texture) {
  Record r(852);
  r.PutText(0, texture, 256);
  r.Put<int32_t>(456, -1).Put<int32_t>(752, -1);
  r.Put<float>(772, 50.0f).Put<float>(776, 32.0f).Put<float>(784, 255.0f);
  r.Put<int32_t>(792, -1).Put<uint32_t>(796, 0xFFA5A5A5u).Put<uint8_t>(802, 255);
  return r;
}

// A map light (548 bytes): in use, type, colour, intensity 1, no attenuation,
// static (group 255), the value -1 at 80 and byte 452 set as the compiler does.
inline Record LightRecord(uint8_t type, std::array<float, 3> position,
                          std::array<float, 3> direction = {0, -1, 0}) {
  Record r(548);
  r.Put<uint8_t>(0, 1).Put<uint8_t>(2, type);
  r.Put<float>(4, 1.0f).Put<float>(8, 1.0f).Put<float>(12, 1.0f).Put<float>(16, 1.0f);
  for (int i = 0; i < 3; ++i) r.Put<float>(40 + 4 * i, position[i]).Put<float>(52 + 4 * i, direction[i]);
  r.Put<uint8_t>(68, 255).Put<int32_t>(80, -1).Put<uint8_t>(452, 1);
  return r;
}

// A portal or mirror (92 bytes) from its four corners and kind.
inline Record PortalRecord(const std::array<std::array<float, 3>, 4>& corners, uint8_t kind = 0) {
  Record r(92);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 3; ++i) r.Put<float>(12 * c + 4 * i, corners[c][i]);
  r.Put<uint8_t>(89, kind);
  return r;
}

// A volumetric source (44 bytes).
inline Record VolumetricRecord(uint8_t kind, std::array<float, 3> position, float radius, float density) {
  Record r(44);
  r.Put<uint8_t>(1, kind);
  for (int i = 0; i < 3; ++i) r.Put<float>(4 + 4 * i, position[i]);
  r.Put<float>(16, radius).Put<float>(20, radius * radius).Put<float>(28, density);
  return r;
}

// A placed-model instance record (768 bytes) with an identity world matrix.
inline Record ModelRecord(const std::string& modelName, uint32_t colourCount) {
  Record r(768);
  r.PutText(0, modelName, 512);
  for (int i = 0; i < 4; ++i) r.Put<float>(512 + 4 * (5 * i), 1.0f);
  r.Put<uint8_t>(615, 1).Put<int32_t>(616, -1).Put<uint32_t>(688, colourCount);
  for (int i = 0; i < 8; ++i) r.Put<int32_t>(696 + 4 * i, -1);
  return r;
}

struct Layer {
  uint16_t page = 0;
  uint16_t group = 0;
  float uv[4][2] = {};  // 3 pairs for a triangle, 4 for a quad
};

struct Polygon {
  uint16_t firstVertex = 0;
  uint32_t flags = 0;
  uint16_t material = 0;
  uint16_t lightMapPage = 0;
  std::vector<Layer> layers;
  uint8_t layerCountOverride = 0xFF;  // write another layer count than layers.size()
  std::array<float, 3> normal = {0, 1, 0};
  float vertexNormals[4][3] = {};  // written when flags has 0x8000
};

struct Node {
  std::array<float, 3> min = {0, 0, 0}, max = {0, 0, 0};
  std::vector<Polygon> polygons;
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 4>> uvs;  // two pairs per vertex
  uint32_t vertexCountOverride = 0xFFFFFFFFu;
};

// A light-map page: the texel bytes exactly as stored (see the Texels helpers).
struct Page {
  uint16_t width = 0, height = 0;
  std::vector<uint8_t> texels;
};

inline std::vector<uint8_t> AoTexels(uint16_t w, uint16_t h, uint8_t value = 255) {
  return std::vector<uint8_t>(size_t(w) * h, value);
}
inline std::vector<uint8_t> HdrTexels(const std::vector<std::array<float, 3>>& texels) {
  Bytes b;
  for (const auto& t : texels) b.F32s(t.data(), 3);
  return b.data;
}
inline std::vector<uint8_t> Rgb8Texels(const std::vector<std::array<uint8_t, 3>>& texels) {
  Bytes b;
  for (const auto& t : texels) b.Raw(t.data(), 3);
  return b.data;
}

struct Model {
  Record record = Record(768);
  std::vector<uint32_t> colours;               // colour count entries
  std::vector<std::vector<uint32_t>> streams;  // light colour streams
  uint32_t streamCountOverride = 0xFFFFFFFFu;
};

struct Map {
  uint32_t version = 0x200;
  std::string tag = "Kravo Hdr Map";
  std::array<float, 3> min = {0, 0, 0}, max = {0, 0, 0};
  std::vector<Node> nodes;
  uint32_t nodeCountOverride = 0xFFFFFFFFu;
  std::vector<Page> pages;
  std::vector<Record> materials;
  uint32_t materialSize = 852;
  std::vector<Record> fires;
  uint32_t fireSize = 568;
  std::array<uint8_t, 4> ambient = {16, 16, 16, 255};  // B, G, R, A
  std::vector<Record> lights;
  uint32_t lightSize = 548;
  std::string reflection;
  std::vector<Record> portals;
  uint32_t portalSize = 92;
  std::vector<Record> mirrors;
  uint32_t mirrorSize = 92;
  std::vector<Record> volumetrics;
  uint32_t volumetricSize = 44;
  std::vector<Model> models;
  uint32_t modelSize = 768;
};

// Byte offsets where each section starts in the written file (end: file size).
struct SectionOffsets {
  size_t header = 0, nodes = 0, lightMaps = 0, materials = 0, fires = 0, ambient = 0, lights = 0,
         reflection = 0, portals = 0, mirrors = 0, volumetrics = 0, models = 0, end = 0;
};

inline void WriteRecords(Bytes& b, const std::vector<Record>& records, uint32_t size, bool u16Count = false) {
  if (u16Count)
    b.U16(uint16_t(records.size()));
  else
    b.U32(uint32_t(records.size()));
  b.U32(size);
  for (const Record& r : records) {
    std::vector<uint8_t> bytes = r.bytes;
    bytes.resize(size, 0);
    b.Append(bytes);
  }
}

inline std::vector<uint8_t> WriteMap(const Map& m, SectionOffsets* offsets = nullptr) {
  Bytes b;
  SectionOffsets o;
  o.header = b.Size();
  b.U32(m.version);
  b.Text(m.tag, 16);
  b.U32(m.nodeCountOverride != 0xFFFFFFFFu ? m.nodeCountOverride : uint32_t(m.nodes.size()));
  b.F32s(m.min.data(), 3);
  b.F32s(m.max.data(), 3);
  o.nodes = b.Size();
  for (const Node& n : m.nodes) {
    b.U32(uint32_t(n.polygons.size()));
    b.U32(n.vertexCountOverride != 0xFFFFFFFFu ? n.vertexCountOverride : uint32_t(n.positions.size()));
    b.F32s(n.min.data(), 3);
    b.F32s(n.max.data(), 3);
    for (const Polygon& p : n.polygons) {
      b.U16(p.firstVertex);
      b.U32(p.flags);
      b.U16(p.material);
      b.U16(p.lightMapPage);
      b.U8(p.layerCountOverride != 0xFF ? p.layerCountOverride : uint8_t(p.layers.size()));
      int corners = (p.flags & 1) ? 4 : 3;
      for (const Layer& l : p.layers) {
        b.U16(l.page);
        b.U16(l.group);
        for (int c = 0; c < corners; ++c) b.F32s(l.uv[c], 2);
      }
      b.F32s(p.normal.data(), 3);
      if (p.flags & 0x8000)
        for (int c = 0; c < 4; ++c) b.F32s(p.vertexNormals[c], 3);
    }
    for (const auto& v : n.positions) b.F32s(v.data(), 3);
    for (const auto& v : n.uvs) b.F32s(v.data(), 4);
  }
  o.lightMaps = b.Size();
  b.U32(uint32_t(m.pages.size()));
  for (const Page& p : m.pages) {
    b.U16(p.width);
    b.U16(p.height);
    b.Append(p.texels);
  }
  o.materials = b.Size();
  WriteRecords(b, m.materials, m.materialSize, true);
  o.fires = b.Size();
  WriteRecords(b, m.fires, m.fireSize);
  o.ambient = b.Size();
  b.Raw(m.ambient.data(), 4);
  o.lights = b.Size();
  WriteRecords(b, m.lights, m.lightSize);
  o.reflection = b.Size();
  b.Text(m.reflection, 256);
  o.portals = b.Size();
  WriteRecords(b, m.portals, m.portalSize);
  o.mirrors = b.Size();
  WriteRecords(b, m.mirrors, m.mirrorSize);
  o.volumetrics = b.Size();
  WriteRecords(b, m.volumetrics, m.volumetricSize);
  o.models = b.Size();
  b.U32(uint32_t(m.models.size()));
  b.U32(m.modelSize);
  for (const Model& md : m.models) {
    std::vector<uint8_t> bytes = md.record.bytes;
    bytes.resize(m.modelSize, 0);
    b.Append(bytes);
    for (uint32_t c : md.colours) b.U32(c);
  }
  for (const Model& md : m.models) {
    b.U32(md.streamCountOverride != 0xFFFFFFFFu ? md.streamCountOverride : uint32_t(md.streams.size()));
    for (const auto& s : md.streams)
      for (uint32_t c : s) b.U32(c);
  }
  o.end = b.Size();
  if (offsets) *offsets = o;
  return b.data;
}

// A floor quad of the given size at height y, lying in x and z, as vertices
// 0..3 of a node, with its polygon (material 0, page 0, no layers).
inline void AddFloorQuad(Node& n, float x0, float z0, float size, float y, uint16_t material = 0,
                         uint16_t page = 0) {
  uint16_t first = uint16_t(n.positions.size());
  const float xs[4] = {x0, x0 + size, x0, x0 + size};
  const float zs[4] = {z0, z0, z0 + size, z0 + size};
  const float us[4] = {0, 1, 0, 1};
  const float vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    n.positions.push_back({xs[i], y, zs[i]});
    n.uvs.push_back({us[i], vs[i], us[i], vs[i]});
  }
  Polygon p;
  p.firstVertex = first;
  p.flags = 0x1;
  p.material = material;
  p.lightMapPage = page;
  p.normal = {0, 1, 0};
  n.polygons.push_back(p);
}

// The smallest useful map: version 0x200, one node with one floor quad
// (100 x 100 at y 0), one 4 x 4 light-map page, one material
// "textures/floor.dds", no fires, an ambient colour, one directional light
// (the sun), an empty reflection name and no portals, mirrors, volumetric
// sources or placed models.
inline Map MinimalMap() {
  Map m;
  m.min = {0, -10, 0};
  m.max = {100, 10, 100};
  Node n;
  n.min = {0, 0, 0};
  n.max = {100, 0, 100};
  AddFloorQuad(n, 0, 0, 100, 0);
  m.nodes.push_back(n);
  Page p;
  p.width = p.height = 4;
  std::vector<std::array<float, 3>> texels(16, {0.5f, 0.5f, 0.5f});
  p.texels = HdrTexels(texels);
  m.pages.push_back(p);
  m.materials.push_back(MaterialRecord("textures/floor.dds"));
  m.lights.push_back(LightRecord(1, {0, 1000, 0}, {0, -1, 0}));
  return m;
}

struct CameraKey {
  std::array<float, 3> position = {0, 0, 0};
  std::array<float, 3> target = {0, 0, 0};
  std::array<float, 4> rotation = {0, 0, 0, 1};  // x, y, z, w as stored
};

inline std::vector<uint8_t> WriteCameraFile(const std::vector<CameraKey>& keys) {
  Bytes b;
  b.U32(uint32_t(keys.size()));
  for (const auto& k : keys) b.F32s(k.position.data(), 3);
  for (const auto& k : keys) b.F32s(k.target.data(), 3);
  for (const auto& k : keys) b.F32s(k.rotation.data(), 4);
  return b.data;
}

}  // namespace mapwriter
