/*
 * Walks the main map's visible cells and marked nodes, picks the grass batches near the eye and
 * draws each from its own vertex and index buffer. One shared walk feeds both renderers through a
 * callback: the deferred one keeps a single effect pass open for the whole walk, the older one
 * switches between a vertex shader and fixed-function processing per batch. Both set up device
 * state at the first batch found, so a view without near grass leaves the device untouched. The
 * walk relies on cell and node marks being current for the view being drawn.
 */
#include "scene/GrassDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "platform/win32/process.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/FrameClock.h"
#include "world/GrassModelSlots.h"
#include "device/RenderDevice.h"
#include "scene/visibility/MapCells.h"
#include "device/ShaderSets.h"
#include "device/TextureTables.h"
#include "effects/VisualEffects.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "world/GrassPlacement.h"
#include "world/LevelMapFile.h"

namespace {

// Compared with squared lengths, so the walk needs no square root: 5000 x 5000 = 25000000.
constexpr float kGrassDrawDistanceSq = 25000000.0f;  // 5000 units
constexpr float kGrassShaderDistanceSq = 9000000.0f;  // 3000 units
// Position, colour and one pair of texture coordinates: 12 + 4 + 8 = 24 bytes a vertex.
constexpr DWORD kFixedGrassFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

IDirect3DVertexDeclaration9* DeferredGrassDeclaration = nullptr;
IDirect3DDevice9* DeferredGrassDeclarationDevice = nullptr;

// Position, normal, texture coordinates and the sway weight (36 bytes).
IDirect3DVertexDeclaration9* DeferredDeclaration(IDirect3DDevice9* d) {
  // The declaration belongs to one device, so a changed device pointer causes a new one to be
  // made. Otherwise the kept one is returned.
  if (DeferredGrassDeclarationDevice != d) {
    DeferredGrassDeclaration = nullptr;
    DeferredGrassDeclarationDevice = d;
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END()};
    d->CreateVertexDeclaration(elements, &DeferredGrassDeclaration);
  }
  return DeferredGrassDeclaration;
}

// Both pointers refer into the level's tables and are meant for the duration of the callback. The
// material is null when the polygon's material index leads outside its tables.
struct GrassBatch {
  const PolygonGrass* grass;
  const MapMaterial* material;
  float distanceSq;
};

// Calls `draw` for every grass batch of the main map within 5000 units of
// the eye, in the visible cells and sub-nodes of the last octree walk, on
// polygons it marked visible or whose eye distance is not below -100.
template <class Draw>
void ForEachNearBatch(const LevelMap& map, const D3DXVECTOR3& eye, Draw&& draw) {
  for (int c = 0; c < kMapCellCount; ++c) {
    if (!MapCellVisible[c]) continue;
    for (uint32_t n : map.cells[c].nodes) {
      // The node index must fit three separately sized arrays before the mark may be read. An
      // index outside one of them is skipped like an unmarked node.
      if (n >= map.nodes.size() || n >= LevelGrass.size() || n >= map.nodeMarks.size() || !map.nodeMarks[n]) continue;
      const MapNode& node = map.nodes[n];
      const std::vector<PolygonGrass>& grass = LevelGrass[n];
      // The shortest of the three per-polygon arrays sets the limit, so p is valid in each of
      // them. The words and marks are checked separately below because they may be shorter still.
      const size_t count = std::min({grass.size(), node.polygons.size(), node.polygonBounds.size()});
      for (size_t p = 0; p < count; ++p) {
        const PolygonGrass& g = grass[p];
        if (g.triangleCount == 0 || !g.vertexBuffer || !g.indexBuffer) continue;
        float eyeDistance = 0.0f;
        // The word holds the bits of a float, which memcpy reinterprets without breaking the
        // aliasing rules. A polygon without a word keeps 0 and so passes the test below.
        if (p < node.polygonWords.size()) std::memcpy(&eyeDistance, &node.polygonWords[p], sizeof eyeDistance);
        const bool marked = p < node.polygonMarksA.size() && node.polygonMarksA[p];
        // A mark overrides the distance. Unmarked, a polygon at -100 is kept and one at -100.5 is
        // dropped.
        if (!marked && eyeDistance < -100.0f) continue;
        const D3DXVECTOR3 delta = node.polygonBounds[p].centre - eye;
        const float distanceSq = D3DXVec3Dot(&delta, &delta);
        // Measured to the centre of the polygon's bounds, so a large polygon can drop out while a
        // corner is still nearer. An offset of (3000, 0, 4000) gives exactly 25000000 and is still
        // drawn.
        if (distanceSq > kGrassDrawDistanceSq) continue;
        const uint16_t used = node.polygons[p].material;
        const MapMaterial* material = nullptr;
        // Two lookups: the polygon's number selects an entry of the used-material table, and that
        // entry selects the material. If either is out of range the batch is still drawn, with a
        // null material.
        if (used < kUsedMaterialTableSize) {
          const uint16_t m = map.usedMaterials[used].material;
          if (m < map.materials.size()) material = &map.materials[m];
        }
        draw(GrassBatch{&g, material, distanceSq});
      }
    }
  }
}

