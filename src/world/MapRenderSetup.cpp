/*
 * Builds the GPU buffers and derived data a level map slot needs after it has been read.
 * MapRenderSetup drives it: it releases the slot's old buffers, resets level-wide state, creates
 * and locks one set of buffers per used material, copies the polygons into them, and then fills in
 * the quad indices, clip planes, surface materials and grass. Creation and filling are a pair: the
 * first leaves write cursors into locked memory in each UsedMaterialBuffers, the second advances
 * them polygon by polygon and unlocks. MapSlotKind, the tool modes, ShaderPathEnabled and
 * cv::deffered decide which buffers exist and what goes into them.
 */
#include "world/MapRenderSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "world/SurfaceMaterials.h"
#include "core/ConsoleVars.h"
#include "base/log/StartupLog.h"
#include "core/ProgramModes.h"
#include "platform/d3d9/d3d9.h"
#include "base/math/MathUtilTangent.h"
#include "world/LevelMapFile.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"
#include "effects/VisualEffects.h"
#include "device/TextureTables.h"
#include "device/CameraState.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

// The normals are fixed, so the argument order decides which side is positive. The callers below
// pass the maximum as a and the minimum as b, which turns the normals outward: with z from 0 to
// 10, out[0] is (0, 0, -1, 0) and out[1] is (0, 0, 1, -10), so a point at z = 5 gives -5 on both.
// Swapping the arguments flips the test to positive inside.
void BuildClipPlaneBox(D3DXPLANE out[6], const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  auto plane = [](float nx, float ny, float nz, const D3DXVECTOR3& p) {
    return D3DXPLANE(nx, ny, nz, -(nx * p.x + ny * p.y + nz * p.z));
  };
  out[0] = plane(0, 0, -1, b);
  out[1] = plane(0, 0, 1, a);
  out[2] = plane(1, 0, 0, a);
  out[3] = plane(-1, 0, 0, b);
  out[4] = plane(0, 1, 0, a);
  out[5] = plane(0, -1, 0, b);
}

uint8_t ShaderPathEnabled = 1;
// Width of the lighting stream in 12-byte entries per vertex. It sets both the buffer size and the
// row stride, so it must not change between creating the buffers and filling them.
uint32_t MapLightingStreamWidth = 7;
// Both maxima are recomputed on each MapRenderSetup call and start from the dynamic light quad
// count, so they never end up below it.
uint32_t LargestQuadCount = kDynamicLightQuads;
uint32_t LargestTriangleCount = kDynamicLightQuads;
uint8_t LevelHasGrass = 0;
int32_t GrassKind = 0;

// Expects four vertices per quad in strip order, with both triangles sharing the edge 1-2; quad 1
// becomes 4, 5, 6, 6, 5, 7. The 16-bit form reaches vertex 65535, the last one of quad 16383, so
// it can serve at most 16384 quads. dest must hold six indices per quad.
void FillQuadIndices(void* dest, uint32_t quads, bool index32) {
  static const uint32_t kPattern[6] = {0, 1, 2, 2, 1, 3};
  for (uint32_t q = 0; q < quads; ++q)
    for (int i = 0; i < 6; ++i) {
      uint32_t v = 4 * q + kPattern[i];
      if (index32)
        static_cast<uint32_t*>(dest)[6 * q + i] = v;
      else
        static_cast<uint16_t*>(dest)[6 * q + i] = uint16_t(v);
    }
}

void ReleaseMapRenderBuffers(LevelMap& map) {
  for (UsedMaterialBuffers& b : map.buffers) {
    SafeRelease(b.lightingBuffer);
    SafeRelease(b.geometryBuffer);
    SafeRelease(b.secondBuffer);
    SafeRelease(b.indexBuffer);
    for (auto*& ib : b.layerIndexCopies) SafeRelease(ib);
  }
  // Swapping with an empty vector also gives back the storage, which clear() would keep. The COM
  // references must be released before this, because the pointers go away with the elements.
  std::vector<UsedMaterialBuffers>().swap(map.buffers);
  SafeRelease(map.dynamicLightIndexBuffer);
  map.dynamicLightVertexCount = 0;
  SafeRelease(map.quadIndexBuffer);
  map.quadIndex32 = 0;
}

