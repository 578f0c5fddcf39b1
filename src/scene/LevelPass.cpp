#include "scene/LevelPass.h"

#include <algorithm>

#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9.h"
#include "scene/DeferredPasses.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "scene/SceneSetup.h"
#include "device/TextureTables.h"
#include "device/ViewFrustum.h"
#include "scene/visibility/FrameVisibility.h"
#include "scene/WorldDraw.h"
#include "world/LevelMapFile.h"

extern uint32_t MapLightingStreamWidth;

namespace {

constexpr int kLevelSlot = 0;
constexpr int kLevelClipSlot = 10;
constexpr int kTechniqueHardGeomLMap = 153;
constexpr int kEdgeImageTexture = 27;  // "textures/edgeimage.dds" among the fixed textures

IDirect3DVertexDeclaration9* Declaration = nullptr;
IDirect3DDevice9* DeclarationDevice = nullptr;

IDirect3DTexture9* LightMapOf(const LevelMap& map, uint32_t used) {
  const uint16_t page = map.usedMaterials[used].lightMapPage;
  return page < map.lightMaps.size() ? map.lightMaps[page].texture : nullptr;
}

// Binds one material's textures, buffers and culling and draws its list.
void DrawMaterial(IDirect3DDevice9* d, LevelMap& map, uint32_t u, bool mainPass) {
  UsedMaterialBuffers& b = map.buffers[u];
  const uint16_t mi = map.usedMaterials[u].material;
  const MapMaterial& m = map.materials[mi];
  const bool culled = m.twoSided == 0;
  d->SetRenderState(D3DRS_CULLMODE, culled ? (mainPass ? D3DCULL_CW : D3DCULL_CCW) : D3DCULL_NONE);
  d->SetTexture(0, nullptr);
  SetTextureByIndex(0, m.value792);
  d->SetTexture(1, LightMapOf(map, u));
  d->SetIndices(b.indexBuffer);
  d->SetStreamSource(0, b.geometryBuffer, 0, 28);
  d->SetStreamSource(1, b.lightingBuffer, 0, 12 * MapLightingStreamWidth);
  d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, b.vertexCount, 0, b.rendererCounters[0]);
  FrameStatistics.vertices += int32_t(b.vertexCount);
}

}  // namespace

bool LevelPassAvailable() {
  return SceneEffectSet.effects[kLevelSlot] && SceneEffectSet.handles[kLevelSlot][kTechniqueHardGeomLMap];
}

IDirect3DVertexDeclaration9* LevelVertexDeclaration() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (Declaration && DeclarationDevice == d) return Declaration;
  ReleaseLevelVertexDeclaration();
  if (!d) return nullptr;
  static const D3DVERTEXELEMENT9 kElements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
      D3DDECL_END()};
  if (SUCCEEDED(d->CreateVertexDeclaration(kElements, &Declaration))) DeclarationDevice = d;
  return Declaration;
}

void ReleaseLevelVertexDeclaration() {
  SafeRelease(Declaration);
  DeclarationDevice = nullptr;
}

void LevelBlendFactors(uint8_t kind, uint32_t* source, uint32_t* destination) {
  switch (kind) {
    case 2: *source = D3DBLEND_ZERO; *destination = D3DBLEND_INVSRCCOLOR; break;
    case 3: *source = D3DBLEND_SRCCOLOR; *destination = D3DBLEND_ONE; break;
    case 4: *source = D3DBLEND_SRCALPHA; *destination = D3DBLEND_INVSRCALPHA; break;
    default: *source = D3DBLEND_ONE; *destination = D3DBLEND_ONE; break;
  }
}

