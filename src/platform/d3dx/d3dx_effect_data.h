// The compiled form of an effect, shared by the effect compiler, the effect
// object and the compiled-effect files: parameters with their annotations and
// default values, techniques with passes and state assignments, and per pass
// and stage the GLSL with its constant-register and sampler-stage bindings.
// Layer-private: only the d3dx effect sources and their tests include it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fx {

// GLSL names shared with the device layer: the float constant registers of a
// stage are one uniform array, samplers are named by their stage, vertex
// inputs by usage and index, varyings by semantic, and fragment outputs by
// render-target index.
constexpr const char* kVertexConstantsName = "vs_c";
constexpr const char* kPixelConstantsName = "ps_c";
constexpr const char* kVertexSamplerPrefix = "vs_s";  // + stage number
constexpr const char* kPixelSamplerPrefix = "ps_s";
constexpr const char* kVertexInputPrefix = "in_";    // + semantic, e.g. in_TEXCOORD0
constexpr const char* kVaryingPrefix = "v_";         // + semantic, e.g. v_COLOR0
constexpr const char* kFragmentOutputPrefix = "out_COLOR";  // + index

// Kinds of parameters (the D3DXPARAMETER_TYPE and _CLASS values of d3dx_effect.h).
struct Param {
  std::string name;
  std::string semantic;
  uint32_t cls = 0;   // D3DXPARAMETER_CLASS
  uint32_t type = 0;  // D3DXPARAMETER_TYPE
  uint32_t rows = 1, columns = 1;
  uint32_t elements = 0;       // 0: not an array
  std::vector<uint32_t> value; // numeric: rows*columns*max(1,elements) 4-byte units
  std::string text;            // string annotations
  std::vector<uint32_t> annotations;  // indices into Effect::params
  std::vector<uint32_t> states;       // samplers: indices into Effect::states
  bool annotation = false;            // an annotation, not a top-level parameter
};

enum class StateKind : uint32_t {
  Render = 0,        // SetRenderState(state, value)
  Sampler = 1,       // SetSamplerState(index, state, value); in a sampler_state: index unused
  Texture = 2,       // SetTexture(index, texture parameter); in a sampler_state: its texture
  VertexShader = 3,  // shader: index into Effect::shaders, -1 for NULL
  PixelShader = 4,
  SamplerParam = 5,  // Sampler[index] = <sampler parameter>
  // Fixed-function states.
  TextureStage = 6,    // SetTextureStageState(index, state, value)
  Material = 7,        // one member (MaterialMember) of the device material
  Light = 8,           // one member (LightMember) of light `index`
  LightEnable = 9,     // LightEnable(index, value)
  Transform = 10,      // SetTransform(state, 4 x 4 matrix)
  ShaderConstant = 11, // float constants from register `index`; state 0 vertex, 1 pixel;
                       // value: register count (0: as many as the value fills)
};

enum class MaterialMember : uint32_t { Diffuse, Ambient, Specular, Emissive, Power, Count };
enum class LightMember : uint32_t {
  Type, Diffuse, Specular, Ambient, Position, Direction, Range, Falloff,
  Attenuation0, Attenuation1, Attenuation2, Theta, Phi, Count
};

struct State {
  StateKind kind = StateKind::Render;
  uint32_t state = 0;  // D3DRENDERSTATETYPE or D3DSAMPLERSTATETYPE
  uint32_t index = 0;  // stage for Sampler/Texture/SamplerParam
  uint32_t value = 0;  // constant value (float states hold the float's bits)
  int32_t param = -1;  // value taken from this parameter instead
  int32_t shader = -1;
  std::vector<uint32_t> data;  // vector and matrix values written in the pass (float bits)
};

// A numeric parameter's place in a stage's constant registers.
struct ConstantBinding {
  uint32_t param = 0;
  uint32_t offset = 0;        // bytes from c0
  uint32_t arrayStride = 0;   // bytes between elements
  uint32_t matrixStride = 0;  // bytes between registers of a matrix
  uint32_t columnRegisters = 0;  // 1: each register holds a matrix column
};

struct SamplerBinding {
  uint32_t param = 0;
  uint32_t stage = 0;
};

struct Shader {
  uint32_t stage = 0;    // 0 vertex, 1 pixel
  uint32_t version = 0;  // D3DVS_VERSION / D3DPS_VERSION of the profile
  std::string profile, entry;
  std::string glsl;
  std::vector<uint32_t> tokens;  // an asm block's token stream (no GLSL, no bindings)
  uint32_t registers = 0;  // float constant registers read (c0 .. c[registers-1])
  std::vector<ConstantBinding> constants;
  std::vector<SamplerBinding> samplers;
};

