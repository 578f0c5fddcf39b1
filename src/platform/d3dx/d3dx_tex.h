// D3DX texture files: reading DDS (DXT1-5, uncompressed RGB, luminance,
// alpha, bump and float formats; mip chains, cube maps, volume textures) and
// BMP, TGA, PNG and JPG pictures; creating 2D, cube and volume textures from
// them with scaling, mip generation, format conversion and a colour key;
// filtering mip chains, copying between surfaces and memory, computing normal
// maps from height maps, and saving textures (DDS) and surfaces (BMP, DDS).
//
// Failures come back as the platform reported them: D3DERR_INVALIDCALL for
// bad arguments, D3DXERR_INVALIDDATA for data that is no picture this layer
// reads (unknown, truncated or corrupt files, absurd sizes), E_OUTOFMEMORY,
// or the device's own result when it cannot make the texture. Outputs are
// null after a failure. Safe from any thread that may use the device.
#pragma once

#include "platform/d3dx/d3dx_errors.h"
#include "base/winapi/d3d9_types.h"

struct IDirect3DDevice9;
struct IDirect3DBaseTexture9;
struct IDirect3DTexture9;
struct IDirect3DCubeTexture9;
struct IDirect3DVolumeTexture9;
struct IDirect3DSurface9;


// Size, level and format arguments.
constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;           // from the file; sizes rounded up to powers of two
constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;   // size from the file as it is
constexpr UINT D3DX_FROM_FILE = 0xFFFFFFFDu;         // size or level count exactly as in the file
constexpr D3DFORMAT D3DFMT_FROM_FILE = static_cast<D3DFORMAT>(0xFFFFFFFDu);

// Filters (D3DXFilterTexture, the creators' filter and mip filter, surface
// loads). D3DX_DEFAULT means triangle with dithering for images and box for
// mip levels.
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;
constexpr DWORD D3DX_FILTER_MIRROR_U = 1u << 16;
constexpr DWORD D3DX_FILTER_MIRROR_V = 2u << 16;
constexpr DWORD D3DX_FILTER_MIRROR_W = 4u << 16;
constexpr DWORD D3DX_FILTER_MIRROR = 7u << 16;
constexpr DWORD D3DX_FILTER_DITHER = 1u << 19;
constexpr DWORD D3DX_FILTER_DITHER_DIFFUSION = 2u << 19;
constexpr DWORD D3DX_FILTER_SRGB_IN = 1u << 21;
constexpr DWORD D3DX_FILTER_SRGB_OUT = 2u << 21;
constexpr DWORD D3DX_FILTER_SRGB = 3u << 21;
// D3DXCreateTexture... mip filter: the low 5 bits of the number of levels to
// skip in a file's mip chain.
constexpr DWORD D3DX_SKIP_DDS_MIP_LEVELS_MASK = 0x1F;
constexpr DWORD D3DX_SKIP_DDS_MIP_LEVELS_SHIFT = 26;
constexpr DWORD D3DX_SKIP_DDS_MIP_LEVELS(DWORD levels, DWORD filter) {
  return ((levels & D3DX_SKIP_DDS_MIP_LEVELS_MASK) << D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) |
         (filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : filter);
}

// Normal-map flags and channels (D3DXComputeNormalMap).
constexpr DWORD D3DX_NORMALMAP_MIRROR_U = 1u << 16;
constexpr DWORD D3DX_NORMALMAP_MIRROR_V = 2u << 16;
constexpr DWORD D3DX_NORMALMAP_MIRROR = 3u << 16;
constexpr DWORD D3DX_NORMALMAP_INVERTSIGN = 8u << 16;
constexpr DWORD D3DX_NORMALMAP_COMPUTE_OCCLUSION = 16u << 16;
constexpr DWORD D3DX_CHANNEL_RED = 1u << 0;
constexpr DWORD D3DX_CHANNEL_BLUE = 1u << 1;
constexpr DWORD D3DX_CHANNEL_GREEN = 1u << 2;
constexpr DWORD D3DX_CHANNEL_ALPHA = 1u << 3;
constexpr DWORD D3DX_CHANNEL_LUMINANCE = 1u << 4;

enum D3DXIMAGE_FILEFORMAT : DWORD {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_PPM = 5,
  D3DXIFF_DIB = 6,
  D3DXIFF_HDR = 7,
  D3DXIFF_PFM = 8,
};

// What a file holds: the size of its first level, its level count, the
// format of its pixels, and whether it is a 2D, cube or volume texture.
struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

