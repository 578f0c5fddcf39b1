/*
 * Turns GLSL text into device shader objects and recognises those objects again later. A create
 * call validates its arguments, passes the source to GLCheckShaderStage, and constructs the shader
 * under the device lock only if that check does not report failure. LinkShadersGLSL and
 * ShaderGLSLSource find the GLSL classes by dynamic_cast, so shaders of other classes are turned
 * down. SemanticUsage stands apart as a plain string lookup that touches no device.
 */
#include "platform/d3d9/d3d9_glsl.h"

#include <cstdlib>

#include "base/log/LogMgr.h"
#include "platform/d3d9/d3d9_glsl_impl.h"

using namespace d3d9;

bool SemanticUsage(const std::string& semantic, BYTE* usage, BYTE* index) {
  static const struct {
    const char* name;
    BYTE usage;
  } kUsages[] = {
      {"POSITIONT", D3DDECLUSAGE_POSITIONT}, {"POSITION", D3DDECLUSAGE_POSITION},
      {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT}, {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES},
      {"NORMAL", D3DDECLUSAGE_NORMAL}, {"PSIZE", D3DDECLUSAGE_PSIZE},
      {"TEXCOORD", D3DDECLUSAGE_TEXCOORD}, {"TANGENT", D3DDECLUSAGE_TANGENT},
      {"BINORMAL", D3DDECLUSAGE_BINORMAL}, {"TESSFACTOR", D3DDECLUSAGE_TESSFACTOR},
      {"COLOR", D3DDECLUSAGE_COLOR}, {"FOG", D3DDECLUSAGE_FOG},
      {"DEPTH", D3DDECLUSAGE_DEPTH}, {"SAMPLE", D3DDECLUSAGE_SAMPLE},
  };
  // Scans back over the trailing digits: "TEXCOORD12" has size 10 and stops at 8, giving base
  // "TEXCOORD" and index 12.
  size_t digits = semantic.size();
  while (digits > 0 && semantic[digits - 1] >= '0' && semantic[digits - 1] <= '9') --digits;
  // An index is required, so plain "COLOR" fails, as do more than three digits; the outputs stay
  // untouched.
  if (digits == semantic.size() || semantic.size() - digits > 3) return false;
  const std::string base = semantic.substr(0, digits);
  // The whole base is compared, case included, so "POSITION" cannot match "POSITIONT" whatever the
  // table order.
  for (const auto& u : kUsages)
    if (base == u.name) {
      *usage = u.usage;
      *index = static_cast<BYTE>(atoi(semantic.c_str() + digits));
      return true;
    }
  return false;
}

HRESULT CreateVertexShaderGLSL(IDirect3DDevice9* device, const char* glsl,
                               const GLSLVertexInput* inputs, UINT inputCount,
                               IDirect3DVertexShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  // Null inputs are accepted only with a count of zero. The output was cleared first, so each
  // failure from here on leaves it null.
  if (!device || !glsl || (inputCount && !inputs)) return D3DERR_INVALIDCALL;
  std::vector<GLSLInputDesc> list;
  for (UINT i = 0; i < inputCount; ++i) {
    if (!inputs[i].name || !*inputs[i].name) return D3DERR_INVALIDCALL;
    list.push_back({inputs[i].name, inputs[i].usage, inputs[i].usageIndex});
  }
  DeviceBase* base = static_cast<DeviceBase*>(device);
  std::string log;
  // Only 0 means failure; any other result, including one where nothing could be compiled yet,
  // goes on to create the shader.
  if (GLCheckShaderStage(base, true, glsl, &log) == 0) {
    ENGINE_LOG(3, "GLSL vertex shader does not compile: %s", log.c_str());
    return E_FAIL;
  }
  // Taken after the check, so this function does not hold the device lock during it.
  std::lock_guard<std::recursive_mutex> lock(base->Lock());
  *shader = new GLSLVertexShaderImpl(base, glsl, std::move(list));
  return D3D_OK;
}

HRESULT CreatePixelShaderGLSL(IDirect3DDevice9* device, const char* glsl,
                              IDirect3DPixelShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  if (!device || !glsl) return D3DERR_INVALIDCALL;
  DeviceBase* base = static_cast<DeviceBase*>(device);
  std::string log;
  // False selects the pixel stage, where the vertex version passes true.
  if (GLCheckShaderStage(base, false, glsl, &log) == 0) {
    ENGINE_LOG(3, "GLSL pixel shader does not compile: %s", log.c_str());
    return E_FAIL;
  }
  std::lock_guard<std::recursive_mutex> lock(base->Lock());
  *shader = new GLSLPixelShaderImpl(base, glsl);
  return D3D_OK;
}

HRESULT LinkShadersGLSL(IDirect3DDevice9* device, IDirect3DVertexShader9* vs,
                        IDirect3DPixelShader9* ps) {
  if (!device) return D3DERR_INVALIDCALL;
  auto* v = dynamic_cast<GLSLVertexShaderImpl*>(vs);
  auto* p = dynamic_cast<GLSLPixelShaderImpl*>(ps);
  // dynamic_cast gives null for a null pointer as well as for another shader class, so this one
  // test rejects both.
  if (!v || !p) return D3DERR_INVALIDCALL;
  std::string log;
  if (GLCheckShaderPair(static_cast<DeviceBase*>(device), v, p, &log) == 0) {
    ENGINE_LOG(3, "GLSL shaders do not link: %s", log.c_str());
    return E_FAIL;
  }
  return D3D_OK;
}

std::string ShaderGLSLSource(IDirect3DVertexShader9* shader) {
  auto* v = dynamic_cast<GLSLVertexShaderImpl*>(shader);
  return v ? v->Source() : std::string();
}

std::string ShaderGLSLSource(IDirect3DPixelShader9* shader) {
  auto* p = dynamic_cast<GLSLPixelShaderImpl*>(shader);
  return p ? p->Source() : std::string();
}
