/*
 * Reads a binary map file into a LevelMap slot and derives the data the game works with: bounds,
 * planes, floor triangles, light-map textures, lights, portals and a cell grid. LoadMapFile clears
 * the old state, opens the file and hands it to ReadMapFile, which runs the section readers in
 * file order on one MapReader; each section begins where the previous one stopped. A failing
 * section ends the read and the slot is emptied again. MapSlotKind, MapFileVersion and
 * MapLoadDevice are shared globals that steer the readers, so slot kind and device must be set
 * before loading. Camera paths come from separate files named after the map.
 */
#include "world/LevelMapFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/ResourceManager.h"
#include "base/log/StartupLog.h"
#include "core/ProgramModes.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"
#include "device/DeviceObjects.h"
#include "device/TextureTables.h"
#include "effects/VisualEffects.h"
#include "device/CameraState.h"
#include "effects/particles/FireTable.h"
#include "sound/VoiceTable.h"
#include "world/LevelMapReader.h"
#include "world/MapRenderSetup.h"
#include "effects/VisualEffects.h"
#include "device/TextureTables.h"
#include "device/DeviceObjects.h"

LevelMap LevelMaps[kLevelMapSlotCount];
int32_t MapSlotKind = 0;
uint32_t MapFileVersion = 0;
uint32_t LightMapFilePosition = 0;
uint32_t LightMapPixelFormat = D3DFMT_A8R8G8B8;
CameraPath CameraPaths[kCameraPathCount];
std::vector<MapPortal> MapPortals;
uint32_t MapPortalCount = 0;
std::vector<MapMirror> MapMirrors;
uint32_t MapMirrorCount = 0;
std::vector<D3DXPLANE> PortalFrustumPlanes;
std::vector<D3DXPLANE> PortalFrustumWork;
IDirect3DVertexBuffer9* MapPortalVertexBuffer = nullptr;
VolumetricSource VolumetricSources[kVolumetricTableSize];
uint32_t VolumetricSourceCount = 0;
uint32_t ActiveVolumetricSourceCount = 0;
uint8_t MapAmbientColour[4] = {0, 0, 0, 0};
char ReflectionTextureName[256] = {};
int32_t SunLightIndex = -1;
uint32_t MapPolygonCounter = 0;
// The device may be null: the map data is then still read, but the device resources created in
// this code are skipped.
IDirect3DDevice9* MapLoadDevice = nullptr;
int32_t (*MapNormalMapLoader)(const char* name, int32_t keep) = LoadNormalMapTexture;

// Runs before a file record is copied over the struct, so fields beyond the record's size keep
// these defaults. The clear has to come first because it wipes the whole struct.
void MapMaterial::SetDefaults() {
  std::memset(this, 0, sizeof(*this));
  value792 = -1;
  colour = 0xFFA5A5A5u;
  value772 = 50.0f;
  byte800 = 0;
  byte802 = 255;
  byte801 = 0;
  value776 = 32.0f;
  value784 = 255.0f;
}

// Keeps what exceeds 1.0 as an average in alpha, saturating at a total excess of 3. The input
// (1.5, 0.5, 0.25) has an excess of 0.5, so alpha is 42 and the result is 0x2A3F7FFF, with the
// first channel in the lowest byte.
uint32_t PackHdrTexel(float first, float second, float third) {
  float v[3] = {first, second, third};
  float excess = 0;
  for (float& c : v) {
    if (c > 1.0f) {
      excess += c - 1.0f;
      c = 1.0f;
    }
    if (!(c >= 0.0f)) c = 0.0f;  // negative or NaN texels give 0 instead of an undefined conversion
  }
  float alpha = std::min(excess / 3.0f, 1.0f);
  auto byte = [](float f) { return uint32_t(f * 255.0f); };
  return (byte(alpha) << 24) | (byte(v[2]) << 16) | (byte(v[1]) << 8) | byte(v[0]);
}

// Cuts the density to one of 101 steps, 0 to 100, whose width depends on the diameter. Density 1
// with radius 10 gives 20 / 2.55 = 7.84, cut to 7, and back to 7 * 2.55 / 20 = 0.8925.
float QuantiseVolumetricDensity(float density, float radius) {
  float diameter = 2.0f * radius;
  if (!(diameter > 0.0f)) return 0.0f;  // no size: nothing to quantise against
  float q = std::trunc(density * diameter / 2.55f);
  if (!(q >= 0.0f)) q = 0.0f;
  if (q > 100.0f) q = 100.0f;
  return q * 2.55f / diameter;
}

