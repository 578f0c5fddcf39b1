// Windowed presentation parameters as the test devices make them.
#pragma once

#include "platform/d3d9/d3d9.h"

// One width x height back buffer of `format` shown in `window`, discarded
// on present, with a D24S8 depth buffer when depth is set.
inline D3DPRESENT_PARAMETERS WindowedTestParams(UINT width, UINT height, HWND window, bool depth = true,
                                                D3DFORMAT format = D3DFMT_A8R8G8B8) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  pp.BackBufferFormat = format;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window;
  pp.Windowed = TRUE;
  if (depth) {
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  }
  return pp;
}
