// D3DX render-to-environment-map helper: draws the six faces of a cube
// texture one after the other. BeginCube keeps the device's render target,
// depth surface and viewport; Face points the device at one face (with the
// helper's own depth buffer and a viewport over the whole face); End puts the
// kept state back and, when the cube has more levels, rebuilds them from the
// top level. A cube that is no render target is drawn through a render-target
// surface of the helper and copied into the face when the face is done.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_tex.h"

struct D3DXRTE_DESC {
  UINT Size;
  UINT MipLevels;
  D3DFORMAT Format;
  BOOL DepthStencil;
  D3DFORMAT DepthStencilFormat;
};

struct ID3DXRenderToEnvMap : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice) = 0;
  virtual HRESULT GetDesc(D3DXRTE_DESC* pDesc) = 0;
  // The cube must have the helper's size; D3DERR_INVALIDCALL while a cube
  // is already begun.
  virtual HRESULT BeginCube(IDirect3DCubeTexture9* pCubeTex) = 0;
  // Makes the face the render target (finishing the previous face).
  virtual HRESULT Face(D3DCUBEMAP_FACES Face, DWORD MipFilter) = 0;
  // Finishes the last face, restores the kept state and filters the lower
  // levels with MipFilter (D3DX_DEFAULT: box; D3DX_FILTER_NONE: none).
  virtual HRESULT End(DWORD MipFilter) = 0;
  // Default-pool objects of the helper go before a reset and come back after.
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};
using LPD3DXRenderToEnvMap = ID3DXRenderToEnvMap*;
using LPD3DXRENDERTOENVMAP = ID3DXRenderToEnvMap*;

// MipLevels 0 or D3DX_DEFAULT: a full chain. DepthStencil makes a depth
// surface of DepthStencilFormat and the helper's size (its failure fails the
// creation). *ppRenderToEnvMap is null after a failure.
HRESULT D3DXCreateRenderToEnvMap(IDirect3DDevice9* pDevice, UINT Size, UINT MipLevels, D3DFORMAT Format,
                                 BOOL DepthStencil, D3DFORMAT DepthStencilFormat,
                                 ID3DXRenderToEnvMap** ppRenderToEnvMap);
