// One 1 x 1 texture of a single colour (mid grey by default) given to every
// material of the main level map, through the last slot of the texture
// table, for gl tests whose game folder has no texture files: the pixels
// then show the light alone. Everything is given back on Release or at the
// end of its life.
//
//   GreyLevelTexture grey;
//   if (!grey.Install(device)) ...;  // after the level is loaded
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "world/LevelMapFile.h"

class GreyLevelTexture {
 public:
  GreyLevelTexture() = default;
  GreyLevelTexture(const GreyLevelTexture&) = delete;
  GreyLevelTexture& operator=(const GreyLevelTexture&) = delete;
  ~GreyLevelTexture() { Release(); }

  // False when the texture cannot be made or written.
  bool Install(IDirect3DDevice9* device, uint32_t argb = 0xFF808080u) {
    if (device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr) != D3D_OK)
      return false;
    D3DLOCKED_RECT lr{};
    if (texture_->LockRect(0, &lr, nullptr, 0) != D3D_OK) return false;
    *static_cast<uint32_t*>(lr.pBits) = argb;
    texture_->UnlockRect(0);
    record_.texture = texture_;
    saved_ = TextureTable[kTextureTableSize - 1];
    TextureTable[kTextureTableSize - 1] = &record_;
    installed_ = true;
    for (MapMaterial& m : LevelMaps[0].materials) m.value792 = kTextureTableSize - 1;
    return true;
  }

  void Release() {
    if (installed_) TextureTable[kTextureTableSize - 1] = saved_;
    installed_ = false;
    record_.texture = nullptr;
    SafeRelease(texture_);
  }

 private:
  IDirect3DTexture9* texture_ = nullptr;
  ModelTextureRecord record_{};
  ModelTextureRecord* saved_ = nullptr;
  bool installed_ = false;
};