namespace {

// The tangent frame of a level polygon's first triangle.
void TriangleTangent(const D3DXVECTOR3 p[3], const D3DXVECTOR2 uv[3], const D3DXVECTOR3& normal,
                     D3DXVECTOR3* tangent, D3DXVECTOR3* binormal) {
  ComputeTriangleTangent(&p[0].x, &p[1].x, &p[2].x, &uv[0].x, &uv[1].x, &uv[2].x, &normal.x, &tangent->x,
                         &binormal->x);
}

// True in either tool mode. CreateUsedMaterialBuffers tests MapCompileMode alone for its main
// branch, so in batch mode the buffers there are still created and locked although nothing is
// copied into them.
bool ToolMode() { return MapCompileMode != 0 || MapBatchMode != 0; }

// The caller owns the returned reference. Null comes back when there is no device or the creation
// fails.
IDirect3DIndexBuffer9* QuadIndexBuffer(IDirect3DDevice9* device, uint32_t quads, bool index32, D3DPOOL pool) {
  IDirect3DIndexBuffer9* ib = nullptr;
  UINT bytes = quads * 6 * (index32 ? 4 : 2);
  if (!device || FAILED(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                                  pool, &ib, nullptr)))
    return nullptr;
  void* data = nullptr;
  if (SUCCEEDED(ib->Lock(0, 0, &data, 0))) {
    FillQuadIndices(data, quads, index32);
    ib->Unlock();
  }
  return ib;
}

// A size of zero gives null rather than a creation call, so a material without polygons ends up
// with no buffer and callers must test the pointer before locking.
IDirect3DVertexBuffer9* VertexBuffer(IDirect3DDevice9* device, uint32_t bytes, DWORD fvf, D3DPOOL pool) {
  IDirect3DVertexBuffer9* vb = nullptr;
  if (!device || bytes == 0 ||
      FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, fvf, pool, &vb, nullptr)))
    return nullptr;
  return vb;
}

// Clears what the previous level left in globals, so its triggers, fog settings and camera
// distance don't carry over. It runs for both slot kinds that MapRenderSetup accepts.
void LevelResets() {
  if (!LevelTriggers.empty()) {
    WriteStartupLog("delete Triggers Start");
    std::vector<LevelTrigger>().swap(LevelTriggers);
    WriteStartupLog("delete Triggers Ok");
  }
  cv::fog = 0;
  cv::fog_start = 0;
  cv::fog_end = -1;
  MaxCameraDistance = 350.0f;
}

