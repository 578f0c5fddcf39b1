// Basic Direct3D 9 value types that the math layer builds on: the plain vector, the
// 4x4 matrix, the colour value and the viewport. The device layer shares these: the
// vector, matrix and colour value are guarded so that whichever header comes first
// defines them once; the viewport, D3DCOLOR and the result codes come from the
// device layer's types when that layer is part of the build.
#pragma once

#include "platform/win32/win32_types.h"

#if __has_include("platform/d3d9/d3d9_types.h")
#include "platform/d3d9/d3d9_types.h"
#define D3DX_DEVICE_TYPES_FROM_D3D9 1
#endif

#ifndef D3DVECTOR_DEFINED
#define D3DVECTOR_DEFINED
struct D3DVECTOR {
  float x, y, z;
};
#endif

#ifndef D3DCOLORVALUE_DEFINED
#define D3DCOLORVALUE_DEFINED
struct D3DCOLORVALUE {
  float r, g, b, a;
};
#endif

#ifndef D3DMATRIX_DEFINED
#define D3DMATRIX_DEFINED
// Row-major 4x4 matrix for row vectors: a point p maps to p x M, the translation
// lies in the fourth row (_41, _42, _43).
struct D3DMATRIX {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};
#endif

#ifndef D3DX_DEVICE_TYPES_FROM_D3D9
struct D3DVIEWPORT9 {
  DWORD X;
  DWORD Y;
  DWORD Width;
  DWORD Height;
  float MinZ;
  float MaxZ;
};

typedef DWORD D3DCOLOR;
constexpr HRESULT D3D_OK = S_OK;
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
#endif
