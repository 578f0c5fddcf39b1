// Names of the effect states and of their values, as effect files write them
// in passes and sampler_state blocks. Layer-private.
#pragma once

#include <cstdint>
#include <string>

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
};

struct StateName {
  const char* name;
  bool sampler;    // a sampler state (else a render state)
  uint32_t state;  // D3DRENDERSTATETYPE or D3DSAMPLERSTATETYPE
  ValueKind kind;
};

// The state of this name (letter case ignored), or null.
const StateName* FindStateName(const std::string& name);
// The value of a named constant for a state of this kind (letter case
// ignored; the D3D prefixes such as D3DBLEND_ may be written or left out).
bool FindStateValue(ValueKind kind, const std::string& name, uint32_t* value);

}  // namespace fx