// Per-vertex lighting rows of one polygon.
void WriteLightingRows(const LevelMap& map, const MapNode& node, const MapPolygon& p, UsedMaterialBuffers& b) {
  // Each corner gets a row of N 12-byte entries at the cursor. In the deferred case only entry 0
  // is written, with the tangent. Otherwise entry 0 is the normal, 1 the tangent, 2 the binormal,
  // 3 to 5 the directions to up to three lights in tangent space, and 6 their attenuations. The
  // cursor moves past all corners only at the end, so entries may be written in any order.
  const uint32_t N = MapLightingStreamWidth;
  const uint32_t corners = p.VertexCount();
  D3DXVECTOR3 pos[4];
  D3DXVECTOR2 uv[3];
  for (uint32_t c = 0; c < corners; ++c) pos[c] = D3DXVECTOR3(node.vertices[p.firstVertex + c].position);
  // The tangent frame comes from the first three corners even for a quad; the fourth corner
  // differs only through its own vertex normal.
  for (int c = 0; c < 3; ++c) {
    const float* t = node.vertices[p.firstVertex + c].uv;
    uv[c] = D3DXVECTOR2(t[0], t[1]);
  }
  auto put = [&](uint32_t vertex, uint32_t entry, const D3DXVECTOR3& v) {
    if (entry >= N) return;  // a narrower stream has no room for it
    std::memcpy(b.lightingCursor + (size_t(vertex) * N + entry) * 12, &v.x, 12);
  };
  if (cv::deffered) {
    for (uint32_t c = 0; c < corners; ++c) {
      D3DXVECTOR3 t, unused;
      TriangleTangent(pos, uv, p.vertexNormals[c], &t, &unused);
      put(c, 0, t);
    }
    b.lightingCursor += size_t(corners) * N * 12;
    return;
  }
  D3DXVECTOR3 tangent[4], binormal[4];
  for (uint32_t c = 0; c < corners; ++c) {
    TriangleTangent(pos, uv, p.vertexNormals[c], &tangent[c], &binormal[c]);
    put(c, 1, tangent[c]);
    put(c, 2, binormal[c]);
  }
  // Lights considered are those of the main map's list.
  const LevelMap& lightsOf = MapSlotKind == 0 ? map : LevelMaps[0];
  // An index outside the light list falls back to light 0, or to -1 when the map has no lights;
  // then no light is chosen and the attenuations stay 0.
  int32_t sun = SunLightIndex;
  if (sun < 0 || sun >= int32_t(lightsOf.lights.size())) sun = lightsOf.lights.empty() ? -1 : 0;
  int32_t chosen[3] = {-1, -1, -1};
  D3DXVECTOR3 lightPos[3];
  int count = 0;
  if (sun >= 0) {
    D3DXVECTOR3 candidate(lightsOf.lights[sun]->Position);
    float points[4][3], normals[4][3];
    for (uint32_t c = 0; c < corners; ++c) {
      std::memcpy(points[c], &pos[c].x, 12);
      std::memcpy(normals[c], &p.vertexNormals[c].x, 12);
    }
    // Each round passes the lights chosen so far along with their count, and the search ends at
    // the first round that finds none. If already the first round fails, the sun light is taken
    // alone, so a polygon in a map with lights has at least one.
    for (int k = 0; k < 3; ++k) {
      int32_t index = -1;
      float factor = 0;
      if (!FindDominantLight(lightsOf, points, &candidate.x, &index, chosen, count, normals, &factor,
                             int(corners))) {
        if (k == 0) {
          chosen[0] = sun;
          lightPos[0] = D3DXVECTOR3(lightsOf.lights[sun]->Position);
          count = 1;
        }
        break;
      }
      // The index is used to look up the light's attenuation below, so one outside the list is
      // replaced by the sun's.
      if (index < 0 || index >= int32_t(lightsOf.lights.size())) index = sun;
      chosen[count] = index;
      lightPos[count] = candidate;
      count++;
    }
  }
  // Keeps the highest light count of any polygon in this material, since they share one buffer.
  b.maxLights = uint8_t(std::max<int>(b.maxLights, count));
  for (uint32_t c = 0; c < corners; ++c) {
    D3DXVECTOR3 n = p.vertexNormals[c];
    float att[3] = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
      D3DXVECTOR3 L = lightPos[k] - pos[c];
      // Projecting the light vector onto tangent, binormal and normal moves it into the corner's
      // tangent space.
      D3DXVECTOR3 v(D3DXVec3Dot(&L, &tangent[c]), D3DXVec3Dot(&L, &binormal[c]), D3DXVec3Dot(&L, &n));
      D3DXVec3Normalize(&v, &v);
      put(c, 3 + k, v);
      const WorldLight& light = *lightsOf.lights[chosen[k]];
      float d = D3DXVec3Length(&L);
      float a = 1.0f;
      // Attenuation falls linearly from 1 at AttenStart to 0 at AttenEnd; the equality test keeps
      // the division from dividing by zero.
      if (light.UsesAttenuation) {
        if (d < light.AttenStart)
          a = 1.0f;
        else if (light.AttenEnd == light.AttenStart)
          a = 0.0f;
        else
          a = 1.0f - (d - light.AttenStart) / (light.AttenEnd - light.AttenStart);
      }
      // Doubling before the clamp keeps full strength up to the middle of the range. With a range
      // of 100 to 300, distance 150 gives 0.75, doubled and clamped to 1; 250 gives 0.25 and ends
      // at 0.5; 350 gives -0.25 and ends at 0.
      a = std::min(2.0f * a, 1.0f);
      att[k] = std::max(a, 0.0f);
    }
    put(c, 6, D3DXVECTOR3(att[0], att[1], att[2]));
    put(c, 0, n);
  }
  b.lightingCursor += size_t(corners) * N * 12;
}

