/*
 * Carries render-target model textures over a device reset. Registration notes the slot and size,
 * release drops the references that would make the reset fail, and restore makes empty textures of
 * the same size. The records stay in the list throughout, so release and restore can repeat.
 */
#include <atomic>

#include "device/surfaces/SurfacesShadows.h"
#include "device/TextureTables.h"

std::vector<RenderTargetTextureRecord*> RenderTargetTextures;

namespace {

// The slot of a record while the slot still belongs to it (a slot that was
// emptied or reused no longer points back at the record).
ModelTextureRecord* SlotOf(const RenderTargetTextureRecord* record) {
  if (record->slot < 0 || record->slot >= kModelTextureTableSize) return nullptr;
  ModelTextureRecord& r = ModelTextureTable[record->slot];
  // Both the flag and the back pointer must match; RegisterRenderTargetTexture sets neither.
  return r.renderTarget && r.renderTargetRecord == record ? &r : nullptr;
}

// The placeholder marks a slot without a real texture, so it must not be queried or released.
bool HoldsTexture(const ModelTextureRecord& r) { return r.texture && r.texture != kTexturePlaceholder; }

}  // namespace

RenderTargetTextureRecord* RegisterRenderTargetTexture(int32_t slot) {
  auto* record = new RenderTargetTextureRecord();
  record->slot = slot;
  // With an empty or out-of-range slot the record is still listed, but its size stays 0 and
  // RestoreRenderTargetTextures passes over it.
  if (slot >= 0 && slot < kModelTextureTableSize && HoldsTexture(ModelTextureTable[slot])) {
    IDirect3DTexture9* texture = ModelTextureTable[slot].texture;
    D3DSURFACE_DESC desc{};
    if (SUCCEEDED(texture->GetLevelDesc(0, &desc))) {
      record->width = desc.Width;
      record->height = desc.Height;
    }
    texture->GetSurfaceLevel(0, &record->surface);
  }
  RenderTargetTextures.push_back(record);
  return record;
}

void ReleaseRenderTargetTextures() {
  for (RenderTargetTextureRecord* record : RenderTargetTextures) {
    // The surface reference goes in any case: it keeps its texture alive.
    SafeRelease(record->surface);
    ModelTextureRecord* r = SlotOf(record);
    if (!r || !HoldsTexture(*r)) continue;
    r->texture->Release();
    r->texture = nullptr;
    LiveTextureCount.fetch_sub(1, std::memory_order_relaxed);
  }
}

void RestoreRenderTargetTextures(IDirect3DDevice9* device) {
  if (!device) return;
  for (RenderTargetTextureRecord* record : RenderTargetTextures) {
    ModelTextureRecord* r = SlotOf(record);
    // A slot that already has a texture is left alone, so a second call creates nothing twice.
    if (!r || r->texture || record->width == 0 || record->height == 0) continue;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(record->width, record->height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &texture, nullptr)) ||
        !texture)
      continue;
    LiveTextureCount.fetch_add(1, std::memory_order_relaxed);
    r->texture = texture;
    SafeRelease(record->surface);
    texture->GetSurfaceLevel(0, &record->surface);
  }
}
