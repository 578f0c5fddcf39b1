/*
 * Simulates a Direct3D 9 adapter from plain data, with devices whose clears write to memory.
 * CreateNullDirect3D passes the shared description to a NullDirect3D, which builds a NullDevice
 * for each device request. The description is whatever SetNullAdapter stored last, or
 * DefaultNullAdapter's if nothing was stored before the first create. Both entry points hold one
 * mutex while they touch it.
 */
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
    // Depth-only and stencil-only clears end here, as does a clear with no target bound at index
    // 0; none of them changes memory.
    if (!(flags & D3DCLEAR_TARGET) || !rt) return;
    LONG vx1 = static_cast<LONG>(m_viewport.X), vy1 = static_cast<LONG>(m_viewport.Y);
    // The viewport may reach past the target, so its far edges are cut to the target's size: X 600
    // and Width 200 on a 640-wide target give 640, not 800.
    LONG vx2 = std::min<LONG>(vx1 + static_cast<LONG>(m_viewport.Width),
                              static_cast<LONG>(rt->Desc().Width));
    LONG vy2 = std::min<LONG>(vy1 + static_cast<LONG>(m_viewport.Height),
                              static_cast<LONG>(rt->Desc().Height));
    // Intersects a rectangle with the cut viewport. One lying wholly outside comes out with right
    // <= left or bottom <= top and is dropped, so DoColorFill gets only non-empty areas inside the
    // target's far edges.
    auto fill = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
      RECT r{std::max(x1, vx1), std::max(y1, vy1), std::min(x2, vx2), std::min(y2, vy2)};
      if (r.right > r.left && r.bottom > r.top) DoColorFill(rt, r, color);
    };
    // A count of zero means the whole viewport, and rects is then not read, so it may be null.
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
    return FinishNewDevice(new NullDevice(this, focusWindow, behaviorFlags, params, true), device);
  }
};

// Guards both the pointer below and the description it points to.
std::mutex g_adapterLock;
// Owned here; null until the first SetNullAdapter or CreateNullDirect3D.
AdapterDesc* g_adapter = nullptr;

// Appends 24 modes for one format, 8 sizes at 3 rates each, grouped by size with rates rising.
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
  FillShaderModel3Caps(a.caps);

  std::snprintf(a.identifier.Driver, sizeof a.identifier.Driver, "%s", "null");
  std::snprintf(a.identifier.Description, sizeof a.identifier.Description, "%s",
                "Null Direct3D 9 adapter");
  std::snprintf(a.identifier.DeviceName, sizeof a.identifier.DeviceName, "%s", "\\\\.\\NULL1");
  a.identifier.VendorId = 0xFFFF;
  a.identifier.DeviceId = 1;
  // This mode is also in the list that the first AddModes call appends.
  a.desktop = D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8};
  AddModes(a, D3DFMT_X8R8G8B8);
  AddModes(a, D3DFMT_R5G6B5);
  a.fullscreenTypes = CommonFullscreenTypes();
  a.windowedBackBuffers = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  const DWORD tex = RTypeBit(D3DRTYPE_TEXTURE) | RTypeBit(D3DRTYPE_CUBETEXTURE) |
                    RTypeBit(D3DRTYPE_VOLUMETEXTURE) | RTypeBit(D3DRTYPE_SURFACE);
  const DWORD rt = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
  // Each row gives a format, the resource types it can be used for and the usages it allows. Depth
  // formats list surfaces only, so depth textures are not offered.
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
  // Bit n stands for n samples, so 1, 2, 4 and 8 combine to 0x116.
  const DWORD samples = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8);
  // The 16-bit-per-channel and float targets, and A1R5G5B5, get no entry here although they can be
  // render targets.
  for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                      D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D32})
    a.multiSample.push_back(MultiSampleSupport{f, samples, 4});
  return a;
}

void SetNullAdapter(const AdapterDesc& adapter) {
  std::lock_guard<std::mutex> lock(g_adapterLock);
  delete g_adapter;
  // Stores a copy, so later changes to the caller's object have no effect here.
  g_adapter = new AdapterDesc(adapter);
}

IDirect3D9* CreateNullDirect3D() {
  std::lock_guard<std::mutex> lock(g_adapterLock);
  if (!g_adapter) g_adapter = new AdapterDesc(DefaultNullAdapter());
  // The description stays stored after a failure, so creation keeps failing until SetNullAdapter
  // replaces it.
  if (g_adapter->createFails) return nullptr;
  return new NullDirect3D(*g_adapter);
}

}  // namespace d3d9
