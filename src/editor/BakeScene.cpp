/*
 * Renders a level from a bake camera through the Direct3D 9 fixed-function pipeline, either as a
 * colour pass (textures times light maps) or as an occlusion pass (flat grey fading to white).
 * DrawBakeScene sets transforms and fog, then filters map polygons by facing, distance and
 * adjacency to the sampled polygon, gathering the survivors into one triangle list per used
 * material entry. It draws those lists by blend kind, then the static meshes, and finally resets
 * device states. The view passed in also carries results back: the polygon count, the scroll
 * offsets and an adjusted fog start.
 */
#include "editor/BakeScene.h"

#include <cmath>
#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "world/LevelMapFile.h"

namespace rad {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kBlendOpaque = 0;
constexpr uint32_t kBlendAlphaTest = 255;

// Position, colour, texture and light-map coordinates.
struct BakeVertex {
  // The member order must follow kBakeFvf: position, diffuse colour, then two coordinate pairs. u,
  // v feed texture stage 0 and lu, lv feed stage 1.
  float x, y, z;
  uint32_t colour;
  float u, v, lu, lv;
};
static_assert(sizeof(BakeVertex) == 32, "bake vertex is 32 bytes");
constexpr DWORD kBakeFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// Exact comparison: corners count as shared only when their coordinates are equal, with no
// tolerance for rounding.
bool SamePosition(const float a[3], const float b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The view-distance test of a polygon's bounds: inside the far sphere.
bool WithinFar(const PolygonBounds& b, const D3DXVECTOR3& camera, float far) {
  // Squared lengths avoid a square root. With far 100 and radius 10 the reach is 110, so a centre
  // 105 away is kept (11025 <= 12100).
  const D3DXVECTOR3 d = b.centre - camera;
  const float reach = far + b.radius;
  return D3DXVec3LengthSq(&d) <= reach * reach;
}

void AppendPolygon(std::vector<BakeVertex>& out, const MapNode& node, const MapPolygon& p, uint32_t colour) {
  auto vertex = [&](uint32_t k) {
    const MapVertex& v = node.vertices[p.firstVertex + k];
    out.push_back({v.position[0], v.position[1], v.position[2], colour, v.uv[0], v.uv[1], v.uv[2], v.uv[3]});
  };
  // A quad's corners are in strip order: triangles (0, 1, 2) and (2, 1, 3).
  vertex(0), vertex(1), vertex(2);
  if (p.flags & kPolyQuad) vertex(2), vertex(1), vertex(3);
}

}  // namespace

// True when the two polygons have at least two corners in common and their normals roughly agree.
// For unit normals a dot product of 0.7 is about 45 degrees, so gently bent neighbours pass too,
// while back-to-back ones fail. A polygon also matches itself, which is why the caller excludes
// the sample by address first.
bool IsCoplanarNeighbour(const MapNode& node, const MapPolygon& p, const MapNode& sampleNode,
                         const MapPolygon& sample) {
  if (D3DXVec3Dot(&p.normal, &sample.normal) < 0.7f) return false;
  int shared = 0;
  for (uint32_t a = 0; a < p.VertexCount(); ++a) {
    const float* pa = node.vertices[p.firstVertex + a].position;
    for (uint32_t b = 0; b < sample.VertexCount(); ++b)
      if (SamePosition(pa, sampleNode.vertices[sample.firstVertex + b].position)) {
        ++shared;
        // Counts a corner of p once, even if the sample repeats that position.
        break;
      }
  }
  return shared >= 2;
}

// Returns false when the polygon is to be left out, otherwise sets its vertex colour. Cull kind 0
// is white from both sides. Other kinds are white only with the camera strictly in front: for
// normal (0, 1, 0) and planeD -5, height 8 gives 3 and is in front, height 5 gives 0 and counts as
// behind. From behind, flag 0x80 drops the polygon; otherwise it turns black in colour passes, so
// it still hides what lies beyond it.
bool BakePolygonColour(const MapPolygon& p, uint8_t cullKind, const D3DXVECTOR3& camera, bool occlusionPass,
                       uint32_t& colour) {
  if (p.flags & kPolyNeverFloor) return false;
  colour = kWhite;
  if (cullKind == 0) return true;
  if (D3DXVec3Dot(&p.normal, &camera) + p.planeD > 0) return true;
  if (p.flags & 0x80) return false;
  colour = occlusionPass ? kWhite : kBlack;
  return true;
}

// Neither clears the target nor begins a scene, so the caller must have done both. The polygon
// count is zeroed before the null checks, so an early return reports 0.
void DrawBakeScene(BakeView& view) {
  IDirect3DDevice9* d = view.device;
  const LevelMap* map = view.map;
  view.drawnPolygons = 0;
  if (!d || !map) return;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_WORLD, &identity);
  d->SetTransform(D3DTS_VIEW, &view.view);
  d->SetTransform(D3DTS_PROJECTION, &view.projection);