namespace {

bool ToolMode() { return MapCompileMode != 0 || MapBatchMode != 0; }

// Name fields have a fixed size and may be filled to the last byte without a terminator, so the
// length is bounded by the field.
std::string BoundedName(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

D3DXVECTOR3 Vec(const float* f) { return D3DXVECTOR3(f[0], f[1], f[2]); }

// The light-map page texture size for the resolution setting.
uint32_t ReducedSize(uint32_t size) {
  // Setting 1 halves each side and setting 2 quarters it: 512 becomes 256 or 128. The lower limit
  // of 1 keeps tiny pages from vanishing.
  int shift = LightMapQuality == 1 ? 1 : LightMapQuality == 2 ? 2 : 0;
  return std::max<uint32_t>(1, size >> shift);
}

// Point-samples a W x H image of 4-byte or 1-byte pixels into w x h.
void PointSample(const std::vector<uint8_t>& src, uint32_t W, uint32_t H, uint32_t bpp, uint32_t w,
                 uint32_t h, std::vector<uint8_t>& dst) {
  dst.assign(size_t(w) * h * bpp, 0);
  for (uint32_t y = 0; y < h; ++y) {
    // Takes the source row by truncation: reducing 4 rows to 2 picks rows 0 and 2. The product is
    // formed in 64 bits so that large sizes do not overflow.
    uint32_t sy = uint32_t(uint64_t(y) * H / h);
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t sx = uint32_t(uint64_t(x) * W / w);
      std::memcpy(&dst[(size_t(y) * w + x) * bpp], &src[(size_t(sy) * W + sx) * bpp], bpp);
    }
  }
}

bool ReadHeaderAndNodes(MapReader& r, LevelMap& map, uint8_t mode) {
  uint32_t version = 0, nodeCount = 0;
  char tag[16];
  float box[6];
  if (!r.Get(version, "header") || !r.Bytes(tag, 16, "header") || !r.Get(nodeCount, "header") ||
      !r.Floats(box, 6, "header"))
    return false;
  // Kept globally because ReadLightMaps chooses its texel layout by this version.
  MapFileVersion = version;
  map.boundsMin = Vec(box);
  map.boundsMax = Vec(box + 3);
  // Every node block has at least its two counts and its box.
  if (!r.CheckCount(nodeCount, 32, "node count")) return false;
  map.nodeCount = nodeCount;
  map.nodes.assign(nodeCount, MapNode());
  map.nodeMarks.assign(nodeCount, 0);
  map.floorLists.assign(nodeCount, {});
  map.usedCounts.assign(kUsedMaterialLimit, UsedMaterialCounts());
  const bool toolLoad = mode == kMapLoadEditorTools;

  for (uint32_t ni = 0; ni < nodeCount; ++ni) {
    MapNode& node = map.nodes[ni];
    float nb[6];
    if (!r.Get(node.polygonCount, "node") || !r.Get(node.vertexCount, "node") || !r.Floats(nb, 6, "node"))
      return false;
    node.min = Vec(nb);
    node.max = Vec(nb + 3);
    node.centre = (node.min + node.max) * 0.5f;
    D3DXVECTOR3 size = node.max - node.min;
    node.halfExtent = size * 0.5f;
    // This is half of the squared diagonal, not the square of half the diagonal: a 2 x 2 x 1 box
    // has a squared diagonal of 9 and stores 4.5.
    node.halfDiagonalSq = 0.5f * D3DXVec3LengthSq(&size);
    // A polygon block is at least 23 bytes, a vertex 28 bytes.
    if (!r.CheckCount(node.polygonCount, 23, "polygon count") ||
        !r.CheckCount(node.vertexCount, 28, "vertex count"))
      return false;
    map.polygonCount += node.polygonCount;
    MapPolygonCounter += node.polygonCount;
    node.vertices.assign(node.vertexCount, MapVertex());
    node.layerUvs.assign(node.vertexCount, MapVertexLayers());
    node.polygons.assign(node.polygonCount, MapPolygon());
    node.polygonMarksA.assign(node.polygonCount, 0);
    node.polygonMarksB.assign(node.polygonCount, 0);
    node.polygonWords.assign(node.polygonCount, 0);
    node.polygonBounds.assign(node.polygonCount, PolygonBounds());
    if (toolLoad) {
      node.axisCodes.assign(node.polygonCount, MapToolPolygon());
      node.toolVertexData.assign(node.vertexCount, MapToolVertex());
    }

    for (MapPolygon& p : node.polygons) {
      uint16_t first = 0;
      uint8_t layerCount = 0;
      if (!r.Get(first, "polygon") || !r.Get(p.flags, "polygon") || !r.Get(p.material, "polygon") ||
          !r.Get(p.lightMapPage, "polygon") || !r.Get(layerCount, "polygon"))
        return false;
      p.firstVertex = first;
      const uint32_t corners = p.VertexCount();
      // Checked before the corners index layerUvs here and vertices further down; the 64-bit sum
      // cannot wrap.
      if (uint64_t(p.firstVertex) + corners > node.vertexCount)
        return r.Reject("polygon vertices %u..%u outside the node's %u vertices", p.firstVertex,
                        p.firstVertex + corners - 1, node.vertexCount);
      if (layerCount > kMapLayerCount) return r.Reject("polygon with %u light layers (at most 8)", layerCount);
      // Layers the file does not supply stay marked as absent, which the derivation pass below
      // relies on to skip them.
      for (MapPolygonLayer& l : p.layers) l.page = l.group = kNoLayer;
      for (uint32_t k = 0; k < layerCount; ++k) {
        if (!r.Get(p.layers[k].page, "polygon layer") || !r.Get(p.layers[k].group, "polygon layer"))
          return false;
        for (uint32_t c = 0; c < corners; ++c)
          if (!r.Floats(node.layerUvs[p.firstVertex + c].uv[k], 2, "polygon layer")) return false;
      }
      float n[3];
      if (!r.Floats(n, 3, "polygon")) return false;
      p.normal = Vec(n);
      if (p.flags & kPolyVertexNormals) {
        for (auto& vn : p.vertexNormals) {
          if (!r.Floats(n, 3, "polygon")) return false;
          vn = Vec(n);
        }
      } else {
        // Without normals in the file all corners share the face normal. The copy is taken before
        // that normal is normalised below, so it keeps the file's length.
        for (auto& vn : p.vertexNormals) vn = p.normal;
      }
    }
    // The file stores all positions of a node first and then all texture coordinates, hence two
    // loops over the same vertices.
    for (MapVertex& v : node.vertices)
      if (!r.Floats(v.position, 3, "vertex positions")) return false;
    for (MapVertex& v : node.vertices)
      if (!r.Floats(v.uv, 4, "vertex coordinates")) return false;

    // Per-polygon derivations.
    uint32_t floorCount = 0;
    for (uint32_t pi = 0; pi < node.polygonCount; ++pi) {
      MapPolygon& p = node.polygons[pi];
      const bool quad = (p.flags & kPolyQuad) != 0;
      const uint32_t corners = p.VertexCount();
      for (uint32_t& w : p.drawWords) w = 0;
      D3DXVec3Normalize(&p.normal, &p.normal);
      D3DXVECTOR3 v0 = Vec(node.vertices[p.firstVertex].position);
      // Needs the normalised normal. Points on the plane satisfy dot(normal, point) + planeD = 0:
      // an upward normal through y = 5 gives -5.
      p.planeD = -D3DXVec3Dot(&p.normal, &v0);
      if (toolLoad) {
        float ax = std::fabs(p.normal.x), ay = std::fabs(p.normal.y), az = std::fabs(p.normal.z);
        // Picks the dominant axis: 4 for x, 1 for z, 2 for y. Because of the >= tests a tie goes
        // to y before z and to z before x.
        uint8_t code = 4;
        float best = ax;
        if (az >= best) { code = 1; best = az; }
        if (ay >= best) code = 2;
        node.axisCodes[pi].axisCode = code;
      }
      static const uint32_t kKindFlags[3] = {kPolyKind20, kPolyKind4000, kPolyKind400};
      // A polygon carrying several of these flags is counted under each of them.
      for (int k = 0; k < 3; ++k)
        if (p.flags & kKindFlags[k]) (quad ? map.kindQuads[k] : map.kindTriangles[k])++;
      p.layerCount = 0;
      for (MapPolygonLayer& l : p.layers) {
        // A layer without a group is dropped together with its page, so the group test must come
        // before the page test.
        if (l.group == kNoLayer) l.page = kNoLayer;
        if (l.page == kNoLayer) continue;
        p.layerCount++;
        // Uses p.material while it is still the file's material number. The base pair below
        // overwrites it with a table index, so the layers have to be resolved first.
        uint32_t u = FindOrAddUsedMaterial(map, p.material, l.page);
        if (u >= kUsedMaterialLimit)
          return r.Reject("more than %u (material, light-map page) pairs", kUsedMaterialLimit);
        // From here on the page field holds an index into usedMaterials, no longer a light-map
        // page number.
        l.page = uint16_t(u);
        (quad ? map.usedCounts[u].layerQuads : map.usedCounts[u].layerTriangles)++;
      }
      uint32_t u = FindOrAddUsedMaterial(map, p.material, p.lightMapPage);
      if (u >= kUsedMaterialLimit)
        return r.Reject("more than %u (material, light-map page) pairs", kUsedMaterialLimit);
      p.material = uint16_t(u);
      (quad ? map.usedCounts[u].baseQuads : map.usedCounts[u].baseTriangles)++;

      PolygonBounds& b = node.polygonBounds[pi];
      // The inverted start box lets the first corner set both ends, provided coordinates stay
      // within 1e8.
      D3DXVECTOR3 mn(1e8f, 1e8f, 1e8f), mx(-1e8f, -1e8f, -1e8f);
      for (uint32_t c = 0; c < corners; ++c) {
        const float* q = node.vertices[p.firstVertex + c].position;
        mn.x = std::min(mn.x, q[0]); mn.y = std::min(mn.y, q[1]); mn.z = std::min(mn.z, q[2]);
        mx.x = std::max(mx.x, q[0]); mx.y = std::max(mx.y, q[1]); mx.z = std::max(mx.z, q[2]);
      }
      D3DXVECTOR3 size = mx - mn;
      b.min = mn;
      b.max = mx;
      b.centre = (mn + mx) * 0.5f;
      b.halfExtent = size * 0.5f;
      b.radius = 0.5f * D3DXVec3Length(&size);
      b.halfDiagonalSq = 0.5f * D3DXVec3LengthSq(&size);

      // A normal y above 0.7 means a slope of less than about 45.6 degrees. The flag is set or
      // cleared here whatever the file held, and both the floor lists and the grass placement
      // depend on it.
      if (p.normal.y > 0.7f && !(p.flags & kPolyNeverFloor)) {
        p.flags |= kPolyFloor;
        floorCount += quad ? 2 : 1;
      } else {
        p.flags &= ~kPolyFloor;
      }
    }
    std::vector<FloorTriangle>& floor = map.floorLists[ni];
    floor.reserve(floorCount);
    for (MapPolygon& p : node.polygons) {
      // With equal components several axis flags are set at once. The exact comparison works
      // because m is a copy of one of the three values. In the compile and batch modes the file's
      // flags stay as they are.
      if (!MapCompileMode && !MapBatchMode) {
        p.flags &= ~(kPolyAxisZ | kPolyAxisY | kPolyAxisX);
        float ax = std::fabs(p.normal.x), ay = std::fabs(p.normal.y), az = std::fabs(p.normal.z);
        float m = std::max(ax, std::max(ay, az));
        if (ax == m) p.flags |= kPolyAxisX;
        if (az == m) p.flags |= kPolyAxisZ;
        if (ay == m) p.flags |= kPolyAxisY;
      }
      if (!(p.flags & kPolyFloor)) continue;
      // The halves of a quad share edge 1-2 and run along it in opposite directions, so both
      // triangles have the same winding.
      static const int kTriangles[2][3] = {{0, 1, 2}, {3, 2, 1}};
      int count = (p.flags & kPolyQuad) ? 2 : 1;
      for (int t = 0; t < count; ++t) {
        FloorTriangle f;
        for (int c = 0; c < 3; ++c) f.vertices[c] = Vec(node.vertices[p.firstVertex + kTriangles[t][c]].position);
        f.normal = p.normal;
        f.planeD = p.planeD;
        // Already the used-material index, since the pass above has replaced the file's number.
        f.usedMaterial = p.material;
        floor.push_back(f);
      }
    }
  }
  return true;
}

bool ReadLightMaps(MapReader& r, LevelMap& map) {
  uint32_t pageCount = 0;
  if (!r.Get(pageCount, "light-map page count")) return false;
  // Remembers where the page data begins, directly after the count.
  LightMapFilePosition = r.Position();
  if (!r.CheckCount(pageCount, 4, "light-map page count")) return false;
  // The slot keeps the count in 16 bits, so a larger number would be cut.
  if (pageCount > 0xFFFF) return r.Reject("%u light-map pages (at most 65535)", pageCount);
  // The old textures must go before the page list is replaced, because the list holds the pointers
  // to them.
  ReleaseLightMapTextures(map);
  try {
    map.lightMaps.assign(pageCount, LightMapPage());
  } catch (const std::bad_alloc&) {
    // No page storage: the map cannot be read on.
    MessageBoxA(nullptr, "Error LMaps", "Qyd", MB_OK | MB_ICONERROR);
    return r.Reject("no memory for %u light-map pages", pageCount);
  }
  map.lightMapCount = uint16_t(pageCount);
  const int32_t kind = MapSlotKind;
  const uint32_t version = MapFileVersion;
  for (LightMapPage& page : map.lightMaps) {
    if (!r.Get(page.fileWidth, "light-map page") || !r.Get(page.fileHeight, "light-map page")) return false;
    const uint32_t W = page.fileWidth, H = page.fileHeight;
    LightMapPixelFormat = (version >= kMapVersionAo && kind == 0) ? D3DFMT_A8 : D3DFMT_A8R8G8B8;
    // Slots of other kinds get no texture, but their texels are still read past so that the next
    // section starts at the right byte.
    page.hasTexture = kind == 0 || kind == 1;
    // Single-channel pages go into A8 textures on the environment map as well.
    page.format = version >= kMapVersionAo ? D3DFMT_A8 : D3DFMT_A8R8G8B8;
    page.width = ReducedSize(W);
    page.height = ReducedSize(H);
    // A 256 x 256 page takes 65536 bytes with one channel, 786432 as three floats and 196608 as
    // three bytes.
    const uint32_t texelBytes = version >= kMapVersionAo ? 1 : version >= kMapVersionHdr ? 12 : 3;
    const uint64_t bytes = uint64_t(W) * H * texelBytes;
    if (!r.CheckBytes(bytes, "light-map texels")) return false;
    // On the main map the deferred renderer needs neither the single-channel nor the oldest pages;
    // the float pages of the versions between are still read. Skipping moves the reader on all the
    // same.
    const bool skip = cv::deffered && kind == 0 && (version >= kMapVersionAo || version < kMapVersionHdr);
    if (skip) {
      r.Skip(bytes);
      continue;
    }
    const uint8_t* texels = r.Take(bytes);
    if (W == 0 || H == 0) continue;
    std::vector<uint8_t> full;
    uint32_t bpp = 4;
    if (version >= kMapVersionAo) {
      // The switch follows the pages actually decoded, so skipped or zero-sized pages leave it
      // unchanged.
      cv::useao = 1;
      bpp = 1;
      full.assign(texels, texels + bytes);
    } else if (version >= kMapVersionHdr) {
      cv::useao = 0;
      full.resize(size_t(W) * H * 4);
      for (size_t i = 0; i < size_t(W) * H; ++i) {
        float f[3];
        std::memcpy(f, texels + i * 12, 12);
        uint32_t px = PackHdrTexel(f[0], f[1], f[2]);
        std::memcpy(&full[i * 4], &px, 4);
      }
    } else {
      cv::useao = 0;
      full.resize(size_t(W) * H * 4);
      for (size_t i = 0; i < size_t(W) * H; ++i) {
        // R8G8B8 in memory is blue, green, red; the copy makes it opaque.
        const uint8_t* t = texels + i * 3;
        uint32_t px = 0xFF000000u | (uint32_t(t[2]) << 16) | (uint32_t(t[1]) << 8) | t[0];
        std::memcpy(&full[i * 4], &px, 4);
      }
    }
    if (!page.hasTexture) continue;
    // At full resolution the decoded image is moved rather than copied; otherwise it is sampled
    // down to the reduced size.
    if (page.width == W && page.height == H)
      page.pixels = std::move(full);
    else
      PointSample(full, W, H, bpp, page.width, page.height, page.pixels);
  }
  CreateLightMapTextures(map, MapLoadDevice);
  return true;
}

void BindMaterialTextures(MapMaterial& m) {
  const std::string second = BoundedName(m.secondTextureName, sizeof(m.secondTextureName));
  // One of three flags decides how the second texture is loaded. If several are set,
  // secondUncompressed wins over secondAsDxt1, and both win over secondTextureUsed. A load that
  // returns -1 clears its flag, so a set flag implies a texture.
  if (m.secondTextureUsed && !m.secondUncompressed && !m.secondAsDxt1) {
    int32_t t = MainPassFlag ? CreateMdlTexture(second.c_str(), 0, 0, 100, D3DFMT_DXT1, 0, 0, 0, 0, 0)
                             : CreateMdlTexture(second.c_str(), 0, 0, 0, D3DFMT_UNKNOWN, 0, 0, 0, 0, 0);
    m.secondTexture = t;
    if (t == -1) m.secondTextureUsed = 0;
  }
  if (m.secondUncompressed) {
    m.secondTextureUsed = 0;
    m.secondTexture = CreateMdlTexture(second.c_str(), 0, 0, 0, D3DFMT_UNKNOWN, 0, 0, 0, 0, 0);
    if (m.secondTexture == -1) m.secondUncompressed = 0;
  } else if (m.secondAsDxt1) {
    m.secondTextureUsed = 0;
    m.secondTexture = CreateMdlTexture(second.c_str(), 0, 0, 0, D3DFMT_DXT1, 0, 0, 0, 0, 0);
    if (m.secondTexture == -1) m.secondAsDxt1 = 0;
  }

  m.environmentTexture = -1;
  const std::string env = BoundedName(m.environmentName, sizeof(m.environmentName));
  // Kinds 1 and 3 use a cube texture, 2 and 4 an ordinary DXT1 one.
  if (m.environmentKind == 1 || m.environmentKind == 3)
    m.environmentTexture = FindOrLoadCubeTexture(env.c_str(), 0);
  else if (m.environmentKind == 2 || m.environmentKind == 4)
    m.environmentTexture = CreateMdlTexture(env.c_str(), 0, 0, 0, D3DFMT_DXT1, 0, 0, 0, 0, 0);
  // Must run before the normal-map part: a kind 3 that lost its cube texture becomes 0 and gives
  // up its normal map too, so neither branch below loads one for it.
  if ((m.environmentKind >= 1 && m.environmentKind <= 4) && m.environmentTexture == -1) {
    if (m.environmentKind == 3) m.normalMapUsed = 0;
    m.environmentKind = 0;
  }

  const bool bumpOn = cv::bump != 0 && cv::bump_level != 0;
  const std::string texture = BoundedName(m.textureName, sizeof(m.textureName));
  // Makes the map from the material's own texture name, as a substitute when kind 3 has no
  // loadable normal map.
  auto builtNormalMap = [&]() {
    return CreateMdlTexture(texture.c_str(), 1, 2.0f, 0, D3DFMT_UNKNOWN, 0, 0, uint8_t(TextureQuality), 0, 0);
  };
  if (m.normalMapUsed) {
    const std::string normal = BoundedName(m.normalMapName, sizeof(m.normalMapName));
    // With bump mapping off the result is -1, which clears normalMapUsed and turns kind 3 into 0,
    // because that kind is not kept without a normal map.
    int32_t t = bumpOn ? MapNormalMapLoader(normal.c_str(), 0) : -1;
    if (t == -1 && bumpOn && m.environmentKind == 3) t = builtNormalMap();
    m.normalMapTexture = t;
    if (t == -1) {
      m.normalMapUsed = 0;
      if (m.environmentKind == 3) m.environmentKind = 0;
    }
  } else if (m.environmentKind == 3) {
    m.normalMapUsed = 1;
    m.normalMapTexture = builtNormalMap();
    if (m.normalMapTexture == -1) {
      m.normalMapUsed = 0;
      m.environmentKind = 0;
    }
  }
  // The value is scaled in place, so binding the same material twice without reading it again
  // would scale it twice.
  m.value764 *= 0.01f;
  m.runtime804 = 0;
  m.specularStrength = m.specularGlow / 255.0f;
}

bool ReadMaterials(MapReader& r, LevelMap& map) {
  uint16_t count = 0;
  uint32_t size = 0;
  if (!r.Get(count, "material count") || !r.Get(size, "material record size")) return false;
  if (!r.CheckRecords(count, size, kMapMaterialSize, "material")) return false;
  map.materials.assign(count, MapMaterial());
  map.materialCount = count;
  for (MapMaterial& m : map.materials) {
    // The defaults go in first and the record is then copied over them, which may cover only part
    // of the struct.
    m.SetDefaults();
    if (!r.Bytes(&m, size, "material")) return false;
  }
  // Every used pair must name a material of the table.
  for (uint32_t u = 0; u < kUsedMaterialTableSize && map.usedMaterials[u].inUse; ++u)
    if (map.usedMaterials[u].material >= count)
      return r.Reject("polygon material %u outside the %u materials", map.usedMaterials[u].material, count);
  // Starts after the range check, so no texture is loaded for a map that is rejected over its
  // material numbers. The default of 50 in value772 becomes 0.05 here.
  for (MapMaterial& m : map.materials) {
    m.value772 *= 0.001f;
    m.runtime816 = 0;
    m.surfaceMaterial = 0;
    m.runtime284 = 0;
    m.runtime288 = 0;
    BindMaterialTextures(m);
  }
  return true;
}

bool ReadFires(MapReader& r) {
  uint32_t count = 0, size = 0;
  if (!r.Get(count, "fire count") || !r.Get(size, "fire record size")) return false;
  // FireTable has a fixed size, so the count is checked before any record is written into it.
  if (count > uint32_t(kFireTableSize)) return r.Reject("%u fires (at most %d)", count, kFireTableSize);
  if (!r.CheckRecords(count, size, kFireRecordSize, "fire")) return false;
  for (uint32_t i = 0; i < count; ++i) {
    Fire& f = FireTable[i];
    if (!r.Bytes(&f, size, "fire")) return false;
    int32_t voice = -1;
    // The compile and batch modes register no sound, and the fire keeps voice -1.
    if (!ToolMode()) {
      voice = RegisterSound("SOUNDS/AMBIENT/FLAMES/fackel_l_01.wav", 80.0f, 850.0f, 0, 1, nullptr, 1, 0, 0, 0, 0);
      if (voice != -1) MarkVoiceStartedByFire(voice);
    }
    // Set after the record copy, which would otherwise overwrite the voice number with bytes from
    // the file.
    f.soundVoice = voice;
    f.isOn = 1;
  }
  if (MapSlotKind == 0 && !ToolMode()) CarriedFireIndex = -1;
  return true;
}

// Outside the tool modes each byte is multiplied by four and capped: 40 becomes 160, 80 becomes
// 255.
bool ReadAmbient(MapReader& r) {
  uint8_t bgra[4];
  if (!r.Bytes(bgra, 4, "ambient colour")) return false;
  if (!ToolMode())
    for (uint8_t& c : bgra) c = uint8_t(std::min(255, c * 4));
  std::memcpy(MapAmbientColour, bgra, 4);
  if (MapLoadDevice) {
    uint32_t colour;
    // On a little-endian machine the byte order blue, green, red, alpha forms the ARGB value
    // Direct3D expects.
    std::memcpy(&colour, bgra, 4);
    MapLoadDevice->SetRenderState(D3DRS_AMBIENT, colour);
  }
  return true;
}

bool ReadLights(MapReader& r, LevelMap& map) {
  SunLightIndex = -1;
  uint32_t count = 0, size = 0;
  if (!r.Get(count, "light count") || !r.Get(size, "light record size")) return false;
  if (!r.CheckRecords(count, size, kMapLightSize, "light")) return false;
  // Held until the list is complete, so a thread that takes the same mutex does not see it half
  // built.
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  // The list holds this map's lights; lights added for a previous load go.
  map.lights.clear();
  for (uint32_t i = 0; i < count; ++i) {
    // Zeroed for each light, so columns missing from a shorter record read as 0.
    uint8_t row[kWorldLightRowSize] = {};
    if (!r.Bytes(row, size, "light")) return false;
    auto light = std::make_unique<WorldLight>();
    WorldLight& l = *light;
    ReadWorldLightRow(row, size, l);
    // Converts degrees to radians: 90 becomes about 1.5708.
    for (float& a : l.RotationSpeeds) a *= 0.017453292f;
    for (float& a : l.RotationExtra) a *= 0.017453292f;
    // Zero counts as not given and falls back to the end distance. This happens before that
    // distance is raised below, so both copies keep the file's value.
    if (l.InitialAttenEnd == 0) l.InitialAttenEnd = l.AttenEnd;
    if (l.AttenEndCopy == 0) l.AttenEndCopy = l.AttenEnd;
    if (!ToolMode()) {
      l.StateB = 1;
      if (l.ShadowMode) l.StateA = 1;
    }
    l.EffectPhase = l.InitialPhase;
    if (l.LightKind == 1) {
      l.ShadowMode = 2;
      l.StateA = 1;
      l.Specular = 1;
      // The light is appended at the end of the loop, so the current size is the index it will
      // get. With several lights of kind 1 the last one stays recorded.
      SunLightIndex = int32_t(map.lights.size());
    } else if (MapCompileMode) {
      if (!l.UsesAttenuation)
        MessageBoxA(nullptr, "В источнике света не используется attenuation", "Warning", MB_OK | MB_ICONERROR);
      if (l.AttenEnd < l.AttenStart)
        MessageBoxA(nullptr, "far attenuation меньше near attenuation", "Warning", MB_OK | MB_ICONERROR);
    }
    // Keeps the range from being inverted: start 10 and end 5 become an end of 10, and RangeSq,
    // computed afterwards, is 100.
    if (l.LightKind != 1 && l.AttenEnd < l.AttenStart) l.AttenEnd = l.AttenStart;
    std::memcpy(l.CurrentColour, l.BaseColour, sizeof(l.BaseColour));
    l.RangeSq = l.AttenEnd * l.AttenEnd;
    l.EffectLevel = l.EffectKind == kLightEffectOff ? 0 : 255;
    // Has to follow the assignments above, since it switches off the states they set, even for a
    // light of kind 1.
    if (!MapCompileMode && l.Multiplier < 0) l.Enabled = l.ShadowMode = l.StateA = l.StateB = 0;
    map.lights.push_back(std::move(light));
  }
  map.lightCount = uint32_t(map.lights.size());
  return true;
}

void PortalPlane(MapPortal& p) {
  // Three corners define the plane; the fourth is taken to lie in it and is not tested.
  D3DXVECTOR3 c0 = Vec(p.corners[0]), c1 = Vec(p.corners[1]), c2 = Vec(p.corners[2]);
  D3DXPLANE plane;
  D3DXPlaneFromPoints(&plane, &c0, &c1, &c2);
  p.plane[0] = plane.a;
  p.plane[1] = plane.b;
  p.plane[2] = plane.c;
  p.plane[3] = plane.d;
}

bool ReadPortalsAndMirrors(MapReader& r) {
  MapPortalCount = 0;
  uint32_t count = 0, size = 0;
  if (!r.Get(count, "portal count") || !r.Get(size, "portal record size")) return false;
  if (!r.CheckRecords(count, size, kMapPortalSize, "portal")) return false;
  const bool mainMap = MapSlotKind == 0;
  if (mainMap) {
    // The buffer belongs to the main map alone, so loading another slot leaves it in place.
    SafeRelease(MapPortalVertexBuffer);
    MapPositionBufferSize = 0;
  }
  MapPortals.assign(count, MapPortal());
  // Five planes per portal plus 11 more: three portals give 26 entries here and 15 in the work
  // list.
  PortalFrustumPlanes.assign(size_t(count) * 5 + 11, D3DXPLANE(0, 0, 0, 0));
  PortalFrustumWork.assign(size_t(count) * 5, D3DXPLANE(0, 0, 0, 0));
  uint32_t plainPortals = 0;
  for (MapPortal& p : MapPortals) {
    if (!r.Bytes(&p, size, "portal")) return false;
    PortalPlane(p);
    for (int i = 0; i < 3; ++i)
      p.centre[i] = (p.corners[0][i] + p.corners[1][i] + p.corners[2][i] + p.corners[3][i]) * 0.25f;
    if (p.kind == 0) plainPortals++;
  }
  MapPortalCount = count;
  if (mainMap && plainPortals > 0) {
    // 72 bytes are six positions of 12 bytes, enough for two triangles per portal. Portals of
    // another kind get no room.
    MapPositionBufferSize = 72 * plainPortals;
    if (MapLoadDevice)
      MapLoadDevice->CreateVertexBuffer(MapPositionBufferSize, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_DEFAULT,
                                        &MapPortalVertexBuffer, nullptr);
  }

  if (!r.Get(count, "mirror count") || !r.Get(size, "mirror record size")) return false;
  if (!r.CheckRecords(count, size, kMapPortalSize, "mirror")) return false;
  // Mirrors share the portals' record size and plane calculation, but no centre is computed for
  // them.
  MapMirrors.assign(count, MapMirror());
  for (MapMirror& m : MapMirrors) {
    if (!r.Bytes(&m, size, "mirror")) return false;
    PortalPlane(m);
  }
  MapMirrorCount = count;
  return true;
}

bool ReadVolumetrics(MapReader& r) {
  // A kind of 0 marks an entry as free. The whole table is cleared because the new map may fill
  // fewer entries than the last one.
  for (VolumetricSource& v : VolumetricSources) v.kind = 0;
  VolumetricSourceCount = 0;
  uint32_t count = 0, size = 0;
  if (!r.Get(count, "volumetric count") || !r.Get(size, "volumetric record size")) return false;
  if (count > uint32_t(kVolumetricTableSize))
    return r.Reject("%u volumetric sources (at most %d)", count, kVolumetricTableSize);
  if (!r.CheckRecords(count, size, kVolumetricSourceSize, "volumetric source")) return false;
  for (uint32_t i = 0; i < count; ++i) {
    VolumetricSource& v = VolumetricSources[i];
    if (!r.Bytes(&v, size, "volumetric source")) return false;
    v.density = QuantiseVolumetricDensity(v.density, v.radius);
  }
  // Published only after all records were read, so a failed read leaves the count at 0.
  VolumetricSourceCount = count;
  ActiveVolumetricSourceCount = 0;
  return true;
}

// The state that belongs to the previous load of any slot.
void ResetBeforeLoad(LevelMap& map) {
  // Frees the given slot only. The fires, portals and mirrors cleared next are global, so loading
  // any slot discards them.
  FreeLevelMapContents(map);
  ClearFireTable();
  MapPortals.clear();
  MapPortalCount = 0;
  MapMirrors.clear();
  MapMirrorCount = 0;
  MapPolygonCounter = 0;
}

// Global tables a rejected map may have half filled.
void ForgetRejectedGlobals() {
  MapPortals.clear();
  MapPortalCount = 0;
  MapMirrors.clear();
  MapMirrorCount = 0;
  for (VolumetricSource& v : VolumetricSources) v.kind = 0;
  VolumetricSourceCount = 0;
  ActiveVolumetricSourceCount = 0;
}

}  // namespace

