// Textures, copies, fixed-function state, vertex input, draws, shaders and
// queries of the device (both backends).
#include "platform/d3d9/common/d3d9_common.h"

namespace d3d9 {

HRESULT DeviceBase::CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                  IDirect3DTexture9** texture, HANDLE*) {
  if (texture) *texture = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                        IDirect3DVolumeTexture9** t, HANDLE*) {
  if (t) *t = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                      IDirect3DCubeTexture9** t, HANDLE*) {
  if (t) *t = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::SetTexture(DWORD, IDirect3DBaseTexture9*) { return E_NOTIMPL; }
HRESULT DeviceBase::GetTexture(DWORD, IDirect3DBaseTexture9** t) {
  if (t) *t = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::EvictManagedResources() { return D3D_OK; }
HRESULT DeviceBase::UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*,
                                  const POINT*) {
  return E_NOTIMPL;
}
HRESULT DeviceBase::UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) {
  return E_NOTIMPL;
}
HRESULT DeviceBase::GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) {
  return E_NOTIMPL;
}
HRESULT DeviceBase::GetFrontBufferData(UINT, IDirect3DSurface9*) { return E_NOTIMPL; }
HRESULT DeviceBase::StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*,
                                D3DTEXTUREFILTERTYPE) {
  return E_NOTIMPL;
}
HRESULT DeviceBase::ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) { return E_NOTIMPL; }
HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) { return E_NOTIMPL; }
HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) { return E_NOTIMPL; }
HRESULT DeviceBase::MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) {
  return E_NOTIMPL;
}
HRESULT DeviceBase::SetMaterial(const D3DMATERIAL9*) { return E_NOTIMPL; }
HRESULT DeviceBase::GetMaterial(D3DMATERIAL9*) { return E_NOTIMPL; }
HRESULT DeviceBase::SetLight(DWORD, const D3DLIGHT9*) { return E_NOTIMPL; }
HRESULT DeviceBase::GetLight(DWORD, D3DLIGHT9*) { return E_NOTIMPL; }
HRESULT DeviceBase::LightEnable(DWORD, BOOL) { return E_NOTIMPL; }
HRESULT DeviceBase::GetLightEnable(DWORD, BOOL*) { return E_NOTIMPL; }
HRESULT DeviceBase::SetClipPlane(DWORD, const float*) { return E_NOTIMPL; }
HRESULT DeviceBase::GetClipPlane(DWORD, float*) { return E_NOTIMPL; }
HRESULT DeviceBase::SetScissorRect(const RECT*) { return E_NOTIMPL; }
HRESULT DeviceBase::GetScissorRect(RECT*) { return E_NOTIMPL; }
HRESULT DeviceBase::CreateVertexDeclaration(const D3DVERTEXELEMENT9*,
                                            IDirect3DVertexDeclaration9** decl) {
  if (decl) *decl = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::SetVertexDeclaration(IDirect3DVertexDeclaration9*) { return E_NOTIMPL; }
HRESULT DeviceBase::GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) {
  if (decl) *decl = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::GetStreamSource(UINT, IDirect3DVertexBuffer9** data, UINT*, UINT*) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::SetStreamSourceFreq(UINT, UINT) { return E_NOTIMPL; }
HRESULT DeviceBase::GetIndices(IDirect3DIndexBuffer9** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) { return E_NOTIMPL; }
HRESULT DeviceBase::DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) {
  return E_NOTIMPL;
}
HRESULT DeviceBase::DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) {
  return E_NOTIMPL;
}
HRESULT DeviceBase::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*,
                                           D3DFORMAT, const void*, UINT) {
  return E_NOTIMPL;
}
HRESULT DeviceBase::CreateVertexShader(const DWORD*, IDirect3DVertexShader9** shader) {
  if (shader) *shader = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::SetVertexShader(IDirect3DVertexShader9*) { return E_NOTIMPL; }
HRESULT DeviceBase::GetVertexShader(IDirect3DVertexShader9** shader) {
  if (shader) *shader = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::SetVertexShaderConstantF(UINT, const float*, UINT) { return E_NOTIMPL; }
HRESULT DeviceBase::GetVertexShaderConstantF(UINT, float*, UINT) { return E_NOTIMPL; }
HRESULT DeviceBase::SetVertexShaderConstantI(UINT, const int*, UINT) { return E_NOTIMPL; }
HRESULT DeviceBase::SetVertexShaderConstantB(UINT, const BOOL*, UINT) { return E_NOTIMPL; }
HRESULT DeviceBase::CreatePixelShader(const DWORD*, IDirect3DPixelShader9** shader) {
  if (shader) *shader = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::SetPixelShader(IDirect3DPixelShader9*) { return E_NOTIMPL; }
HRESULT DeviceBase::GetPixelShader(IDirect3DPixelShader9** shader) {
  if (shader) *shader = nullptr;
  return E_NOTIMPL;
}
HRESULT DeviceBase::SetPixelShaderConstantF(UINT, const float*, UINT) { return E_NOTIMPL; }
HRESULT DeviceBase::GetPixelShaderConstantF(UINT, float*, UINT) { return E_NOTIMPL; }
HRESULT DeviceBase::SetPixelShaderConstantI(UINT, const int*, UINT) { return E_NOTIMPL; }
HRESULT DeviceBase::SetPixelShaderConstantB(UINT, const BOOL*, UINT) { return E_NOTIMPL; }
HRESULT DeviceBase::CreateQuery(D3DQUERYTYPE, IDirect3DQuery9** query) {
  if (query) *query = nullptr;
  return D3DERR_NOTAVAILABLE;
}

}  // namespace d3d9

UINT D3DFormatBlockBytes(D3DFORMAT f) {
  if (f == D3DFMT_DXT1) return 8;
  if (D3DFormatIsCompressed(f)) return 16;
  return 0;
}

UINT D3DFormatRowPitch(D3DFORMAT f, UINT width) {
  if (UINT block = D3DFormatBlockBytes(f)) return ((width + 3) / 4) * block;
  return (width * D3DFormatBits(f) / 8 + 3) & ~3u;
}

UINT D3DFormatRowCount(D3DFORMAT f, UINT height) {
  return D3DFormatIsCompressed(f) ? (height + 3) / 4 : height;
}

UINT D3DFVFVertexSize(DWORD fvf) {
  UINT size = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW: size = 16; break;
    case D3DFVF_XYZB1: size = 16; break;
    case D3DFVF_XYZB2: size = 20; break;
    case D3DFVF_XYZB3: size = 24; break;
    case D3DFVF_XYZB4: size = 28; break;
    case D3DFVF_XYZB5: size = 32; break;
    default: break;
  }
  if (fvf & D3DFVF_NORMAL) size += 12;
  if (fvf & D3DFVF_PSIZE) size += 4;
  if (fvf & D3DFVF_DIFFUSE) size += 4;
  if (fvf & D3DFVF_SPECULAR) size += 4;
  UINT count = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  for (UINT i = 0; i < count && i < 8; ++i) {
    static const UINT kFloats[4] = {2, 3, 4, 1};  // by D3DFVF_TEXTUREFORMATn
    size += 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
  }
  return size;
}
