#include "platform/d3dx/d3dx_effect_device.h"

#include "platform/d3dx/d3dx_effect_data.h"

namespace fx {

// The device layer has no way yet to take GLSL source: the passes keep their
// GLSL and bind no shader object.
HRESULT CreateEffectVertexShader(IDirect3DDevice9*, const Shader&, IDirect3DVertexShader9** object) {
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

HRESULT CreateEffectPixelShader(IDirect3DDevice9*, const Shader&, IDirect3DPixelShader9** object) {
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

}  // namespace fx