bool ReadMapFile(LevelMap& map, ResourceFile& file, uint8_t mode) {
  MapReader r(file);
  // The && chains stop at the first failing section, which matters because the reader's position
  // would be meaningless for the sections after it.
  bool ok = ReadHeaderAndNodes(r, map, mode) && ReadLightMaps(r, map);
  if (ok) {
    BuildMapCellGrid(map);
    BuildLevelQueryTrees(map);
    // Counted here because the pairs are added while the nodes are read, and the table is complete
    // by now.
    map.usedMaterialCount = 0;
    for (const UsedMaterial& u : map.usedMaterials)
      if (u.inUse) map.usedMaterialCount++;
  }
  ok = ok && ReadMaterials(r, map) && ReadFires(r) && ReadAmbient(r) && ReadLights(r, map);
  if (ok) {
    char name[256];
    ok = r.Bytes(name, sizeof(name), "reflection texture name");
    if (ok) {
      // The field may use all 256 bytes, so the last one is forced to zero. Reading into a local
      // buffer keeps the old name if the read fails.
      name[255] = 0;
      std::memcpy(ReflectionTextureName, name, sizeof(name));
    }
  }
  ok = ok && ReadPortalsAndMirrors(r) && ReadVolumetrics(r);
  if (ok) {
    if (!MapCompileMode) ReleaseMapModels(map);
    ok = ReadMapModels(map, r);
  }
  if (!ok) {
    // Logged first, while the reader's error text and the file name are at hand, then both the
    // global tables and the slot are emptied.
    ENGINE_LOG(3, "Map file [%s] rejected: %s", file.GetName().c_str(), r.Error().c_str());
    ForgetRejectedGlobals();
    FreeLevelMapContents(map);
  }
  return ok;
}

