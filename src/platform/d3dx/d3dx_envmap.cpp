/*
 * Renders the six faces of a cube texture one at a time, then restores the device's previous
 * target, depth surface and viewport. The order is BeginCube, Face for each side, End. A cube that
 * is itself a render target is drawn into directly; any other is drawn through a scratch target,
 * and each face is copied over when the next one starts or the cube ends.
 */
#include "platform/d3dx/d3dx_envmap.h"

#include <new>

namespace {

// Halves the size, rounding down, until it reaches 1: 256 gives 9 levels, and 5 gives 3 (5, 2, 1).
UINT FullChain(UINT size) {
  UINT levels = 1;
  while (size > 1) {
    size >>= 1;
    ++levels;
  }
  return levels;
}

class RenderToEnvMap : public ID3DXRenderToEnvMap {
 public:
  RenderToEnvMap(IDirect3DDevice9* device, const D3DXRTE_DESC& desc) : m_device(device), m_desc(desc) {
    m_device->AddRef();
  }

  HRESULT CreateDepth() {
    // Does nothing when no depth is wanted or the surface exists, so creation, reset and BeginCube
    // can all call it.
    if (!m_desc.DepthStencil || m_depth) return D3D_OK;
    return m_device->CreateDepthStencilSurface(m_desc.Size, m_desc.Size, m_desc.DepthStencilFormat,
                                               D3DMULTISAMPLE_NONE, 0, TRUE, &m_depth, nullptr);
  }

  ULONG AddRef() override { return ++m_ref; }
  ULONG Release() override {
    ULONG r = --m_ref;
    if (r == 0) delete this;
    return r;
  }
  HRESULT GetDevice(IDirect3DDevice9** d) override {
    if (!d) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *d = m_device;
    return D3D_OK;
  }
  HRESULT GetDesc(D3DXRTE_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
  }

  HRESULT BeginCube(IDirect3DCubeTexture9* cube) override {
    if (!cube || m_cube) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC top{};
    HRESULT hr = cube->GetLevelDesc(0, &top);
    if (FAILED(hr)) return hr;
    if (top.Width != m_desc.Size || top.Height != m_desc.Size) return D3DERR_INVALIDCALL;
    hr = CreateDepth();
    if (FAILED(hr)) return hr;
    m_direct = (top.Usage & D3DUSAGE_RENDERTARGET) != 0;
    // The scratch target is kept for later cubes until the device is lost or the helper is
    // destroyed.
    if (!m_direct && !m_scratch) {
      hr = m_device->CreateRenderTarget(m_desc.Size, m_desc.Size, top.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                        &m_scratch, nullptr);
      if (FAILED(hr)) return hr;
    }
    // The device state is saved after the steps that can fail, so a failed BeginCube has nothing
    // to restore. The two surfaces come back with references that End releases.
    m_device->GetRenderTarget(0, &m_keptTarget);
    m_device->GetDepthStencilSurface(&m_keptDepth);
    m_device->GetViewport(&m_keptViewport);
    cube->AddRef();
    m_cube = cube;
    m_face = -1;
    return D3D_OK;
  }

  HRESULT Face(D3DCUBEMAP_FACES face, DWORD) override {
    if (!m_cube || DWORD(face) > 5) return D3DERR_INVALIDCALL;
    // The previous face must be copied out before the shared scratch target is drawn over.
    HRESULT hr = FinishFace();
    if (FAILED(hr)) return hr;
    IDirect3DSurface9* target = nullptr;
    if (m_direct) {
      hr = m_cube->GetCubeMapSurface(face, 0, &target);
      if (FAILED(hr)) return hr;
    } else {
      target = m_scratch;
      // Balances the Release below, which serves both branches.
      target->AddRef();
    }
    hr = m_device->SetRenderTarget(0, target);
    target->Release();
    if (FAILED(hr)) return hr;
    if (m_depth) m_device->SetDepthStencilSurface(m_depth);
    D3DVIEWPORT9 vp{0, 0, m_desc.Size, m_desc.Size, 0.0f, 1.0f};
    m_device->SetViewport(&vp);
    m_face = int(face);
    return D3D_OK;
  }

