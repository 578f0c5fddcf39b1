// A block of bytes handed out by the D3DX calls (assembled shaders, error
// messages), reference counted like the device's objects.
#pragma once

#include "platform/d3d9/d3d9.h"

struct ID3DXBuffer : IUnknown {
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};
using LPD3DXBUFFER = ID3DXBuffer*;

// A buffer of NumBytes zero bytes.
HRESULT D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer);

// Preprocessor definitions handed to the shader and effect compilers: an
// array ended by an entry with a null Name.
struct D3DXMACRO {
  LPCSTR Name;
  LPCSTR Definition;
};
using LPD3DXMACRO = D3DXMACRO*;

enum D3DXINCLUDE_TYPE { D3DXINC_LOCAL = 0, D3DXINC_SYSTEM = 1 };

// A caller's handler for #include: Open hands out the file's bytes, Close
// takes them back.
struct ID3DXInclude {
  virtual HRESULT Open(D3DXINCLUDE_TYPE IncludeType, LPCSTR pFileName, const void* pParentData,
                       const void** ppData, UINT* pBytes) = 0;
  virtual HRESULT Close(const void* pData) = 0;

 protected:
  ~ID3DXInclude() = default;
};
using LPD3DXINCLUDE = ID3DXInclude*;