void LoadMapFile(LevelMap& map, const char* name, uint8_t mode) {
  ResetBeforeLoad(map);
  ResourceManager* rm = GetResourceManager();
  ResourceFile* file = rm ? rm->Open(name) : nullptr;
  // Runs before the file check, so the camera paths are replaced even when the map itself cannot
  // be opened.
  if (MapSlotKind == 0) LoadCameraPaths(name);
  if (!file) return;
  bool ok = ReadMapFile(map, *file, mode);
  // Closed before the result is looked at, so a rejected map does not leave the file open.
  ResourceManager::Close(file);
  if (!ok) return;
  // The slot counts as loaded only once its file was read whole.
  map.loaded = 1;
  WriteStartupLog("InitStaticMesh Start");
  InitStaticMeshes(map);
  WriteStartupLog("InitStaticMesh OK");
  WriteStartupLog("BuildStaticMeshesTransform2 Start");
  BuildStaticMeshesTransform(map);
  WriteStartupLog("BuildStaticMeshesTransform2 OK");
  if (MapSlotKind == 0 || MapSlotKind == 1) MapRenderSetup(map, MapLoadDevice);
}

void CreateLightMapTextures(LevelMap& map, IDirect3DDevice9* device) {
  if (!device) return;
  for (LightMapPage& page : map.lightMaps) {
    // Pages that already have a texture are passed over, so a repeated call creates just the
    // missing ones.
    if (!page.hasTexture || page.texture || page.width == 0 || page.height == 0) continue;
    const D3DFORMAT format = static_cast<D3DFORMAT>(page.format);
    if (FAILED(device->CreateTexture(page.width, page.height, 1, 0, format, D3DPOOL_MANAGED, &page.texture,
                                     nullptr)))
      page.texture = nullptr;
    const uint32_t bpp = format == D3DFMT_A8 ? 1 : 4;
    // A page without matching pixel data, such as one skipped for the deferred renderer, keeps its
    // texture unfilled. The test also guards the row copy below against reading past the pixels.
    if (!page.texture || page.pixels.size() != size_t(page.width) * page.height * bpp) continue;
    D3DLOCKED_RECT locked{};
    if (FAILED(page.texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) continue;
    const size_t row = size_t(page.width) * bpp;
    // Copied row by row because the pitch of the locked texture can be larger than the row's own
    // bytes.
    for (uint32_t y = 0; y < page.height; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, &page.pixels[y * row], row);
    page.texture->UnlockRect(0);
  }
}

void ReleaseLightMapTextures(LevelMap& map) {
  for (LightMapPage& page : map.lightMaps) SafeRelease(page.texture);
}

void FreeLevelMapContents(LevelMap& map) {
  ReleaseLightMapTextures(map);
  // The portal quads' buffer belongs to the main map's load (and its device).
  if (&map == &LevelMaps[0]) SafeRelease(MapPortalVertexBuffer);
  ReleaseMapRenderBuffers(map);
  ReleaseMapModels(map);
  map.loaded = 0;
  map.nodeCount = 0;
  map.boundsMin = map.boundsMax = D3DXVECTOR3(0, 0, 0);
  for (MapCell& c : map.cells) c = MapCell();
  // Swapping with empty vectors returns the memory at once; clear() would keep the capacity of the
  // old map.
  std::vector<MapNode>().swap(map.nodes);
  std::vector<uint8_t>().swap(map.nodeMarks);
  std::vector<std::vector<FloorTriangle>>().swap(map.floorLists);
  map.queryTrees = LevelQueryTrees();
  map.materialCount = 0;
  map.lightMapCount = 0;
  map.usedMaterialCount = 0;
  for (UsedMaterial& u : map.usedMaterials) u = UsedMaterial();
  std::vector<UsedMaterialCounts>().swap(map.usedCounts);
  std::vector<MapMaterial>().swap(map.materials);
  std::vector<LightMapPage>().swap(map.lightMaps);
  for (uint32_t& k : map.kindTriangles) k = 0;
  for (uint32_t& k : map.kindQuads) k = 0;
  for (uint32_t& k : map.kindQuadVertices) k = 0;
  map.polygonCount = 0;
  {
    // The lights are the part of the slot guarded by this mutex, so the lock covers just their
    // removal.
    std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
    map.lights.clear();
  }
  map.lightCount = 0;
}

// ---------------------------------------------------------------------------
// Camera paths
// ---------------------------------------------------------------------------

std::string CameraFileName(const char* mapName, int number) {
  std::string name = mapName ? mapName : "";
  size_t slash = name.find_last_of("/\\");
  // Searches for the dot after the last slash, so dots in folder names do not count.
  // "maps/a.b/level.map" with number 3 gives "maps/a.b/level_03.cam"; a name without a dot gives
  // an empty string, and LoadCameraPaths then opens nothing.
  size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot == std::string::npos) return std::string();
  char suffix[16];
  std::snprintf(suffix, sizeof(suffix), "_%2.2d.cam", number);
  return name.substr(0, dot) + suffix;
}

