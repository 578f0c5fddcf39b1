/*
 * Each loader opens the named file through the resource manager, lets D3DX decode its in-memory
 * buffer into a new texture, logs a failed decode and closes the file again.
 * CreateTextureFromPackage and its cube counterpart follow the same steps, while
 * CreateTextureFromPackageScaled can first derive the size from the picture itself. No status is
 * returned, so a caller learns the outcome from its output pointer. The two Fwd functions add no
 * behaviour of their own.
 */
#include "device/FileSystemTextures.h"

#include "base/files/ResourceManager.h"
#include "base/log/StartupLog.h"
#include "base/log/LogMgr.h"
#include "device/RenderDevice.h"

namespace {

// A file that exists but does not load as a texture gets a log row naming it.
void LogUndecodedTexture(HRESULT hr, const char* name) {
  // The error code stops here: a failed decode is logged but not passed on to the loader or its
  // caller.
  if (FAILED(hr))
    ENGINE_LOG(3, "texture file %s does not load (error 0x%08x): damaged or not a picture", name,
               static_cast<unsigned>(hr));
}

}  // namespace

void CreateTextureFromPackage(IDirect3DDevice9* device, const char* name, UINT width, UINT height, UINT mipLevels,
                              DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                              D3DCOLOR colorKey, D3DXIMAGE_INFO* outInfo, PALETTEENTRY* outPalette,
                              IDirect3DTexture9** outTexture) {
  // Without an output pointer nobody could receive or release the texture, so the file is not even
  // opened.
  if (!outTexture) return;
  *outTexture = nullptr;
  // A null name takes the same path as a file that cannot be opened, with the output already null.
  ResourceFile* file = name ? GetResourceManager()->Open(name, false) : nullptr;
  if (!file) {
    WriteStartupLog("ResD3DXCreateTextureFromFileExA Failed");
    WriteStartupLog(name ? name : "");
    return;
  }
  // D3DX reads straight from the file's buffer, so the file has to stay open until this call
  // returns.
  LogUndecodedTexture(
      D3DXCreateTextureFromFileInMemoryEx(RenderDevice.device, file->GetBuffer(), file->GetSize(), width, height,
                                          mipLevels, usage, format, pool, filter, mipFilter, colorKey, outInfo,
                                          outPalette, outTexture),
      name);
  // Reached after a good and a failed decode alike, so each opened file is closed once.
  ResourceManager::Close(file);
}

void CreateTextureFromPackageScaled(IDirect3DDevice9* device, const char* name, UINT width, UINT height,
                                    UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                    DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* outInfo,
                                    PALETTEENTRY* outPalette, IDirect3DTexture9** outTexture, int scaleKind) {
  // On this return and the next, *outTexture keeps its old value; a caller that tests it
  // afterwards must set it to null beforehand.
  if (!outTexture || !name) return;
  ResourceFile* file = GetResourceManager()->Open(name, false);
  if (!file) return;
  // The size comes from the picture's header, before the real decode. For example, a 1024 x 512
  // picture with scaleKind 2 is created at 256 x 128. If the header cannot be read, the caller's
  // width and height stand and the decode below reports the error.
  if (scaleKind >= 1 && scaleKind <= 3) {
    D3DXIMAGE_INFO info{};
    if (SUCCEEDED(D3DXGetImageInfoFromFileInMemory(file->GetBuffer(), file->GetSize(), &info))) {
      width = info.Width >> scaleKind;
      height = info.Height >> scaleKind;
    }
  }
  LogUndecodedTexture(
      D3DXCreateTextureFromFileInMemoryEx(RenderDevice.device, file->GetBuffer(), file->GetSize(), width, height,
                                          mipLevels, usage, format, pool, filter, mipFilter, colorKey, outInfo,
                                          outPalette, outTexture),
      name);
  ResourceManager::Close(file);
}

void CreateCubeTextureFromPackage(IDirect3DDevice9* device, const char* name, UINT size, UINT mipLevels,
                                  DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                  D3DCOLOR colorKey, D3DXIMAGE_INFO* outInfo, PALETTEENTRY* outPalette,
                                  IDirect3DCubeTexture9** outCube) {
  if (!outCube) return;
  *outCube = nullptr;
  // As in CreateTextureFromPackage, a null name counts as a missing file and logs an empty line in
  // place of the name.
  ResourceFile* file = name ? GetResourceManager()->Open(name, false) : nullptr;
  if (!file) {
    WriteStartupLog("ResD3DXCreateCubeTextureFromFileEx Failed");
    WriteStartupLog(name ? name : "");
    return;
  }
  // A cube face is square, so one edge length replaces the width and height of the flat loaders.
  LogUndecodedTexture(
      D3DXCreateCubeTextureFromFileInMemoryEx(RenderDevice.device, file->GetBuffer(), file->GetSize(), size,
                                              mipLevels, usage, format, pool, filter, mipFilter, colorKey, outInfo,
                                              outPalette, outCube),
      name);
  ResourceManager::Close(file);
}

void CreateTextureFromPackageScaledFwd(IDirect3DDevice9* device, const char* name, UINT width, UINT height,
                                       UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                       DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* outInfo,
                                       PALETTEENTRY* outPalette, IDirect3DTexture9** outTexture, int scaleKind) {
  // The output rules of the scaled loader apply here too: a missing file leaves *outTexture as it
  // was.
  CreateTextureFromPackageScaled(device, name, width, height, mipLevels, usage, format, pool, filter, mipFilter,
                                 colorKey, outInfo, outPalette, outTexture, scaleKind);
}

void CreateCubeTextureFromPackageFwd(IDirect3DDevice9* device, const char* name, UINT size, UINT mipLevels,
                                     DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                     D3DCOLOR colorKey, D3DXIMAGE_INFO* outInfo, PALETTEENTRY* outPalette,
                                     IDirect3DCubeTexture9** outCube) {
  CreateCubeTextureFromPackage(device, name, size, mipLevels, usage, format, pool, filter, mipFilter, colorKey,
                               outInfo, outPalette, outCube);
}
