// D3DX meshes: indexed triangle lists with positions and normals
// (D3DFVF_XYZ | D3DFVF_NORMAL, 16-bit indices, one subset), and the shape
// creators the engine uses.
#pragma once

#include "platform/d3dx/d3dx_effect.h"

struct ID3DXMesh : IUnknown {
  // Draws the faces of the subset (only subset 0 exists) with the mesh's
  // buffers and FVF.
  virtual HRESULT DrawSubset(DWORD AttribId) = 0;
  virtual DWORD GetNumFaces() = 0;
  virtual DWORD GetNumVertices() = 0;
  virtual DWORD GetFVF() = 0;
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vb) = 0;
  virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** ib) = 0;
};
using LPD3DXMESH = ID3DXMesh*;

// A box centred on the origin. ppAdjacency is not supported (pass null).
HRESULT D3DXCreateBox(IDirect3DDevice9* device, float Width, float Height, float Depth,
                      LPD3DXMESH* ppMesh, ID3DXBuffer** ppAdjacency);
// A cylinder along z from -Length/2 to Length/2, with end caps.
HRESULT D3DXCreateCylinder(IDirect3DDevice9* device, float Radius1, float Radius2, float Length,
                           UINT Slices, UINT Stacks, LPD3DXMESH* ppMesh, ID3DXBuffer** ppAdjacency);
HRESULT D3DXCreateSphere(IDirect3DDevice9* device, float Radius, UINT Slices, UINT Stacks,
                         LPD3DXMESH* ppMesh, ID3DXBuffer** ppAdjacency);