void DrawLevelLightmapped(LevelMap& map) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || !map.loaded) return;
  // 1. Textures, filtering, colour writes, the edge image, the declaration.
  for (DWORD s = 0; s < 8; ++s) d->SetTexture(s, nullptr);
  ApplyTextureFiltering();
  for (DWORD s = 1; s <= 4; ++s) {
    d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  }
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetTexture(5, FixedTextures[kEdgeImageTexture]);
  d->SetSamplerState(5, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetSamplerState(5, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  d->SetVertexDeclaration(LevelVertexDeclaration());
  // 2. Alpha test and blend factors; the frame's cull mode.
  d->SetRenderState(D3DRS_ALPHAREF, 240);
  d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  WorldCullMode = D3DCULL_CW;
  d->SetRenderState(D3DRS_CULLMODE, WorldCullMode);
  // 3. The effect: slot 0, or its clip-plane twin inside the mirror pass.
  if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
  // A capture's faces are views of their own: drawn as the main view is,
  // without a mirror's clip plane.
  const bool mainPass = MainPassFlag != 0 || CaptureViewFlag != 0;
  const int slot = mainPass ? kLevelSlot : kLevelClipSlot;
  ID3DXEffect* e = SceneEffectSet.effects[slot];
  const D3DXHANDLE* h = SceneEffectSet.handles[slot];
  if (e) {
    const D3DXVECTOR4 zero(0, 0, 0, 0);
    e->SetVector(h[kHTexDuDv], &zero);
    if (!mainPass && VisibilityPlanes.size() > kMirrorSlot) {
      const D3DXPLANE& p = VisibilityPlanes[kMirrorSlot].plane;
      const D3DXVECTOR4 clip(p.a, p.b, p.c, p.d);
      e->SetVector(h[kHClipPlane0], &clip);
    }
    // The level's world-view-projection: the device's world (the reflection
    // inside the mirror pass) under the view the pass is seen from.
    D3DXMATRIX world, projection, wvp;
    d->GetTransform(D3DTS_WORLD, &world);
    FrameProjection(&projection);
    wvp = world * (mainPass ? FrameViewMatrix : PassState.mainView) * projection;
    e->SetMatrix(h[kHWorldViewProj], &wvp);
    e->SetTechnique(h[kTechniqueHardGeomLMap]);
    e->CommitChanges();
    UINT passes = 0;
    e->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    e->BeginPass(0);
  }
  const uint32_t count = std::min<uint32_t>(map.usedMaterialCount, uint32_t(map.buffers.size()));
  auto drawable = [&](uint32_t u) {
    const UsedMaterialBuffers& b = map.buffers[u];
    return b.rendererCounters[0] && b.indexBuffer && b.geometryBuffer &&
           map.usedMaterials[u].material < map.materials.size();
  };
  // 4. Opaque and alpha-tested materials.
  for (uint32_t u = 0; u < count; ++u) {
    if (!drawable(u)) continue;
    const uint8_t kind = map.materials[map.usedMaterials[u].material].blendKind;
    if (kind != 0 && kind != 255) continue;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, kind == 255);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, kind == 255);
    DrawMaterial(d, map, u, mainPass);
  }
  // 5-6. Blended materials, without depth writes. The alpha test of an
  // alpha-tested material drawn last above is switched off: left on, it
  // would cut every blended texel below 240 out of the blend.
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  // In the deferred mode a blended surface is seen through the scene target
  // alone: the G-buffer keeps the surface behind it (blending depths and
  // normals would mean nothing).
  const bool gbuffer = mainPass && DeferredWorldPassActive();
  if (gbuffer)
    for (D3DRENDERSTATETYPE t : {D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3})
      d->SetRenderState(t, 0);
  for (uint32_t u = 0; u < count; ++u) {
    if (!drawable(u)) continue;
    const uint8_t kind = map.materials[map.usedMaterials[u].material].blendKind;
    if (kind == 0 || kind == 255) continue;
    uint32_t source, destination;
    LevelBlendFactors(kind, &source, &destination);
    d->SetRenderState(D3DRS_SRCBLEND, source);
    d->SetRenderState(D3DRS_DESTBLEND, destination);
    DrawMaterial(d, map, u, mainPass);
  }
  if (gbuffer)
    for (D3DRENDERSTATETYPE t : {D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3})
      d->SetRenderState(t, 0xF);
  // 7.
  if (e) {
    e->EndPass();
    e->End();
  }
  d->SetStreamSource(1, nullptr, 0, 0);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}
