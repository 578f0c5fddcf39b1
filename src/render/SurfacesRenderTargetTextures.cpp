#include "render/SurfacesShadows.h"

std::vector<RenderTargetTextureRecord*> RenderTargetTextures;

// The model-texture table does not exist yet: nothing registers a record.
RenderTargetTextureRecord* RegisterRenderTargetTexture(int32_t slot) {
  auto* record = new RenderTargetTextureRecord();
  record->slot = slot;
  RenderTargetTextures.push_back(record);
  return record;
}
void ReleaseRenderTargetTextures() {}
void RestoreRenderTargetTextures(IDirect3DDevice9*) {}
