/*
 * Draws a level map's per-material batches with the fixed-function pipeline. The states common to
 * the batches are set once; then each batch with primitives binds its texture, light map and
 * buffers and is drawn. The light map decides per batch between unlit texture times light map and
 * ambient-lit texture alone. Lighting and the stage 1 states changed on the way are set again at
 * the end, so that the last batch's choice does not outlive the pass.
 */
#include "scene/MapBatches.h"

#include <cstring>
#include <vector>

#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "world/LevelMapFile.h"


// An index beyond the buffer list counts as an empty batch.
uint32_t MapBatchPrimitives(const LevelMap& map, uint32_t usedMaterial) {
  return usedMaterial < map.buffers.size() ? map.buffers[usedMaterial].rendererCounters[0] : 0;
}

void DrawMapBatches(LevelMap& map) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  // Batches without a light-map texture: the level's ambient light
  // (D3DRS_AMBIENT, set by the map reader) over a white material, modulated
  // by the material's texture. Batches with one: the material's texture times
  // the baked light map of the batch's page (coordinate set 1), unlit.
  D3DMATERIAL9 material{};
  material.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  material.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  d->SetMaterial(&material);
  d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  // Position plus two coordinate pairs is 12 + 2 * 8 = 28 bytes, the stride given to stream 0
  // below. The vertices carry no colour, so an unlit batch gets opaque white as its diffuse and
  // stage 0 yields the plain texture.
  d->SetFVF(D3DFVF_XYZ | D3DFVF_TEX2);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  d->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  d->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  for (uint32_t u = 0; u < map.buffers.size() && u < map.usedMaterialCount; ++u) {
    UsedMaterialBuffers& b = map.buffers[u];
    const uint32_t prims = b.rendererCounters[0];
    if (!prims || !b.geometryBuffer || !b.indexBuffer) continue;
    const uint16_t m = map.usedMaterials[u].material;
    // Cleared first so that a batch whose material index is out of range does not keep the texture
    // of the batch before.
    d->SetTexture(0, nullptr);
    if (m < map.materials.size()) SetTextureByIndex(0, map.materials[m].value792);
    IDirect3DTexture9* lightMap = MapBatchLightMap(map, u);
    d->SetRenderState(D3DRS_LIGHTING, lightMap ? FALSE : TRUE);
    d->SetTexture(1, lightMap);
    if (lightMap) {
      // Single-channel pages hold their light in alpha.
      const bool alphaOnly = map.lightMaps[map.usedMaterials[u].lightMapPage].format == D3DFMT_A8;
      d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
      // An A8 texture samples with black colour channels, so its alpha is replicated into them;
      // modulating with the plain sample would turn the batch black.
      d->SetTextureStageState(1, D3DTSS_COLORARG1, alphaOnly ? (D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE) : D3DTA_TEXTURE);
      d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    } else {
      d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    d->SetStreamSource(0, b.geometryBuffer, 0, 28);
    d->SetIndices(b.indexBuffer);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, b.vertexCount, 0, prims);
    FrameStatistics.vertices += static_cast<int32_t>(b.vertexCount);
  }
  d->SetTexture(0, nullptr);
  d->SetTexture(1, nullptr);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// A non-null result also proves the page index valid, which DrawMapBatches relies on when it reads
// the page's format.
IDirect3DTexture9* MapBatchLightMap(const LevelMap& map, uint32_t usedMaterial) {
  if (usedMaterial >= kUsedMaterialTableSize) return nullptr;
  const uint16_t page = map.usedMaterials[usedMaterial].lightMapPage;
  return page < map.lightMaps.size() ? map.lightMaps[page].texture : nullptr;
}
