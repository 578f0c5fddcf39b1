// Layer-private shader creation from GLSL 3.30 source, for the effect
// framework (which compiles its shaders to GLSL itself). The objects are
// ordinary vertex and pixel shaders of the device: SetVertexShader /
// SetPixelShader bind them and draws use them like assembled ones.
//
// Conventions the source follows (the draw fills them from the device state):
//   uniform vec4  vs_c[256];  ps_c[224];   float constants (Set*ShaderConstantF)
//   uniform ivec4 vs_i[16];   ps_i[16];    integer constants
//   uniform bool  vs_b[16];   ps_b[16];    boolean constants
//   uniform sampler* ps_s0 .. ps_s15       pixel samplers 0..15
//   uniform sampler* vs_s0 .. vs_s3        vertex samplers (D3DVERTEXTEXTURESAMPLER0..3)
// Arrays may be declared shorter; missing uniforms are simply not set.
// The vertex source writes gl_Position in the platform's clip space
// (z from 0 to w, y up, pixel centres on whole numbers); the layer turns it
// into OpenGL's. Vertex inputs are named in the list given at creation, each
// with the declaration usage and index it reads. Pixel outputs are
// out vec4 at locations 0..3 (colour targets).
//
// gl backend: the source is compiled at creation when called on the
// device's thread (elsewhere at the first draw); a compile error logs the
// compiler's message and fails with E_FAIL and a null shader. The null
// backend keeps the source only.
#pragma once

#include <string>

#include "platform/d3d9/d3d9.h"

struct GLSLVertexInput {
  const char* name;  // the "in" variable of the vertex source
  BYTE usage;        // D3DDECLUSAGE_*
  BYTE usageIndex;
};

HRESULT CreateVertexShaderGLSL(IDirect3DDevice9* device, const char* glsl,
                               const GLSLVertexInput* inputs, UINT inputCount,
                               IDirect3DVertexShader9** shader);
HRESULT CreatePixelShaderGLSL(IDirect3DDevice9* device, const char* glsl,
                              IDirect3DPixelShader9** shader);

// Links a GLSL vertex and pixel shader the way a draw would (gl, on the
// device's thread): E_FAIL with a log line when they do not link,
// D3DERR_INVALIDCALL for shaders not made from GLSL, D3D_OK otherwise (the
// null backend, or another thread: nothing to check).
HRESULT LinkShadersGLSL(IDirect3DDevice9* device, IDirect3DVertexShader9* vs,
                        IDirect3DPixelShader9* ps);

// A varying or vertex input named by semantic and index ("TEXCOORD1",
// "COLOR0", "POSITIONT0"): its declaration usage and index. False for a
// name of another form.
bool SemanticUsage(const std::string& semantic, BYTE* usage, BYTE* index);

// The GLSL source of a shader made by the calls above (empty for others).
std::string ShaderGLSLSource(IDirect3DVertexShader9* shader);
std::string ShaderGLSLSource(IDirect3DPixelShader9* shader);
