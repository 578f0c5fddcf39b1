// The hit-direction markers' picture on a null device for the life of the
// object: a small texture in the last model-texture slot stands for the
// fire-direction picture, and Shown() draws one frame of markers and counts
// them. Markers are cleared when it is made and when it goes.
//
//   HitMarkerPicture picture;
//   ASSERT_TRUE(picture.ready());
//   ... hit the hero ...
//   EXPECT_EQ(picture.Shown(), 1u);
#pragma once

#include <cstddef>

#include "NullTestDevice.h"
#include "game/Interface.h"
#include "platform/d3d9/d3d9_testing.h"
#include "render/RenderDevice.h"
#include "render/SceneSetup.h"
#include "render/TextureTables.h"

class HitMarkerPicture {
 public:
  HitMarkerPicture() : savedSlot_(FireDirectionTexture), savedRecord_(ModelTextureTable[kSlot]) {
    if (null_.Open(NullTestDevice::Params(640, 480)) != D3D_OK) return;
    if (null_.device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture_, nullptr) != D3D_OK)
      return;
    savedDevice_ = RenderDevice.device;
    RenderDevice.device = null_.device;
    ModelTextureTable[kSlot].texture = picture_;
    ModelTextureTable[kSlot].onDemand = 0;
    ModelTextureTable[kSlot].resident = 1;
    FireDirectionTexture = kSlot;
    ClearHitDirectionMarkers();
  }
  ~HitMarkerPicture() {
    ClearHitDirectionMarkers();
    FireDirectionTexture = savedSlot_;
    ModelTextureTable[kSlot] = savedRecord_;
    if (picture_) picture_->Release();
    if (picture_) RenderDevice.device = savedDevice_;
  }
  HitMarkerPicture(const HitMarkerPicture&) = delete;
  HitMarkerPicture& operator=(const HitMarkerPicture&) = delete;

  bool ready() const { return picture_ != nullptr; }
  // The markers one frame draws.
  size_t Shown() {
    d3d9::ClearDeviceRecord(null_.device);
    DrawHitDirectionMarkers();
    return d3d9::DeviceRecord(null_.device).draws.size();
  }

 private:
  static constexpr int32_t kSlot = kModelTextureTableSize - 1;
  NullTestDevice null_;
  IDirect3DTexture9* picture_ = nullptr;
  IDirect3DDevice9* savedDevice_ = nullptr;
  int32_t savedSlot_;
  ModelTextureRecord savedRecord_;
};