struct Pass {
  std::string name;
  std::vector<uint32_t> annotations;
  std::vector<uint32_t> states;  // indices into Effect::states
};

struct Technique {
  std::string name;
  std::vector<uint32_t> annotations;
  std::vector<Pass> passes;
};

struct Effect {
  std::vector<Param> params;  // top-level parameters and annotations
  std::vector<State> states;
  std::vector<Technique> techniques;
  std::vector<Shader> shaders;
};

// A state whose value is one number (every state but the vector and matrix
// members of material, lights, transforms and shader constants).
bool ScalarState(const State& s);

// A shader state that picks its shader from a shader array by the current
// value of a numeric parameter (VertexShader = Shaders[Index]): `param` is
// the index parameter, `data` the array's shaders (-1 for NULL); an index
// outside the array takes the nearest element.
inline bool IndexedShaderState(const State& s) {
  return (s.kind == StateKind::VertexShader || s.kind == StateKind::PixelShader) && s.param >= 0;
}
// The shader such a state picks for an index value.
int32_t IndexedShader(const State& s, double index);

// A scalar state whose value is an expression of parameters (AlphaRef =
// Level * 16) holds it in `data` as a postfix program, evaluated each time
// the state is applied. Expressions of constants only are folded into
// `value` when compiling.
enum class ExprOp : uint32_t {
  Number = 1,  // followed by the two words of a double (low word first)
  Param,       // followed by the parameter and the unit of its value
  Negate,
  Add,
  Subtract,
  Multiply,
  Divide,  // by zero: 0
  Or,      // whole numbers in 32 bits
  And,
};
constexpr size_t kMaxExprDepth = 16;
// Whether a program is sound: known operations, numeric parameters and
// units in range, a stack that never runs dry or deeper than kMaxExprDepth,
// one value at the end.
bool StateExprValid(const std::vector<uint32_t>& program, const Effect& effect);
// Runs a sound program over the parameters' current values.
double RunStateExpr(const std::vector<uint32_t>& program, const Effect& effect);
// A number as a state's 32 bits: a float's bits, or a whole number held in
// 32 bits (fractions cut, values past the range clamped; NaN is 0).
uint32_t StateBits(double v, bool isFloat);
// A numeric parameter's unit as a float.
float UnitToFloat(const Param& p, uint32_t unit);

// Units of a numeric parameter's value.
inline uint32_t ValueUnits(const Param& p) {
  return p.rows * p.columns * (p.elements ? p.elements : 1);
}

// Registers per element and components per register of a numeric parameter
// bound to constants: matrices take one register per column (or per row),
// scalars and vectors one register.
inline void BindingShape(const Param& p, const ConstantBinding& c, uint32_t* regs,
                         uint32_t* comps) {
  const bool matrix = p.cls == 2 || p.cls == 3;  // D3DXPC_MATRIX_ROWS / _COLUMNS
  if (!matrix) {
    *regs = 1;
    *comps = p.rows * p.columns;
  } else if (c.columnRegisters) {
    *regs = p.columns;
    *comps = p.rows;
  } else {
    *regs = p.rows;
    *comps = p.columns;
  }
}

// The compiled form in bytes: a versioned header, then every table field by
// field (little-endian).
std::vector<uint8_t> SerializeEffect(const Effect& effect);
// Whether the bytes start with the compiled form's header.
bool IsCompiledEffect(const void* data, size_t size);
// Reads the compiled form; false with a reason for truncated, corrupt or
// inconsistent data (never reads past `size`).
bool DeserializeEffect(const void* data, size_t size, Effect* effect, std::string* error);

// Compiles an effect source. `sourceName` names it in messages and gives the
// folder of #include files ("" for memory). defines: name/value pairs.
bool CompileEffectSource(const std::string& source, const std::string& sourceName,
                         const std::vector<std::pair<std::string, std::string>>& defines,
                         Effect* effect, std::string* errors);
// The same as far as the effect parser goes (preprocessing, parameters,
// techniques, states, asm blocks assembled) without compiling the HLSL
// shaders: `effect` has no shaders for its compile requests (fuzzing).
bool ParseEffectSource(const std::string& source, const std::string& sourceName,
                       const std::vector<std::pair<std::string, std::string>>& defines,
                       Effect* effect, std::string* errors);

}  // namespace fx