bool ReadCameraFile(CameraPath& path, ResourceFile& file) {
  MapReader r(file);
  // Cleared before anything is read, so a rejected file leaves an empty path rather than the
  // previous map's.
  path = CameraPath();
  uint32_t count = 0;
  // A key takes 40 bytes: 12 for the position, 12 for the target and 16 for the rotation. The file
  // holds them as three separate runs, not key by key.
  if (!r.Get(count, "camera key count") || !r.CheckCount(count, 40, "camera key count")) {
    ENGINE_LOG(3, "Camera file [%s] rejected: %s", file.GetName().c_str(), r.Error().c_str());
    return false;
  }
  path.positions.resize(count);
  path.targets.resize(count);
  path.rotations.resize(count);
  for (auto& p : path.positions) r.Floats(&p.x, 3, "camera positions");
  for (auto& t : path.targets) r.Floats(&t.x, 3, "camera targets");
  for (auto& q : path.rotations) {
    float s[4];
    r.Floats(s, 4, "camera rotations");
    // Swaps y and z and negates the vector part: (0.1, 0.2, 0.3, 0.9) becomes (-0.1, -0.3, -0.2,
    // 0.9).
    q = D3DXQUATERNION(-s[0], -s[2], -s[1], s[3]);
  }
  path.keyCount = count;
  path.playbackTime = 0;
  return true;
}

