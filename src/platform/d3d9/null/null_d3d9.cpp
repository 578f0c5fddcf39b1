#include "platform/d3d9/null/null_d3d9.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/d3d9/common/d3d9_common.h"

namespace d3d9 {

namespace {

class NullDevice : public DeviceBase {
 public:
  using DeviceBase::DeviceBase;

 protected:
  // Clears reach the colour target's contents in memory, so copies and
  // read-backs of targets see them.
  void DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float,
               DWORD) override {
    SurfaceImpl* rt = m_rt[0];
    if (!(flags & D3DCLEAR_TARGET) || !rt) return;
    LONG vx1 = static_cast<LONG>(m_viewport.X), vy1 = static_cast<LONG>(m_viewport.Y);
    LONG vx2 = std::min<LONG>(vx1 + static_cast<LONG>(m_viewport.Width),
                              static_cast<LONG>(rt->Desc().Width));
    LONG vy2 = std::min<LONG>(vy1 + static_cast<LONG>(m_viewport.Height),
                              static_cast<LONG>(rt->Desc().Height));
    auto fill = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
      RECT r{std::max(x1, vx1), std::max(y1, vy1), std::min(x2, vx2), std::min(y2, vy2)};
      if (r.right > r.left && r.bottom > r.top) DoColorFill(rt, r, color);
    };
    if (count == 0) fill(vx1, vy1, vx2, vy2);
    for (DWORD i = 0; i < count; ++i) fill(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
  }
};

class NullDirect3D : public Direct3D9Base {
 public:
  using Direct3D9Base::Direct3D9Base;

 protected:
  HRESULT NewDevice(HWND focusWindow, DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& params,
                    IDirect3DDevice9** device) override {
    auto* d = new NullDevice(this, focusWindow, behaviorFlags, params, true);
    HRESULT hr = d->Initialise();
    if (FAILED(hr)) {
      d->Release();
      return hr;
    }
    *device = d;
    return D3D_OK;
  }
};

std::mutex g_adapterLock;
AdapterDesc* g_adapter = nullptr;

void AddModes(AdapterDesc& a, D3DFORMAT format) {
  static const UINT sizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},
                                  {1280, 720},  {1280, 1024}, {1600, 900},  {1920, 1080}};
  static const UINT rates[] = {60, 75, 85};
  for (const auto& s : sizes)
    for (UINT r : rates) a.modes.push_back(D3DDISPLAYMODE{s[0], s[1], r, format});
}

}  // namespace