  // Colour passes fade distant surfaces to black with range fog; occlusion
  // passes fade them to white (no occlusion) from the fog start distance.
  const bool ao = view.occlusionPass;
  // Writes back to the view, so the moved start persists after the call: with far 500, a start of
  // 800 becomes 499.
  if (ao && float(view.fogStartDistance) > view.farDistance)
    view.fogStartDistance = int32_t(view.farDistance - 1.0f);
  float fogStart = ao ? float(view.fogStartDistance) : 20.0f;
  float fogEnd = view.farDistance;
  d->SetRenderState(D3DRS_FOGENABLE, TRUE);
  d->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
  d->SetRenderState(D3DRS_FOGCOLOR, ao ? kWhite : 0u);
  // Range-based fog works only with vertex fog, so table fog has to be off.
  d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
  d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  DWORD bits;
  // The fog distances are passed as raw float bits in a DWORD; a numeric cast would turn 20.0 into
  // the integer 20, which reads back as a tiny float.
  std::memcpy(&bits, &fogStart, 4);
  d->SetRenderState(D3DRS_FOGSTART, bits);
  std::memcpy(&bits, &fogEnd, 4);
  d->SetRenderState(D3DRS_FOGEND, bits);
  // The device must not cull, because BakePolygonColour decides facing and needs back faces
  // rasterised in black.
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_ZENABLE, TRUE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

  // Collect the polygons per used (material, light-map page) entry.
  std::vector<std::vector<BakeVertex>> batches(map->usedMaterialCount);
  // Both pointers are set together or stay null; null turns off the neighbour test below.
  const MapNode* sNode = nullptr;
  const MapPolygon* sPoly = nullptr;
  if (!view.staticMeshPass && view.sampleNode >= 0 && uint32_t(view.sampleNode) < map->nodes.size()) {
    const MapNode& n = map->nodes[size_t(view.sampleNode)];
    if (view.samplePolygon >= 0 && uint32_t(view.samplePolygon) < n.polygons.size()) {
      sNode = &n;
      sPoly = &n.polygons[size_t(view.samplePolygon)];
    }
  }
  for (size_t ni = 0; ni < map->nodes.size(); ++ni) {
    const MapNode& node = map->nodes[ni];
    for (size_t pi = 0; pi < node.polygons.size(); ++pi) {
      const MapPolygon& p = node.polygons[pi];
      if (p.material >= batches.size()) continue;
      if (sPoly && &p != sPoly && IsCoplanarNeighbour(node, p, *sNode, *sPoly)) continue;
      const uint16_t mi = map->usedMaterials[p.material].material;
      const uint8_t cull = mi < map->materials.size() ? map->materials[mi].twoSided : 0;
      uint32_t colour;
      if (!BakePolygonColour(p, cull, view.camera, ao, colour)) continue;
      // A polygon without a bounds entry is kept.
      if (pi < node.polygonBounds.size() && !WithinFar(node.polygonBounds[pi], view.camera, view.farDistance))
        continue;
      AppendPolygon(batches[p.material], node, p, colour);
      ++view.drawnPolygons;
    }
  }

