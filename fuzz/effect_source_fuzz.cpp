// libFuzzer target of the effect source parser: preprocessing, declarations,
// annotations, sampler states, techniques with their state values (numbers,
// expressions, shader arrays) and asm blocks. Any input must be parsed or
// refused with a message, without a crash, a leak or undefined behaviour;
// what it accepts must pass the compiled form's own checks. HLSL shader
// bodies are not compiled here.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "platform/d3dx/d3dx_effect_data.h"

namespace {

using fuzzseeds::WriteSeed;

void WriteSeeds(const std::string& dir) {
  WriteSeed(dir, "states.fx", R"(
static const int Layers = 4, Step = 256 / Layers;
float FurLayer = 2, Other = -1;
float4 Fur < string UIName = "fur", Kind = "colour"; > = {0.5, 0.25, 0, 0};
int Bias[2] = {3, 8};
texture Tex;
sampler S = sampler_state { Texture = <Tex>; MinFilter = LINEAR; MipMapLodBias = FurLayer * 0.5; };
technique Fur { pass P {
  AlphaRef = FurLayer * Step - 1; PointSize = Fur.y * 8 + FurLayer / 4;
  StencilRef = (Bias[1] + 1) * 2; ColorWriteEnable = RED | GREEN | (BLUE & 0);
  FogStart = -(1 + 1) * 0.5; SrcBlend = ONE; Sampler[0] = (S);
  LightEnable[1] = TRUE; LightRange[1] = 10; MaterialDiffuse = {1, 0.5, 0.25, 1};
  VertexShaderConstant4[4] = {1, 0, 0, 0}; VertexShader = NULL; PixelShader = NULL;
} }
technique Forms { pass P {
  MaterialAmbient = float4(float3(0.2, 0.4, 0.6) * 0.5, 1) - 2 * float(float2(0.1, 9));
  LightDiffuse[0] = (float4(1, 1, 1, 1) - {0.5, 0.25, 0, 0}) / float4(2, 2, 2, 1);
  WorldTransform[0] = float4x4(1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1) * -2;
  VertexShader = Null; PixelShader = (null);
} }
)");
  WriteSeed(dir, "shaders.fx", R"(
int CurNumBones = 1;
VertexShader vsArray[2] = {
  asm { vs_1_1
        def c0, - 1, + 0.5, -0.25, 1e1
        dcl_position v0
        mov oPos, v0 },
  asm { vs_2_0
        defi i0, - 2, 0, 0, 0
        dcl_position v0
        mov oPos, v0 }
};
float4 PS(uniform float k) : COLOR { return k; }
PixelShader Shades[2] = { compile ps_2_0 PS(0.5), compile ps_2_0 PS(1.0) };
technique Skin { pass P { VertexShader = vsArray[CurNumBones]; PixelShader = (Shades[1]); } }
)");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (256u << 10)) return 0;
  const std::string source(reinterpret_cast<const char*>(data), size);
  fx::Effect effect;
  std::string errors;
  if (!fx::ParseEffectSource(source, "pshaders/fuzz.fx", {}, &effect, &errors)) return 0;
  // The parsed effect holds no shaders for its compile requests: only the
  // tables the parser fills are checked through the compiled form.
  for (fx::State& s : effect.states) s.shader = -1;
  for (fx::State& s : effect.states)
    if (fx::IndexedShaderState(s)) s.data.assign(s.data.size(), 0xFFFFFFFFu);
  const std::vector<uint8_t> bytes = fx::SerializeEffect(effect);
  fx::Effect back;
  std::string why;
  if (!fx::DeserializeEffect(bytes.data(), bytes.size(), &back, &why)) __builtin_trap();
  return 0;
}