void DrawBatch(IDirect3DDevice9* d, const GrassBatch& b, UINT stride) {
  FrameStatistics.grassPolygons += static_cast<int32_t>(b.grass->triangleCount);
  FrameStatistics.grassVertices += static_cast<int32_t>(b.grass->vertexCount);
  d->SetStreamSource(0, b.grass->vertexBuffer, 0, stride);
  d->SetIndices(b.grass->indexBuffer);
  d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, b.grass->vertexCount, 0, b.grass->triangleCount);
}

void SetVector(ID3DXEffect* e, const char* name, float x, float y, float z, float w) {
  const D3DXVECTOR4 v(x, y, z, w);
  // A parameter the effect does not declare is skipped.
  if (D3DXHANDLE h = e->GetParameterByName(nullptr, name)) e->SetVector(h, &v);
}

void DrawDeferred(IDirect3DDevice9* d, const LevelMap& map, const D3DXVECTOR3& eye) {
  ID3DXEffect* effect = SceneEffectSet.effects[0];
  if (!effect) return;
  // Set by the first batch; it also tells the end of the function whether there is an open pass to
  // close.
  bool begun = false;
  UINT passes = 0;
  ForEachNearBatch(map, eye, [&](const GrassBatch& b) {
    if (!begun) {
      begun = true;
      d->SetVertexDeclaration(DeferredDeclaration(d));
      LoadModelTexture(0, GrassModelSlots[0].textureSlot);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      D3DXMATRIX world, view, projection, wvp;
      // World and projection are read back from the device, so they must be set before the grass
      // is drawn. The view comes from the stored matrices instead.
      d->GetTransform(D3DTS_WORLD, &world);
      d->GetTransform(D3DTS_PROJECTION, &projection);
      // Inside a mirror view the grass sways with the main camera's view.
      view = MainPassFlag ? FrameViewMatrix : PassState.mainView;
      D3DXMatrixMultiply(&wvp, &world, &view);
      D3DXMatrixMultiply(&wvp, &wvp, &projection);
      if (D3DXHANDLE h = effect->GetParameterByName(nullptr, "World")) effect->SetMatrix(h, &world);
      if (D3DXHANDLE h = effect->GetParameterByName(nullptr, "WorldViewProj")) effect->SetMatrix(h, &wvp);
      SetVector(effect, "GrassParam", 0.1f, 3.0f, 0.62f, 0.0f);
      const D3DXVECTOR3& w = WindVector;
      // The fourth component carries the time in seconds: 12500 ms becomes 12.5.
      SetVector(effect, "GrassWindDir", w.x, w.y, w.z, static_cast<float>(timeGetTime()) * 0.001f);
      // A vertical plane through the eye across the wind.
      D3DXVECTOR3 normal(-w.z, 0.0f, w.x);
      // The normal is the wind turned a quarter circle in x and z, so its dot product with the
      // wind is zero. Wind (1, 0, 0) gives (0, 0, 1).
      D3DXVec3Normalize(&normal, &normal);
      // The fourth component makes the plane pass through the eye: with normal (0, 0, 1) and the
      // eye at z = 200 it is -200, and a point at z = 250 lies 50 in front.
      SetVector(effect, "WindPlane", normal.x, normal.y, normal.z, -D3DXVec3Dot(&normal, &eye));
      const float* light = GrassLightColour;
      SetVector(effect, "LightColor", light[0], light[1], light[2], 0.0f);
      SetVector(effect, "GrassTexParam", 0.0f, 0.0f, 256.0f, 0.0f);
      SetVector(effect, "GrassExtra", 0.0f, 0.0f, 0.0f, 0.0f);
      effect->CommitChanges();
      D3DXHANDLE technique = effect->GetTechniqueByName("MRTAnimGrassInterpolatedNormal");
      effect->SetTechnique(technique);
      // Without state saving, End does not put back the device states the pass changed.
      effect->Begin(&passes, D3DXFX_DONOTSAVESTATE);
      // Pass 0 stays open across all batches. That works because nothing but the buffers changes
      // between them; a parameter changed per batch would need its own CommitChanges.
      effect->BeginPass(0);
    }
    DrawBatch(d, b, kGrassDeferredVertexSize);
  });
  if (begun) {
    effect->EndPass();
    effect->End();
  }
}