HRESULT D3DXGetImageInfoFromFileInMemory(const void* pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO* pSrcInfo);
HRESULT D3DXGetImageInfoFromFileA(const char* pSrcFile, D3DXIMAGE_INFO* pSrcInfo);

// 2D textures. Width and height 0 or D3DX_DEFAULT take the file's size rounded
// up to powers of two, D3DX_DEFAULT_NONPOW2 and D3DX_FROM_FILE the file's
// size; MipLevels 0 or D3DX_DEFAULT make a full chain, D3DX_FROM_FILE the
// file's levels; Format D3DFMT_UNKNOWN or D3DFMT_FROM_FILE the file's format.
// A cube or volume file gives its first face or slice. ColorKey 0 disables
// the key; otherwise texels of exactly that ARGB colour become transparent
// black. pSrcInfo (optional) receives the file's description.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                            IDirect3DTexture9** ppTexture);
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                          IDirect3DTexture9** ppTexture);
// The same from a file on disk (resolved against the game folder ignoring case).
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* pDevice, const char* pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                     DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                     PALETTEENTRY* pPalette, IDirect3DTexture9** ppTexture);
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* pDevice, const char* pSrcFile, IDirect3DTexture9** ppTexture);

// Cube textures. A cube file fills the six faces; a 2D picture fills every face.
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                                UINT Size, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                                D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                                D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                                IDirect3DCubeTexture9** ppCubeTexture);
HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                              IDirect3DCubeTexture9** ppCubeTexture);
HRESULT D3DXCreateCubeTextureFromFileExA(IDirect3DDevice9* pDevice, const char* pSrcFile, UINT Size,
                                         UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                         DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                         PALETTEENTRY* pPalette, IDirect3DCubeTexture9** ppCubeTexture);

// Volume textures. A volume file gives its slices; a 2D picture one slice.
HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, const void* pSrcData,
                                                  UINT SrcDataSize, UINT Width, UINT Height, UINT Depth,
                                                  UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                  DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                                  D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                                  IDirect3DVolumeTexture9** ppVolumeTexture);
HRESULT D3DXCreateVolumeTextureFromFileInMemory(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                                IDirect3DVolumeTexture9** ppVolumeTexture);
HRESULT D3DXCreateVolumeTextureFromFileA(IDirect3DDevice9* pDevice, const char* pSrcFile,
                                         IDirect3DVolumeTexture9** ppVolumeTexture);

// Rebuilds the levels after SrcLevel from SrcLevel (every face of a cube).
// Filter D3DX_DEFAULT is the box filter.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* pBaseTexture, const PALETTEENTRY* pPalette, UINT SrcLevel,
                          DWORD Filter);

// Copies pixels into a surface (or a rectangle of it), converting the format
// and scaling with the filter (D3DX_DEFAULT: triangle).
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                  const RECT* pDestRect, const void* pSrcMemory, D3DFORMAT SrcFormat,
                                  UINT SrcPitch, const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect,
                                  DWORD Filter, D3DCOLOR ColorKey);
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                   const RECT* pDestRect, IDirect3DSurface9* pSrcSurface,
                                   const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect, DWORD Filter,
                                   D3DCOLOR ColorKey);
// Decodes a picture file into a surface (or a rectangle of it).
HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                        const RECT* pDestRect, const void* pSrcData, UINT SrcDataSize,
                                        const RECT* pSrcRect, DWORD Filter, D3DCOLOR ColorKey,
                                        D3DXIMAGE_INFO* pSrcInfo);

// Writes a normal map of the height in the chosen channel of pSrcTexture into
// every level of pTexture (same size). Normals are (-dh/dx, -dh/dy, 1) with
// the height scaled by Amplitude, packed as colour 0.5 + 0.5 n (x in red,
// y in green, z in blue), alpha opaque; neighbours wrap unless mirrored.
HRESULT D3DXComputeNormalMap(IDirect3DTexture9* pTexture, IDirect3DTexture9* pSrcTexture,
                             const PALETTEENTRY* pSrcPalette, DWORD Flags, DWORD Channel, float Amplitude);

// Saves a texture (every level, every face) as DDS. Only D3DXIFF_DDS.
HRESULT D3DXSaveTextureToFileA(const char* pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                               IDirect3DBaseTexture9* pSrcTexture, const PALETTEENTRY* pSrcPalette);
// Saves a surface (or a rectangle of it) as a 24-bit BMP (D3DXIFF_BMP) or a
// one-level DDS (D3DXIFF_DDS) in the surface's format.
HRESULT D3DXSaveSurfaceToFileA(const char* pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                               IDirect3DSurface9* pSrcSurface, const PALETTEENTRY* pSrcPalette,
                               const RECT* pSrcRect);