void LoadCameraPaths(const char* mapName) {
  ResourceManager* rm = GetResourceManager();
  for (int n = 0; n < kCameraPathCount; ++n) {
    CameraPath& path = CameraPaths[n];
    std::string name = CameraFileName(mapName, n);
    ResourceFile* file = (rm && !name.empty()) ? rm->Open(name) : nullptr;
    if (!file) {
      // Resets the entry when its file is absent, so no path of an earlier map survives.
      path = CameraPath();
      continue;
    }
    ReadCameraFile(path, *file);
    ResourceManager::Close(file);
  }
}

uint32_t FindOrAddUsedMaterial(LevelMap& slot, uint16_t material, uint16_t lightMapPage) {
  uint32_t i = 0;
  // Used entries lie without gaps at the front of the table, so the first free one ends the search
  // and is where a new pair goes. A pair seen before returns its old index, which lets polygons
  // with the same material and page share an entry.
  for (; i < kUsedMaterialTableSize && slot.usedMaterials[i].inUse; ++i) {
    const UsedMaterial& u = slot.usedMaterials[i];
    if (u.material == material && u.lightMapPage == lightMapPage) return i;
  }
  if (i == kUsedMaterialTableSize) return 0;
  UsedMaterial& u = slot.usedMaterials[i];
  u.material = material;
  u.lightMapPage = lightMapPage;
  u.inUse = 1;
  return i;
}