void SetShaderConstants(IDirect3DDevice9* d, const D3DXVECTOR3& eye) {
  D3DXMATRIX view, projection, vp, vpt;
  d->GetTransform(D3DTS_VIEW, &view);
  d->GetTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&vp, &view, &projection);
  // D3DX matrices multiply row vectors. Transposed, each of the registers 4 to 7 holds one column,
  // so one dot product with the position yields one clip coordinate.
  D3DXMatrixTranspose(&vpt, &vp);
  const float time = static_cast<float>(timeGetTime()) * 0.001f;
  const float c0[4] = {1.0f, 0.5f, 1.0f, 2.0f};
  const float c1[4] = {time, 0.0f, 0.0f, 0.0f};
  const float c8[4] = {-0.16161616f, 0.0083333f, -0.00019841f, 0.0000027557310f};
  const float c10_19[10][4] = {
      {1.07f, 0, 0, 0},
      {3, 0, 0, 0.3f},
      {0, 0, 0, 0.3f},
      {-0.0f, -0.0f, -3.333f, -0.1f},
      {-0.006f, -0.012f, 0.024f, 0.048f},
      {-0.003f, -0.006f, -0.012f, -0.048f},
      {0.2321f, 0, 0.37f, 0.2433f},
      {4, 1.5707964f, 3.1415927f, 6.2831855f},
      {0.35f, 0.1f, 0.1f, 0.03f},
      {0.06f, 0.07f, 0.02f, 0}};
  d->SetVertexShaderConstantF(0, c0, 1);
  d->SetVertexShaderConstantF(1, c1, 1);
  d->SetVertexShaderConstantF(4, &vpt._11, 4);
  d->SetVertexShaderConstantF(8, c8, 1);
  d->SetVertexShaderConstantF(10, &c10_19[0][0], 10);
  // Registers 2 and 9 are written under the same switch that selects the fog shader in
  // DrawOlderPath.
  if (cv::fog) {
    // An end of -1 stands for the far plane distance.
    const float fogEnd = cv::fog_end == -1.0f ? cv::zfar : cv::fog_end;
    const float span = fogEnd - cv::fog_start;
    // The inverse span saves the shader a division: fog from 1000 to 5000 gives 1 / 4000 =
    // 0.00025. An empty span gives 0 instead of dividing by zero.
    const float c2[4] = {0.0f, fogEnd, span != 0.0f ? 1.0f / span : 0.0f, 0.0f};
    d->SetVertexShaderConstantF(2, c2, 1);
    // The eye in object space (the world is the identity here).
    D3DXMATRIX world, inverse;
    d->GetTransform(D3DTS_WORLD, &world);
    D3DXMatrixInverse(&inverse, nullptr, &world);
    D3DXVECTOR3 local;
    D3DXVec3TransformCoord(&local, &eye, &inverse);
    const float c9[4] = {local.x, local.y, local.z, 1.0f};
    d->SetVertexShaderConstantF(9, c9, 1);
  }
}

