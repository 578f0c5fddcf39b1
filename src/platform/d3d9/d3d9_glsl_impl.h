// Shader objects made from GLSL source (d3d9_glsl.h), shared by the
// backends.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d9/common/d3d9_common.h"

namespace d3d9 {

struct GLSLInputDesc {
  std::string name;
  BYTE usage;
  BYTE usageIndex;
};

class GLSLVertexShaderImpl : public VertexShaderImpl {
 public:
  GLSLVertexShaderImpl(DeviceBase* device, std::string source, std::vector<GLSLInputDesc> inputs)
      : VertexShaderImpl(device, {}), m_source(std::move(source)), m_inputs(std::move(inputs)) {}
  const std::string& Source() const { return m_source; }
  const std::vector<GLSLInputDesc>& Inputs() const { return m_inputs; }

 private:
  std::string m_source;
  std::vector<GLSLInputDesc> m_inputs;
};

class GLSLPixelShaderImpl : public PixelShaderImpl {
 public:
  GLSLPixelShaderImpl(DeviceBase* device, std::string source)
      : PixelShaderImpl(device, {}), m_source(std::move(source)) {}
  const std::string& Source() const { return m_source; }

 private:
  std::string m_source;
};

// gl backend checks (gl_shader_glsl.cpp). 1: compiles (links), 0: does not
// (*log holds the compiler's message), -1: not checked (other backend, or
// not on the device's thread).
int GLCheckShaderStage(DeviceBase* device, bool vertex, const std::string& source,
                       std::string* log);
int GLCheckShaderPair(DeviceBase* device, GLSLVertexShaderImpl* vs, GLSLPixelShaderImpl* ps,
                      std::string* log);

}  // namespace d3d9
