// Textures and cube textures from files read through the resource package
// (or the disk, as the package switch says). They are always created on the
// program's device (RenderDevice), whatever device the caller passes; the
// result is only given through the output pointer, which is null when the
// texture could not be made.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_tex.h"

// Clears *outTexture, reads the file and creates the texture with all the
// caller's parameters. A missing file writes "ResD3DXCreateTextureFromFileExA
// Failed" and the name to the start-up log.
void CreateTextureFromPackage(IDirect3DDevice9* device, const char* name, UINT width, UINT height, UINT mipLevels,
                              DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                              D3DCOLOR colorKey, D3DXIMAGE_INFO* outInfo, PALETTEENTRY* outPalette,
                              IDirect3DTexture9** outTexture);
// The same without clearing the output and without a log line for a missing
// file; scaleKind 1, 2 or 3 replaces width and height by the image's own size
// shifted right by that many bits (any other value keeps the caller's size).
void CreateTextureFromPackageScaled(IDirect3DDevice9* device, const char* name, UINT width, UINT height,
                                    UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                    DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* outInfo,
                                    PALETTEENTRY* outPalette, IDirect3DTexture9** outTexture, int scaleKind);
// A cube texture; a missing file writes "ResD3DXCreateCubeTextureFromFileEx
// Failed" and the name to the start-up log.
void CreateCubeTextureFromPackage(IDirect3DDevice9* device, const char* name, UINT size, UINT mipLevels,
                                  DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                  D3DCOLOR colorKey, D3DXIMAGE_INFO* outInfo, PALETTEENTRY* outPalette,
                                  IDirect3DCubeTexture9** outCube);
// Forward unchanged to the two functions above (the texture loaders' entry points).
void CreateTextureFromPackageScaledFwd(IDirect3DDevice9* device, const char* name, UINT width, UINT height,
                                       UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                       DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* outInfo,
                                       PALETTEENTRY* outPalette, IDirect3DTexture9** outTexture, int scaleKind);
void CreateCubeTextureFromPackageFwd(IDirect3DDevice9* device, const char* name, UINT size, UINT mipLevels,
                                     DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                     D3DCOLOR colorKey, D3DXIMAGE_INFO* outInfo, PALETTEENTRY* outPalette,
                                     IDirect3DCubeTexture9** outCube);