void CreateUsedMaterialBuffers(LevelMap& map, IDirect3DDevice9* device) {
  WriteStartupLog("CreateVertexBuffer UsedMaterials Start");
  const uint32_t N = MapLightingStreamWidth;
  // This overwrites the old elements without releasing their buffers, so ReleaseMapRenderBuffers
  // has to run first. It also sets the vertex counts and cursors back to their defaults for the
  // fill.
  map.buffers.assign(map.usedMaterialCount, UsedMaterialBuffers());
  for (uint32_t u = 0; u < map.usedMaterialCount; ++u) {
    UsedMaterialBuffers& b = map.buffers[u];
    const uint32_t t = map.usedCounts[u].baseTriangles, q = map.usedCounts[u].baseQuads;
    const MapMaterial& m = map.materials[map.usedMaterials[u].material];
    if (ShaderPathEnabled && !MapCompileMode) {
      if (t + q == 0) continue;
      bool lighting = (MapSlotKind == 0 && cv::deffered) || m.normalMapUsed || m.environmentKind == 3 ||
                      m.environmentKind == 4;
      void* data = nullptr;
      if (lighting) {
        // 48 and 36 are four and three corners of 12 bytes, multiplied by the N entries of a row;
        // the 600 leaves room for 50 more vertices.
        b.lightingBuffer = VertexBuffer(device, (48 * q + 36 * t + 600) * N, 0, D3DPOOL_MANAGED);
        // The buffer stays locked after this function. FillUsedMaterialBuffers must follow, as it
        // does the unlocking, and a null cursor tells it that there is nothing to write or unlock.
        if (b.lightingBuffer && SUCCEEDED(b.lightingBuffer->Lock(0, 0, &data, 0)))
          b.lightingCursor = static_cast<uint8_t*>(data);
        b.maxLights = 0;
      }
      // A vertex of this format takes 28 bytes: 12 for the position and 16 for two texture
      // coordinate pairs. Hence 112 per quad and 84 per triangle, plus 50 spare vertices. The fill
      // copies whole MapVertex records, so their size has to match.
      b.geometryBuffer = VertexBuffer(device, 112 * q + 84 * t + 1400, D3DFVF_XYZ | D3DFVF_TEX2, D3DPOOL_MANAGED);
      const uint64_t V = 3ull * t + 4ull * q, I = 3ull * (t + 2ull * q);
      b.index32 = V > 65535 ? 1 : 0;
      b.indexBytes = uint32_t(I * (b.index32 ? 4 : 2));
      if (device)
        device->CreateIndexBuffer(b.indexBytes, D3DUSAGE_WRITEONLY, b.index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                  D3DPOOL_DEFAULT, &b.indexBuffer, nullptr);
      if (b.geometryBuffer && SUCCEEDED(b.geometryBuffer->Lock(0, 0, &data, 0)))
        b.geometryCursor = static_cast<uint8_t*>(data);
    } else {
      // 32 bytes per vertex here, with a diffuse colour added; the second buffer takes 36 because
      // its transformed position has a fourth float. Neither is locked, so the cursors stay null
      // and the fill copies nothing.
      b.geometryBuffer = VertexBuffer(device, 96 * t + 128 * q, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2,
                                      D3DPOOL_DEFAULT);
      if (!ToolMode())
        b.secondBuffer = VertexBuffer(device, 108 * t + 144 * q, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2,
                                      D3DPOOL_DEFAULT);
    }
    b.rendererCounters[0] = b.rendererCounters[1] = 0;
  }
  WriteStartupLog("CreateVertexBuffer UsedMaterials Ok");
}

void FillUsedMaterialBuffers(LevelMap& map) {
  WriteStartupLog("Fill VertexBuffer UsedMaterials Start");
  const bool fill = ShaderPathEnabled && !ToolMode();
  for (MapNode& node : map.nodes) {
    for (MapPolygon& p : node.polygons) {
      UsedMaterialBuffers& b = map.buffers[p.material];
      const uint32_t corners = p.VertexCount();
      // The running count is the polygon's first vertex in its material's buffer: a triangle, a
      // quad and a triangle of one material start at 0, 3 and 7. Polygon order therefore has to
      // match the copy order below. When nothing is filled, the count doesn't move and the offsets
      // are 0.
      p.bufferOffset = b.vertexCount;
      // p.material indexes the used materials, which in turn hold the index into map.materials.
      if (p.flags & kPolyMarksMaterial) map.materials[map.usedMaterials[p.material].material].flags |= 0x40;
      if (!fill) continue;
      if (b.lightingCursor) WriteLightingRows(map, node, p, b);
      if (b.geometryCursor) {
        std::memcpy(b.geometryCursor, &node.vertices[p.firstVertex], size_t(corners) * sizeof(MapVertex));
        b.geometryCursor += size_t(corners) * sizeof(MapVertex);
      }
      b.vertexCount += corners;
    }
  }
  WriteStartupLog("Unlock VertexBuffer UsedMaterials Start");
  for (uint32_t u = 0; u < map.usedMaterialCount; ++u) {
    UsedMaterialBuffers& b = map.buffers[u];
    const UsedMaterialCounts& c = map.usedCounts[u];
    if (b.lightingCursor) b.lightingBuffer->Unlock();
    if (b.geometryCursor) b.geometryBuffer->Unlock();
    b.lightingCursor = b.geometryCursor = nullptr;
    // Set from the stored counts rather than the running sum, so it also holds in modes where the
    // fill was skipped.
    b.vertexCount = 3 * c.baseTriangles + 4 * c.baseQuads;
  }
  WriteStartupLog("Unlock VertexBuffer UsedMaterials Ok");
  WriteStartupLog("Fill VertexBuffer UsedMaterials Ok");
}

