/*
 * Makes device shader objects from compiled effect shaders, choosing by the form each one carries:
 * an assembled token stream goes straight to the device, and GLSL goes through the device layer's
 * GLSL entry points. A vertex shader made from GLSL also needs a list of its inputs, which is
 * recovered by scanning the source text for input declarations and turning the semantic in each
 * name into a usage and index.
 */
#include "platform/d3dx/d3dx_effect_device.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_glsl.h"
#include "platform/d3dx/d3dx_effect_data.h"

namespace fx {
namespace {

// The vertex inputs of a compiled vertex shader: its "in" variables named
// by semantic ("in_TEXCOORD1": texture coordinates, index 1).
std::vector<std::string> InputNames(const std::string& glsl) {
  std::vector<std::string> names;
  std::istringstream lines(glsl);
  std::string line;
  const std::string prefix = kVertexInputPrefix;
  while (std::getline(lines, line)) {
    // The space before the prefix finds the variable, not the qualifier: in "in vec4
    // in_TEXCOORD1;" the match is at 7, so the name runs from 8 up to the semicolon. The
    // declaration must start in column 0 and end on the same line.
    const size_t at = line.find(" " + prefix);
    if (line.compare(0, 3, "in ") != 0 || at == std::string::npos) continue;
    const size_t end = line.find(';', at);
    if (end == std::string::npos) continue;
    names.push_back(line.substr(at + 1, end - at - 1));
  }
  return names;
}

bool UsageOf(const std::string& name, BYTE* usage, BYTE* index) {
  return SemanticUsage(name.substr(strlen(kVertexInputPrefix)), usage, index);
}

}  // namespace

HRESULT CreateEffectVertexShader(IDirect3DDevice9* device, const Shader& shader,
                                 IDirect3DVertexShader9** object) {
  if (!object) return D3DERR_INVALIDCALL;
  *object = nullptr;
  if (!device) return D3DERR_INVALIDCALL;
  if (!shader.tokens.empty())
    return device->CreateVertexShader(reinterpret_cast<const DWORD*>(shader.tokens.data()), object);
  if (shader.glsl.empty()) return D3DERR_INVALIDCALL;
  const std::vector<std::string> names = InputNames(shader.glsl);
  std::vector<GLSLVertexInput> inputs;
  // Each input points into the strings of `names`, so that vector must stay unchanged until the
  // create call returns. Names whose semantic has no usage are left out.
  for (const std::string& n : names) {
    GLSLVertexInput in{n.c_str(), 0, 0};
    if (UsageOf(n, &in.usage, &in.usageIndex)) inputs.push_back(in);
  }
  return CreateVertexShaderGLSL(device, shader.glsl.c_str(), inputs.data(),
                                static_cast<UINT>(inputs.size()), object);
}

HRESULT CreateEffectPixelShader(IDirect3DDevice9* device, const Shader& shader,
                                IDirect3DPixelShader9** object) {
  if (!object) return D3DERR_INVALIDCALL;
  *object = nullptr;
  if (!device) return D3DERR_INVALIDCALL;
  if (!shader.tokens.empty())
    return device->CreatePixelShader(reinterpret_cast<const DWORD*>(shader.tokens.data()), object);
  if (shader.glsl.empty()) return D3DERR_INVALIDCALL;
  return CreatePixelShaderGLSL(device, shader.glsl.c_str(), object);
}

}  // namespace fx