void DrawOlderPath(IDirect3DDevice9* d, const LevelMap& map, const D3DXVECTOR3& eye) {
  const bool shaderSetting = VegetationAnimation != 0;
  IDirect3DVertexShader9* shader = cv::fog ? VertexShaderTable[61] : BumpVertexShaderTable[0];
  IDirect3DVertexDeclaration9* declaration = BumpVertexDeclTable[0];
  bool begun = false;
  // Mirrors which vertex processing the device has now, so that the batches below switch it when
  // the need changes and not at each draw.
  bool shaderOn = false;
  ForEachNearBatch(map, eye, [&](const GrassBatch& b) {
    if (!begun) {
      begun = true;
      if (declaration) d->SetVertexDeclaration(declaration);
      if (shaderSetting) {
        // Uploaded once for the whole walk, since shader constants survive the switches to
        // fixed-function processing and back.
        SetShaderConstants(d, eye);
        d->SetVertexShader(shader);
        shaderOn = true;
      } else {
        d->SetVertexShader(nullptr);
        d->SetFVF(kFixedGrassFvf);
      }
      LoadModelTexture(0, GrassModelSlots[0].textureSlot);
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
      // Alpha comes from the texture alone, while the colour is multiplied by the vertex colour.
      // The alpha test therefore follows the texture's cut-out shape.
      d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      for (DWORD stage = 1; stage <= 4; ++stage) d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
      d->SetRenderState(D3DRS_LIGHTING, FALSE);
      d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
      // With GREATEREQUAL, an alpha of 160 is drawn and 159 is discarded, before blending.
      d->SetRenderState(D3DRS_ALPHAREF, 160);
      d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      d->SetPixelShader(nullptr);
    }
    // The second grass texture (slot 10) goes with the fixed format.
    const bool secondTexture = b.material && (b.material->flags & 3u) == 2u;
    // The limit is inclusive: 3000 units give 9000000 and keep the shader, 3001 give 9006001 and
    // do not. Material flags of 6 have the low bits 2 and force the fixed path at any distance;
    // flags of 3 do not.
    const bool wantShader = shaderSetting && !secondTexture && b.distanceSq <= kGrassShaderDistanceSq;
    if (wantShader != shaderOn) {
      if (wantShader) {
        d->SetVertexShader(shader);
      } else {
        d->SetVertexShader(nullptr);
        d->SetFVF(kFixedGrassFvf);
      }
      shaderOn = wantShader;
    }
    LoadModelTexture(0, GrassModelSlots[secondTexture ? 10 : 0].textureSlot);
    // SetFVF and SetVertexDeclaration replace each other, so the declaration is set again after a
    // possible switch above. Without one, the FVF stays in force.
    if (declaration) d->SetVertexDeclaration(declaration);
    DrawBatch(d, b, kGrassFixedVertexSize);
  });
  if (begun) {
    // Blending, alpha test and stage 1 are switched off again for the draws that follow; culling
    // stays off.
    d->SetVertexShader(nullptr);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  }
}

}  // namespace

float GrassLightColour[3] = {0.0f, 0.0f, 0.0f};

void DrawGrass() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || !DrawVegetation) return;
  const LevelMap& map = LevelMaps[0];
  // Without a loaded main map there are no cells or nodes to walk.
  if (!map.loaded) return;
  const D3DXVECTOR3 eye(CameraState.eye);
  if (NewRendererSwitch)
    DrawDeferred(d, map, eye);
  else
    DrawOlderPath(d, map, eye);
}
