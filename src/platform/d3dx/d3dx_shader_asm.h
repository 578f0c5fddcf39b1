// The shader assembler: vs_1_1 .. vs_3_0 and ps_1_1 .. ps_3_0 assembly text
// to the platform's token stream (version token, instructions, end token
// 0x0000FFFF), which the device's CreateVertexShader / CreatePixelShader
// take. Text may use ';' and '//' line comments, block comments, #define
// (object-like), #ifdef / #ifndef / #else / #endif and #include (through the
// caller's handler, or from the disk next to the file).
//
// Failures: D3DERR_INVALIDCALL for bad arguments, E_FAIL for text that does
// not assemble or a file that does not open (*ppShader null; *ppErrorMsgs,
// when asked for, holds lines "name(line): error: message").
#pragma once

#include "platform/d3dx/d3dx_effect.h"

using LPD3DXBUFFER = ID3DXBuffer*;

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

HRESULT D3DXAssembleShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines,
                           LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXBUFFER* ppShader,
                           LPD3DXBUFFER* ppErrorMsgs);

// Reads the file from the disk (the name resolved as ResolveDiskPath does).
HRESULT D3DXAssembleShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                    LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXBUFFER* ppShader,
                                    LPD3DXBUFFER* ppErrorMsgs);
inline HRESULT D3DXAssembleShaderFromFile(LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                          LPD3DXINCLUDE pInclude, DWORD Flags,
                                          LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs) {
  return D3DXAssembleShaderFromFileA(pSrcFile, pDefines, pInclude, Flags, ppShader, ppErrorMsgs);
}