void InitTerrainMaterials(LevelMap& map) {
  WriteStartupLog("Init terrain materials Start");
  DynamicLightCount = 0;
  SurfaceMaterials::Load();
  SurfaceMaterials::LoadTextureLists();
  for (const MapNode& node : map.nodes)
    for (const MapPolygon& p : node.polygons)
      if (p.flags & kPolyFloor) map.materials[map.usedMaterials[p.material].material].surfaceMaterial = 1;
  // Runs after the floor pass, so for materials with glow set the table lookup replaces the 1
  // given to floors.
  for (MapMaterial& m : map.materials) {
    if (!m.glow) continue;
    // The name may fill its array without a terminator, so its length is bounded by the array
    // size.
    std::string name(m.textureName, strnlen(m.textureName, sizeof(m.textureName)));
    int32_t s = SurfaceMaterials::FindByTexture(name.c_str());
    if (s == -1) s = SurfaceMaterials::FindByName("UNKNOWN");
    // surfaceMaterial is a single byte. An index that doesn't fit, or a failed search for both the
    // texture and "UNKNOWN", becomes 63.
    m.surfaceMaterial = (s < 0 || s > 255) ? 63 : uint8_t(s);
  }
  SurfaceMaterials::SetParameterNumber(25, 25);
  SurfaceMaterials::SetParameterNumber(24, 24);
  WriteStartupLog("Init terrain materials Ok");
}

bool StartsWithNoCase(const char* line, const char* prefix, size_t n) { return strncasecmp(line, prefix, n) == 0; }

}  // namespace

void ReadGrassTable(LevelMap& map, const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) return;
  // Holds the numbers of the latest "type" line, which apply to the texture lines after it.
  uint32_t values[10];
  for (uint32_t& v : values) v = 0x0FFFFFFF;
  char line[1025];
  for (MapMaterial& m : map.materials) {
    if (!m.glow) continue;
    // Clears the four low bits that carry the grass kind; higher ones, such as the 0x40 set during
    // the fill, are kept.
    m.flags &= ~0xFu;
    GrassKind = 0;
    const size_t nameLength = strnlen(m.textureName, sizeof(m.textureName));
    // The file is scanned from the top for each material, because the "type" and "GRASS1" lines
    // before a texture's entry decide its values.
    std::rewind(f);
    while (std::fgets(line, sizeof(line), f)) {
      if (StartsWithNoCase(line, "type", 4)) {
        int v[10];
        int n = std::sscanf(line, "%*s %d %d %d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                            &v[6], &v[7], &v[8], &v[9]);
        // Numbers missing from the line get the filler, whose low byte is 255. "type 300 5" thus
        // gives densities 44 (300 & 0xFF), 5, and 255 for the other eight.
        for (int i = 0; i < 10; ++i) values[i] = i < n ? uint32_t(v[i]) : 0x0FFFFFFFu;
      } else if (std::strncmp(line, "GRASS1", 6) == 0) {
        GrassKind = 2;
      } else if (nameLength > 0 && StartsWithNoCase(line, m.textureName, nameLength)) {
        // A line matches when it begins with the texture name, ignoring case, and the first match
        // ends the scan. The flag added is 1 before a "GRASS1" line and 3 after it, or 2 when the
        // line contains "Ogorod" or "ogorod".
        for (int i = 0; i < 10; ++i) m.grassDensity[i] = uint8_t(values[i] & 0xFF);
        LevelHasGrass = 1;
        if (std::strstr(line, "Ogorod") || std::strstr(line, "ogorod"))
          m.flags |= 0x2;
        else
          m.flags |= uint32_t(GrassKind + 1);
        break;
      }
    }
  }
  std::fclose(f);
}

