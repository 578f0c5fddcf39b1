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