AdapterDesc DefaultNullAdapter() {
  AdapterDesc a;
  D3DCAPS9& c = a.caps;
  c.DeviceType = D3DDEVTYPE_HAL;
  c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES |
            D3DCAPS2_CANAUTOGENMIPMAP;
  c.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD | D3DCAPS3_COPY_TO_VIDMEM |
            D3DCAPS3_COPY_TO_SYSTEMMEM;
  c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY |
              D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TLVERTEXVIDEOMEMORY |
              D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
              D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
              D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT |
              D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
  c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                        D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE |
                        D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND;
  c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                 D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS |
                 D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_SCISSORTEST |
                 D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_DEPTHBIAS;
  c.ZCmpCaps = c.AlphaCmpCaps = D3DPCMPCAPS_ALL;
  c.SrcBlendCaps = c.DestBlendCaps = 0x3FFF;
  c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
  c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                  D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_CUBEMAP |
                  D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP |
                  D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
  c.TextureFilterCaps = c.CubeTextureFilterCaps =
      D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
      D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
      D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
  c.VolumeTextureFilterCaps = c.TextureFilterCaps;
  c.TextureAddressCaps = c.VolumeTextureAddressCaps =
      D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
      D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
  c.MaxTextureWidth = c.MaxTextureHeight = 4096;
  c.MaxVolumeExtent = 512;
  c.MaxTextureRepeat = 8192;
  c.MaxTextureAspectRatio = 4096;
  c.MaxAnisotropy = 16;
  c.MaxVertexW = 1e10f;
  c.GuardBandLeft = c.GuardBandTop = -1e8f;
  c.GuardBandRight = c.GuardBandBottom = 1e8f;
  c.StencilCaps = D3DSTENCILCAPS_ALL | D3DSTENCILCAPS_TWOSIDED;
  c.FVFCaps = 8 | D3DFVFCAPS_PSIZE;
  c.TextureOpCaps = D3DTEXOPCAPS_ALL;
  c.MaxTextureBlendStages = 8;
  c.MaxSimultaneousTextures = 8;
  c.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                           D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                           D3DVTXPCAPS_LOCALVIEWER;
  c.MaxActiveLights = 8;
  c.MaxUserClipPlanes = 6;
  c.MaxVertexBlendMatrices = 4;
  c.MaxVertexBlendMatrixIndex = 0;
  c.MaxPointSize = 256.0f;
  c.MaxPrimitiveCount = 0xFFFFF;
  c.MaxVertexIndex = 0xFFFFFF;
  c.MaxStreams = 16;
  c.MaxStreamStride = 255;
  c.VertexShaderVersion = D3DVS_VERSION(3, 0);
  c.MaxVertexShaderConst = 256;
  c.PixelShaderVersion = D3DPS_VERSION(3, 0);
  c.PixelShader1xMaxValue = 65504.0f;
  c.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET | D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES |
               D3DDEVCAPS2_VERTEXELEMENTSCANSHARESTREAMOFFSET;
  c.NumberOfAdaptersInGroup = 1;
  c.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
  c.NumSimultaneousRTs = 4;
  c.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                            D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  c.VS20Caps = D3DVSHADERCAPS2_0{1, 24, 32, 4};
  c.PS20Caps = D3DPSHADERCAPS2_0{0x1F, 24, 32, 4, 512};
  c.MaxVShaderInstructionsExecuted = 65535;
  c.MaxPShaderInstructionsExecuted = 65535;
  c.MaxVertexShader30InstructionSlots = 512;
  c.MaxPixelShader30InstructionSlots = 512;

  std::snprintf(a.identifier.Driver, sizeof a.identifier.Driver, "%s", "null");
  std::snprintf(a.identifier.Description, sizeof a.identifier.Description, "%s",
                "Null Direct3D 9 adapter");
  std::snprintf(a.identifier.DeviceName, sizeof a.identifier.DeviceName, "%s", "\\\\.\\NULL1");
  a.identifier.VendorId = 0xFFFF;
  a.identifier.DeviceId = 1;
  a.desktop = D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8};
  AddModes(a, D3DFMT_X8R8G8B8);
  AddModes(a, D3DFMT_R5G6B5);
  a.fullscreenTypes = {{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8},
                       {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
                       {D3DFMT_R5G6B5, D3DFMT_R5G6B5},
                       {D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5}};
  a.windowedBackBuffers = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  const DWORD tex = RTypeBit(D3DRTYPE_TEXTURE) | RTypeBit(D3DRTYPE_CUBETEXTURE) |
                    RTypeBit(D3DRTYPE_VOLUMETEXTURE) | RTypeBit(D3DRTYPE_SURFACE);
  const DWORD rt = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
  a.formats = {
      {D3DFMT_A8R8G8B8, tex, rt},
      {D3DFMT_X8R8G8B8, tex, rt},
      {D3DFMT_R5G6B5, tex, rt},
      {D3DFMT_X1R5G5B5, tex, rt},
      {D3DFMT_A1R5G5B5, tex, rt},
      {D3DFMT_A4R4G4B4, tex, D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP},
      {D3DFMT_A8, tex, D3DUSAGE_DYNAMIC},
      {D3DFMT_L8, tex, D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP},
      {D3DFMT_V8U8, tex, D3DUSAGE_DYNAMIC},
      {D3DFMT_A16B16G16R16, tex, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC},
      {D3DFMT_A16B16G16R16F, tex, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC},
      {D3DFMT_G16R16F, tex, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC},
      {D3DFMT_R32F, tex, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC},
      {D3DFMT_DXT1, tex, D3DUSAGE_DYNAMIC},
      {D3DFMT_DXT3, tex, D3DUSAGE_DYNAMIC},
      {D3DFMT_DXT5, tex, D3DUSAGE_DYNAMIC},
      {D3DFMT_D24S8, RTypeBit(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL},
      {D3DFMT_D24X8, RTypeBit(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL},
      {D3DFMT_D16, RTypeBit(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL},
      {D3DFMT_D32, RTypeBit(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL},
  };
  const DWORD samples = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8);
  for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                      D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D32})
    a.multiSample.push_back(MultiSampleSupport{f, samples, 4});
  return a;
}

void SetNullAdapter(const AdapterDesc& adapter) {
  std::lock_guard<std::mutex> lock(g_adapterLock);
  delete g_adapter;
  g_adapter = new AdapterDesc(adapter);
}

IDirect3D9* CreateNullDirect3D() {
  std::lock_guard<std::mutex> lock(g_adapterLock);
  if (!g_adapter) g_adapter = new AdapterDesc(DefaultNullAdapter());
  if (g_adapter->createFails) return nullptr;
  return new NullDirect3D(*g_adapter);
}

}  // namespace d3d9
