// The device side of effect passes: shader objects made from a pass's
// compiled GLSL. Layer-private (the effect object and its tests).
#pragma once

#include "platform/d3d9/d3d9.h"

namespace fx {

struct Shader;

// Creates the device's shader object for a compiled pass shader from its
// GLSL (vertex inputs by the semantic in their names), or from the token
// stream of an asm block. A failure leaves the
// object null; the pass then binds no shader of that stage.
HRESULT CreateEffectVertexShader(IDirect3DDevice9* device, const Shader& shader,
                                 IDirect3DVertexShader9** object);
HRESULT CreateEffectPixelShader(IDirect3DDevice9* device, const Shader& shader,
                                IDirect3DPixelShader9** object);

}  // namespace fx
