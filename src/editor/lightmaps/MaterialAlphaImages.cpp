/*
 * Loads the dds picture that goes with a texture path into plain memory and judges from its alpha
 * values how the material blends. LoadMaterialAlphaImage returns null unless it has texels to hand
 * over, so an image from it is never empty when ClassifyOpacityMap scans it.
 */
#include <cstring>
#include <string>

#include "base/files/FileSystem.h"
#include "editor/import/AseScene.h"
#include "platform/d3dx/d3dx_tex.h"
#include "device/RenderDevice.h"

namespace mapc {

std::shared_ptr<const MaterialAlphaImage> LoadMaterialAlphaImage(const char* texturePath) {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device || !texturePath) return nullptr;
  std::string name(texturePath, strnlen(texturePath, 256));
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return nullptr;
  // The name is cut at its first dot: "wall.old.tga" becomes "wall.dds".
  name = name.substr(0, dot + 1) + "dds";
  NormalizePath(name);
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(D3DXCreateTextureFromFileExA(device, name.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                          D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                          nullptr, &texture)) ||
      !texture)
    return nullptr;
  // The texels are copied once: the bake's threads read them without the
  // device.
  auto image = std::make_shared<MaterialAlphaImage>();
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT lr{};
  if (SUCCEEDED(texture->GetLevelDesc(0, &desc)) && desc.Format == D3DFMT_A8R8G8B8 &&
      SUCCEEDED(texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) {
    image->width = desc.Width;
    image->height = desc.Height;
    image->texels.resize(size_t(desc.Width) * desc.Height);
    // Rows are copied one by one because the pitch may be larger than width x 4 bytes.
    for (uint32_t y = 0; y < desc.Height; ++y)
      std::memcpy(&image->texels[size_t(y) * desc.Width], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                  size_t(desc.Width) * 4);
    texture->UnlockRect(0);
  }
  texture->Release();
  // A failed description or lock ends here too, with the texture already released.
  if (image->texels.empty()) return nullptr;
  return image;
}

uint8_t ClassifyOpacityMap(const MaterialAlphaImage& image) {
  bool transparent = false, opaque = false;
  for (uint32_t texel : image.texels) {
    // Alpha is the top byte of an A8R8G8B8 texel; below 8 counts as transparent, above 248 as
    // opaque.
    const uint32_t alpha = texel >> 24;
    if (alpha < 8)
      transparent = true;
    else if (alpha > 248)
      opaque = true;
    else
      break;
  }
  return transparent && opaque ? BlendKind::AlphaTest : BlendKind::Alpha;
}

}  // namespace mapc
