// Names of the effect states and of their values, as effect files write them
// in passes and sampler_state blocks. Layer-private.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3dx/d3dx_effect_data.h"

namespace fx {

enum class ValueKind : uint8_t {
  Int,  // plain integer (also DWORD colours and masks)
  Bool,
  Float,
  Cmp,
  Blend,
  BlendOp,
  Cull,
  Fill,
  Shade,
  StencilOp,
  Address,
  Filter,
  ColorMask,
  TextureOp,
  TextureArg,
  TexCoordIndex,
  TransformFlags,
  LightType,
  FogMode,
  MaterialSource,
  VertexBlend,
  Wrap,
};

struct StateName {
  const char* name;
  bool sampler;    // a sampler state (else a render state)
  uint32_t state;  // D3DRENDERSTATETYPE or D3DSAMPLERSTATETYPE
  ValueKind kind;
};

// The state of this name (letter case ignored), or null.
const StateName* FindStateName(const std::string& name);

// Fixed-function states of passes: texture stage states, material and light
// members, light switches, transforms and shader constants.
struct FixedStateName {
  const char* name;
  StateKind kind;
  uint32_t state;  // D3DTEXTURESTAGESTATETYPE, member, D3DTRANSFORMSTATETYPE, or stage
  ValueKind value;
  // Floats the value holds: 0 a DWORD of `value`'s kind, 1 one float, 3 or 4
  // a vector, 16 a matrix; kAnyFloats for shader constants.
  uint32_t floats;
  uint32_t registers;  // shader constants: registers the name sets, 0 any
  bool indexed;        // written with [n]; the others take no index
};
constexpr uint32_t kAnyFloats = 0xFFFFFFFFu;
const FixedStateName* FindFixedState(const std::string& name);
// The value of a named constant for a state of this kind (letter case
// ignored; the D3D prefixes such as D3DBLEND_ may be written or left out).
bool FindStateValue(ValueKind kind, const std::string& name, uint32_t* value);

}  // namespace fx
