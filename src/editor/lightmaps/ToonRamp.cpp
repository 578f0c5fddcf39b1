/*
 * Supplies the 64-entry ramp for toon shading, from a picture if it can be read and as even steps
 * otherwise. ReadToonRamp either fills the ramp or names the reason it could not, and LoadToonRamp
 * turns that reason into a warning and returns the linear ramp, so its caller gets a filled ramp
 * in both cases.
 */
#include <cstdint>
#include <cstring>

#include "device/RenderDevice.h"
#include "editor/lightmaps/PointLighting.h"
#include "platform/d3dx/d3dx_tex.h"

namespace mapc {

ToonRamp LinearToonRamp() {
  ToonRamp ramp;
  for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = float(k) / 63.0f;
  return ramp;
}

namespace {

// The ramp from level 0 of the picture; the reason in fault when it cannot
// be had.
bool ReadToonRamp(const char* path, ToonRamp& ramp, const char*& fault) {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) {
    fault = "there is no render device to read it with";
    return false;
  }
  IDirect3DTexture9* texture = nullptr;
  const HRESULT hr = D3DXCreateTextureFromFileExA(device, path, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                                  D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture);
  if (FAILED(hr) || !texture) {
    fault = hr == D3DERR_NOTFOUND ? "the file is missing" : "the file is not a readable picture";
    return false;
  }
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT lr{};
  bool ok = false;
  // The order matters: the format fixes four bytes per texel and the width keeps the read loop
  // inside the row, so both are checked before the lock.
  if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A8R8G8B8) {
    fault = "the picture could not be had as 32-bit texels";
  } else if (desc.Width < ramp.size()) {
    fault = "its first row holds fewer than 64 texels";
  } else if (FAILED(texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) {
    fault = "the picture could not be locked";
  } else {
    const uint8_t* row = static_cast<const uint8_t*>(lr.pBits);
    // Takes the lowest byte of each texel; 51 becomes 51 / 255 = 0.2.
    for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = float(row[k * 4]) / 255.0f;
    texture->UnlockRect(0);
    ok = true;
  }
  // Every path that got a texture passes here, so a failed check does not leak it.
  texture->Release();
  return ok;
}

}  // namespace

ToonRamp LoadToonRamp(const char* path, SummaryLog& log) {
  ToonRamp ramp{};
  const char* fault = "";
  if (ReadToonRamp(path, ramp, fault)) return ramp;
  log.Warning("the toon ramp %s cannot be used (%s): a linear ramp of 64 steps stands in", path, fault);
  return LinearToonRamp();
}

}  // namespace mapc