void MapRenderSetup(LevelMap& map, IDirect3DDevice9* device) {
  const int32_t kind = MapSlotKind;
  if (kind != 0 && kind != 1) return;
  // Every load starts its buffers and running counts afresh.
  ReleaseMapRenderBuffers(map);
  LevelResets();

  if (kind == 0 && !ToolMode()) {
    WriteStartupLog("CreateIndexBuffer DLight Start");
    map.dynamicLightVertexCount = 4 * kDynamicLightQuads;
    WriteStartupLog("CreateIndexBuffer DLight Ok");
    WriteStartupLog("Lock IndexBufDLight");
    WriteStartupLog("Fill IndexBufDLight Start");
    map.dynamicLightIndexBuffer = QuadIndexBuffer(device, kDynamicLightQuads, false, D3DPOOL_DEFAULT);
    WriteStartupLog("Fill IndexBufDLight Ok");
    WriteStartupLog("Unlock IndexBufDLight");
  }

  LargestQuadCount = LargestTriangleCount = kDynamicLightQuads;
  for (uint32_t u = 0; u < map.usedMaterialCount; ++u) {
    const UsedMaterialCounts& c = map.usedCounts[u];
    LargestQuadCount = std::max({LargestQuadCount, c.baseQuads, c.layerQuads});
    LargestTriangleCount = std::max({LargestTriangleCount, c.baseTriangles, c.layerTriangles});
  }
  for (int k = 0; k < 3; ++k) {
    LargestQuadCount = std::max(LargestQuadCount, map.kindQuads[k]);
    LargestTriangleCount = std::max(LargestTriangleCount, map.kindTriangles[k]);
  }

  CreateUsedMaterialBuffers(map, device);
  FillUsedMaterialBuffers(map);

  // One index buffer sized for the largest quad count can serve every smaller batch, since the
  // pattern for the first quads is the same.
  if (!cv::deffered || MapCompileMode) {
    WriteStartupLog("CreateIndexBuffer IndexBuffer Start");
    // 32-bit indices once the last quad's vertices pass 65535.
    const bool index32 = uint64_t(LargestQuadCount) * 4 > 65536;
    WriteStartupLog("CreateIndexBuffer IndexBuffer Ok");
    WriteStartupLog("Fill IndexBuffer Start");
    IDirect3DIndexBuffer9* ib = QuadIndexBuffer(device, LargestQuadCount, index32, D3DPOOL_MANAGED);
    // In compile mode the first used material owns the buffer instead of the map, and
    // ReleaseMapRenderBuffers frees it with that material.
    if (MapCompileMode && !map.buffers.empty()) {
      SafeRelease(map.buffers[0].indexBuffer);
      map.buffers[0].indexBuffer = ib;
      map.buffers[0].index32 = index32;
    } else {
      map.quadIndexBuffer = ib;
      map.quadIndex32 = index32;
    }
    WriteStartupLog("Fill IndexBuffer Ok");
  }
  for (uint32_t u = 0; u < map.usedMaterialCount; ++u) {
    map.buffers[u].baseQuadVertices = 4 * map.usedCounts[u].baseQuads;
    map.buffers[u].layerQuadVertices = 4 * map.usedCounts[u].layerQuads;
  }
  for (int k = 0; k < 3; ++k) map.kindQuadVertices[k] = 4 * map.kindQuads[k];

  WriteStartupLog("ComputeClipPlaneBBox Start");
  // Cells that have nodes all get the planes of the whole map's bounds, while each node with
  // polygons gets those of its own box.
  for (MapCell& c : map.cells)
    if (!c.nodes.empty()) BuildClipPlaneBox(c.clipBox, map.boundsMax, map.boundsMin);
  for (MapNode& n : map.nodes)
    if (n.polygonCount > 0) BuildClipPlaneBox(n.clipBox, n.max, n.min);
  WriteStartupLog("ComputeClipPlaneBBox Ok");

  InitTerrainMaterials(map);

  // Reset before the read because ReadGrassTable only ever sets it to 1, and returns early when
  // the file can't be opened.
  LevelHasGrass = 0;
  if (kind == 0 && !ToolMode()) ReadGrassTable(map, "txt/grass.txt");
}