  // Null shaders select the fixed-function pipeline, which the stage states below configure.
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetFVF(kBakeFvf);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  // Stage 1 passes alpha through, so the alpha test sees the surface texture's alpha, not the
  // light map's.
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);

  // Occlusion passes: every surface is the grey of full occlusion (times the
  // occlusion texture), faded to white by the fog with distance.
  if (ao) {
    // Clamped to 0..255 and copied to all three channels: 64 gives 0xFF404040.
    const uint32_t g = uint32_t(view.minOcclusionGrey < 0 ? 0 : view.minOcclusionGrey > 255 ? 255 : view.minOcclusionGrey);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | g << 16 | g << 8 | g);
  }

  // Issues one draw for each non-empty batch of the given blend kind. Batch u and usedMaterials[u]
  // share an index, which yields the material and light-map page.
  auto drawEntries = [&](uint32_t blendKind) {
    for (uint32_t u = 0; u < batches.size(); ++u) {
      std::vector<BakeVertex>& batch = batches[u];
      if (batch.empty()) continue;
      const uint16_t mi = map->usedMaterials[u].material;
      if (mi >= map->materials.size()) continue;
      const MapMaterial& m = map->materials[mi];
      if (m.blendKind != blendKind) continue;
      const bool scrolls = m.scrollU != 0 || m.scrollV != 0;
      if (scrolls && mi < view.scrollU.size() && mi < view.scrollV.size()) {
        // The offsets live in the view, so scrolling continues from one call to the next.
        view.scrollU[mi] += m.scrollU * view.frameFactor;
        view.scrollV[mi] += m.scrollV * view.frameFactor;
        D3DXMATRIX t;
        D3DXMatrixIdentity(&t);
        // Two-component coordinates are extended to (u, v, 1), so the third matrix row holds the
        // translation.
        t._31 = view.scrollU[mi];
        t._32 = view.scrollV[mi];
        d->SetTransform(D3DTS_TEXTURE0, &t);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      }
      if (ao) {
        d->SetTexture(0, view.occlusionTexture);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        // Without an occlusion texture the grey factor is used alone.
        d->SetTextureStageState(0, D3DTSS_COLOROP, view.occlusionTexture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTexture(1, nullptr);
      } else {
        IDirect3DTexture9* texture = mi < view.materialTextures.size() ? view.materialTextures[mi] : nullptr;
        const uint16_t page = map->usedMaterials[u].lightMapPage;
        IDirect3DTexture9* lightMap = page < view.lightMapTextures.size() ? view.lightMapTextures[page] : nullptr;
        d->SetTexture(0, texture);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, texture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
        d->SetTexture(1, lightMap);
        // Light maps hold half the light: the bake doubles them as the game does.
        d->SetTextureStageState(1, D3DTSS_COLOROP, lightMap ? D3DTOP_MODULATE2X : D3DTOP_DISABLE);
      }
      d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(batch.size() / 3), batch.data(), sizeof(BakeVertex));
      // Otherwise the next entry would inherit this one's scrolling.
      if (scrolls) d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
  };
  drawEntries(kBlendOpaque);
  if (!ao) {
    // Only texels with alpha of at least 240 are drawn, so cut-out holes write neither colour nor
    // depth.
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHAREF, 0xF0);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    drawEntries(kBlendAlphaTest);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }

  // The static meshes: their vertex colours carry their baked light.
  if (view.meshPositions && view.meshTriangles) {
    struct MeshVertex {
      float x, y, z;
      uint32_t colour;
    };
    std::vector<MeshVertex> vertices;
    d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, ao ? D3DTA_TFACTOR : D3DTA_DIFFUSE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    for (size_t i = 0; i < view.meshPositions->size(); ++i) {
      // Positions and triangles are parallel lists; the shorter one ends the loop.
      if (i >= view.meshTriangles->size()) break;
      const std::vector<D3DXVECTOR3>& p = (*view.meshPositions)[i];
      const std::vector<uint16_t>& t = (*view.meshTriangles)[i];
      const std::vector<uint32_t>* c =
          view.meshColours && i < view.meshColours->size() ? &(*view.meshColours)[i] : nullptr;
      vertices.clear();
      // Leftover indices that do not fill a triangle are ignored: 7 indices give two triangles.
      for (size_t k = 0; k + 2 < t.size(); k += 3) {
        // Triangles naming a vertex the mesh does not have are left out.
        if (t[k] >= p.size() || t[k + 1] >= p.size() || t[k + 2] >= p.size()) continue;
        for (size_t e = 0; e < 3; ++e) {
          const uint16_t v = t[k + e];
          // Colours apply only when there is exactly one per vertex; otherwise the mesh is white.
          vertices.push_back({p[v].x, p[v].y, p[v].z, c && c->size() == p.size() ? 0xFF000000u | (*c)[v] : kWhite});
        }
      }
      if (vertices.empty()) continue;
      d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(), sizeof(MeshVertex));
    }
    // The restore block below does not touch this argument, so it is put back here.
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  }

  // Restore the states the rest of the engine expects.
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  // Unbinding releases the device's references to the textures.
  d->SetTexture(0, nullptr);
  d->SetTexture(1, nullptr);
}

}  // namespace rad