namespace {
void SetCellBox(MapCell& cell, const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  cell.min = mn;
  cell.max = mx;
  cell.centre = D3DXVECTOR3((mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f, (mn.z + mx.z) * 0.5f);
  cell.halfExtent = D3DXVECTOR3((mx.x - mn.x) * 0.5f, (mx.y - mn.y) * 0.5f, (mx.z - mn.z) * 0.5f);
  const float dx = mx.x - mn.x, dy = mx.y - mn.y, dz = mx.z - mn.z;
  cell.sizeValue = (dx * dx + dy * dy + dz * dz) * 0.5f;
}
bool Inside(const D3DXVECTOR3& p, const MapCell& c) {
  // Both faces belong to the box, so a point on the border of two cells is inside each of them.
  return p.x >= c.min.x && p.x <= c.max.x && p.y >= c.min.y && p.y <= c.max.y && p.z >= c.min.z && p.z <= c.max.z;
}
}  // namespace

void BuildMapCellGrid(LevelMap& slot) {
  const D3DXVECTOR3 mn = slot.boundsMin, mx = slot.boundsMax;
  // The map box is split into 8 columns along x, 4 layers along y and 8 rows along z, 256 cells in
  // all.
  const float sx = (mx.x - mn.x) / 8.0f, sy = (mx.y - mn.y) / 4.0f, sz = (mx.z - mn.z) / 8.0f;
  for (int layer = 0; layer < 4; ++layer)
    for (int column = 0; column < 8; ++column)
      for (int row = 0; row < 8; ++row) {
        // Layer 1, column 2, row 3 is cell 64 + 16 + 3 = 83.
        MapCell& cell = slot.cells[layer * 64 + column * 8 + row];
        const D3DXVECTOR3 a(mn.x + sx * column, mn.y + sy * layer, mn.z + sz * row);
        const D3DXVECTOR3 b(mn.x + sx * (column + 1), mn.y + sy * (layer + 1), mn.z + sz * (row + 1));
        SetCellBox(cell, a, b);
        cell.nodes.clear();
      }
  std::vector<int32_t> assign(slot.nodes.size(), -1);
  for (int c = 0; c < kMapCellCount; ++c) {
    MapCell& cell = slot.cells[c];
    for (size_t n = 0; n < slot.nodes.size(); ++n) {
      // A node goes to the first cell, in index order, that contains one of its corners, and is
      // not listed again in others it reaches into.
      if (assign[n] != -1) continue;
      const MapNode& node = slot.nodes[n];
      for (int k = 0; k < 8; ++k) {
        // The bits of k choose the corner: k = 5 takes the maximum x, the minimum y and the
        // maximum z.
        const D3DXVECTOR3 corner(k & 4 ? node.max.x : node.min.x, k & 2 ? node.max.y : node.min.y,
                                 k & 1 ? node.max.z : node.min.z);
        if (Inside(corner, cell)) {
          assign[n] = c;
          break;
        }
      }
    }
  }
  // Nodes still at -1 have no corner inside any cell and are entered nowhere.
  for (size_t n = 0; n < slot.nodes.size(); ++n)
    if (assign[n] >= 0) slot.cells[assign[n]].nodes.push_back(static_cast<uint32_t>(n));
  for (MapCell& cell : slot.cells) {
    if (cell.nodes.empty()) continue;
    // Replaces the regular box by the tight box around the cell's nodes, so neighbouring boxes may
    // overlap or leave gaps. This has to wait until all nodes are assigned, because the assignment
    // tests against the regular grid. Empty cells keep their grid box.
    D3DXVECTOR3 a(1e30f, 1e30f, 1e30f), b(-1e30f, -1e30f, -1e30f);
    for (uint32_t n : cell.nodes) {
      const MapNode& node = slot.nodes[n];
      a = D3DXVECTOR3(std::fmin(a.x, node.min.x), std::fmin(a.y, node.min.y), std::fmin(a.z, node.min.z));
      b = D3DXVECTOR3(std::fmax(b.x, node.max.x), std::fmax(b.y, node.max.y), std::fmax(b.z, node.max.z));
    }
    SetCellBox(cell, a, b);
  }
}