  HRESULT End(DWORD mipFilter) override {
    if (!m_cube) return D3DERR_INVALIDCALL;
    HRESULT hr = FinishFace();
    if (m_keptTarget) m_device->SetRenderTarget(0, m_keptTarget);
    // A null surface is passed on deliberately: it restores a device that had no depth surface.
    m_device->SetDepthStencilSurface(m_keptDepth);
    m_device->SetViewport(&m_keptViewport);
    SafeRelease(m_keptTarget);
    SafeRelease(m_keptDepth);
    // Lower levels are built from level 0, so this has to follow the copy of the last face, and is
    // skipped if that copy failed.
    if (SUCCEEDED(hr) && m_cube->GetLevelCount() > 1 && mipFilter != D3DX_FILTER_NONE) {
      if (LevelUsage() & D3DUSAGE_AUTOGENMIPMAP)
        m_cube->GenerateMipSubLevels();
      else
        hr = D3DXFilterTexture(m_cube, nullptr, 0, mipFilter);
    }
    SafeRelease(m_cube);
    m_face = -1;
    return hr;
  }

  HRESULT OnLostDevice() override {
    // Ends an open cube first, which also drops the saved surfaces; Direct3D 9 cannot reset while
    // default-pool surfaces are still held.
    if (m_cube) End(D3DX_FILTER_NONE);
    SafeRelease(m_depth);
    SafeRelease(m_scratch);
    return D3D_OK;
  }
  HRESULT OnResetDevice() override { return CreateDepth(); }

 private:
  ~RenderToEnvMap() override {
    if (m_cube) End(D3DX_FILTER_NONE);
    SafeRelease(m_depth);
    SafeRelease(m_scratch);
    m_device->Release();
  }

  DWORD LevelUsage() {
    D3DSURFACE_DESC d{};
    return SUCCEEDED(m_cube->GetLevelDesc(0, &d)) ? d.Usage : 0;
  }

  // Copies the face just drawn through the scratch target into the cube.
  HRESULT FinishFace() {
    // Nothing to copy before the first face, or when drawing went straight into the cube.
    if (m_face < 0 || m_direct) return D3D_OK;
    IDirect3DSurface9* face = nullptr;
    HRESULT hr = m_cube->GetCubeMapSurface(D3DCUBEMAP_FACES(m_face), 0, &face);
    if (SUCCEEDED(hr)) hr = D3DXLoadSurfaceFromSurface(face, nullptr, nullptr, m_scratch, nullptr, nullptr,
                                                       D3DX_FILTER_NONE, 0);
    SafeRelease(face);
    // Cleared even on failure, so End does not copy the same face again.
    m_face = -1;
    return hr;
  }

  // Starts at 1 for the creator, so the Release on a failed creation destroys the helper.
  ULONG m_ref = 1;
  IDirect3DDevice9* m_device;
  D3DXRTE_DESC m_desc;
  IDirect3DSurface9* m_depth = nullptr;
  IDirect3DSurface9* m_scratch = nullptr;
  IDirect3DCubeTexture9* m_cube = nullptr;
  bool m_direct = true;
  int m_face = -1;
  IDirect3DSurface9* m_keptTarget = nullptr;
  IDirect3DSurface9* m_keptDepth = nullptr;
  D3DVIEWPORT9 m_keptViewport{};
};

}  // namespace

HRESULT D3DXCreateRenderToEnvMap(IDirect3DDevice9* pDevice, UINT Size, UINT MipLevels, D3DFORMAT Format,
                                 BOOL DepthStencil, D3DFORMAT DepthStencilFormat,
                                 ID3DXRenderToEnvMap** ppRenderToEnvMap) {
  if (!ppRenderToEnvMap) return D3DERR_INVALIDCALL;
  *ppRenderToEnvMap = nullptr;
  if (!pDevice || Size == 0) return D3DERR_INVALIDCALL;
  D3DXRTE_DESC desc{Size, (MipLevels == 0 || MipLevels == D3DX_DEFAULT) ? FullChain(Size) : MipLevels, Format,
                    DepthStencil, DepthStencilFormat};
  auto* helper = new (std::nothrow) RenderToEnvMap(pDevice, desc);
  if (!helper) return E_OUTOFMEMORY;
  HRESULT hr = helper->CreateDepth();
  if (FAILED(hr)) {
    helper->Release();
    return hr;
  }
  *ppRenderToEnvMap = helper;
  return D3D_OK;
}
