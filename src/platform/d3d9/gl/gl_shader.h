// Programmable shaders on the gl backend: token streams of the platform's
// shader format translated to GLSL 3.30, and the programs a draw uses.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/winapi/d3d9_types.h"

namespace d3d9 {

// A vertex input of a program: the declaration usage it reads and the
// attribute location it was linked at.
struct GLShaderAttrib {
  BYTE usage;
  BYTE usageIndex;
  GLuint location;
};

// The usage a shader input is matched by: pre-transformed positions feed the
// position input.
inline BYTE ShaderInputUsage(BYTE usage) {
  return usage == D3DDECLUSAGE_POSITIONT ? static_cast<BYTE>(D3DDECLUSAGE_POSITION) : usage;
}

// What a program is made of: both stages' source and the vertex inputs by
// name (bound to locations 0, 1 ... in this order).
struct GLShaderSources {
  std::string vertex;
  std::string fragment;
  std::vector<std::string> inputNames;
  std::vector<GLShaderAttrib> inputs;  // location = position in the list
  uint32_t samplerMask = 0;            // pixel samplers the program reads
};

struct GLShaderProgram {
  GLuint id = 0;
  GLint viewport = -1;
  GLint vsC = -1, psC = -1, vsI = -1, psI = -1, vsB = -1, psB = -1;
  // Uniforms of a fixed-function half.
  GLint wvp = -1, texm = -1, tfactor = -1, alpharef = -1;
  std::vector<GLShaderAttrib> inputs;
  uint32_t samplerMask = 0;
  // The colour targets the pixel stage writes (bit per location).
  uint32_t outputs = 1;
};

// The colour locations a GLSL fragment source declares as outputs: each
// "layout(location = N) out" line (N to N + k - 1 for an array of k), and
// location 0 for an output without one.
uint32_t FragmentOutputMask(const std::string& source);

// ---------------------------------------------------------------------------
// Token streams.

// One parameter: its token and, with relative addressing in 2_0+ shaders,
// the token of the address register.
struct SMParam {
  DWORD token = 0;
  DWORD relative = 0;
  bool hasRelative = false;
};

struct SMInstruction {
  DWORD opcode = 0;
  DWORD control = 0;  // bits 16..23 of the instruction token
  bool coissue = false;
  bool predicated = false;
  std::vector<SMParam> params;  // destination first where there is one
  DWORD usage = 0;              // dcl: the usage token
  DWORD literal[4] = {};        // def, defi, defb
};

struct SMShader {
  bool pixel = false;
  int major = 0, minor = 0;
  std::vector<SMInstruction> instructions;
};

// Register types of parameter tokens.
enum SMRegType {
  kRegTemp = 0, kRegInput = 1, kRegConst = 2, kRegAddr = 3, kRegTexture = 3, kRegRastOut = 4,
  kRegAttrOut = 5, kRegTexCrdOut = 6, kRegOutput = 6, kRegConstInt = 7, kRegColorOut = 8,
  kRegDepthOut = 9, kRegSampler = 10, kRegConst2 = 11, kRegConst3 = 12, kRegConst4 = 13,
  kRegConstBool = 14, kRegLoop = 15, kRegTempFloat16 = 16, kRegMisc = 17, kRegLabel = 18,
  kRegPredicate = 19,
};
inline int SMRegTypeOf(DWORD token) {
  return static_cast<int>(((token >> 28) & 7) | ((token >> 8) & 0x18));
}
inline int SMRegNumber(DWORD token) { return static_cast<int>(token & 0x7FF); }

// Splits a token stream (version token to end token) into instructions;
// false with *error for a stream it cannot read.
bool ParseShaderTokens(const DWORD* tokens, size_t count, SMShader* out, std::string* error);

// A varying between the stages, by usage and index (D3DDECLUSAGE_COLOR 0/1,
// TEXCOORD n, FOG ...).
struct SMSemantic {
  BYTE usage;
  BYTE index;
  bool operator==(const SMSemantic& o) const { return usage == o.usage && index == o.index; }
};
std::string VaryingName(SMSemantic s);

// The semantics a pixel shader reads, and a vertex shader writes.
std::vector<SMSemantic> PixelShaderInputs(const SMShader& ps);
std::vector<SMSemantic> VertexShaderOutputs(const SMShader& vs);

// What the stage after a translated vertex shader reads: a pixel shader's
// varyings, or the fixed-function pixel stage (v_diffuse, v_specular and
// v_tc<stage> from the coordinate set each stage names).
struct VertexConsumer {
  bool fixedFunction = false;
  std::vector<SMSemantic> varyings;  // pixel shader
  int stageSets[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // fixed function: set per stage, -1 none
};

// Vertex stage: inputs named v<n> (attribute by dcl usage); fills the
// input list. Uniforms vs_c/vs_i/vs_b and u_viewport.
bool TranslateVertexShader(const SMShader& vs, const VertexConsumer& consumer, std::string* glsl,
                           std::vector<GLShaderAttrib>* inputs,
                           std::vector<std::string>* inputNames, std::string* error);

struct PixelShaderState {
  int textureKinds[16] = {};  // 2 2D, 3 cube, 4 volume (ps_1_x; 0 unbound: 2D)
  bool alphaTest = false;
  DWORD alphaFunc = 8;  // D3DCMP_*
};
// Pixel stage: uniforms ps_c/ps_i/ps_b, samplers ps_s<n>, u_alpharef.
bool TranslatePixelShader(const SMShader& ps, const PixelShaderState& state, std::string* glsl,
                          uint32_t* samplerMask, std::string* error);

// A fixed-function vertex stage feeding a pixel shader: position through
// u_wvp (or pre-transformed), colours and texture coordinates passed on
// (coordinate set per stage as the stages name them).
std::string FixedVertexForPixelShader(const std::vector<D3DVERTEXELEMENT9>& layout,
                                      bool pretransformed, const std::vector<SMSemantic>& varyings,
                                      const int stageSets[8], std::vector<GLShaderAttrib>* inputs,
                                      std::vector<std::string>* inputNames);

// The same for a GLSL pixel shader (effect passes): each varying it
// declares (in vec2 v_TEXCOORD0 ...) gets the vertex element of that
// semantic, with the shader's own type.
std::string FixedVertexForGLSLPixelShader(const std::vector<D3DVERTEXELEMENT9>& layout,
                                          bool pretransformed, const std::string& pixelSource,
                                          const int stageSets[8], std::vector<GLShaderAttrib>* inputs,
                                          std::vector<std::string>* inputNames);

// A GLSL vertex shader (effect passes) feeding the fixed-function pixel
// stage: its outputs named by semantic (v_COLOR0, v_TEXCOORD1 ...) become
// the stage's inputs (v_diffuse, v_specular, and v_tc<stage> from the
// coordinate set in stageSets, -1 for stages without a texture). Wrapped
// as WrapVertexGLSL does.
std::string GLSLVertexForFixedPixel(const std::string& source, const int stageSets[8]);

// Vertex GLSL written in the platform's clip space, wrapped so gl_Position
// ends in OpenGL's (renames main).
std::string WrapVertexGLSL(const std::string& source);

}  // namespace d3d9
