// Forms effect authors write that go past plain declarations and constant
// states, on the null device: shader arrays indexed by a parameter, state
// values given as expressions, asm constants with a sign standing apart,
// comma-separated declarations, and numbers too big for a state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EffectTestFixture.h"

namespace {

// Runs the compiler with no device passed in, so a test can look straight into the fx::Effect
// tables; states that must reach the device go through Create instead.
bool Compile(const std::string& source, fx::Effect* e, std::string* errors) {
  return CompileEffectAs("forms.fx", source, e, errors);
}

// Reads the four bytes of v as a float, so 0xBF800000 gives -1.0f. The copy through memcpy keeps
// clear of the aliasing rule that a pointer cast would break.
float Bits(uint32_t v) {
  float f;
  memcpy(&f, &v, 4);
  return f;
}

// The state of the first pass with this render state or shader kind.
const fx::State* StateOf(const fx::Effect& e, fx::StateKind kind, uint32_t state = 0) {
  // A source without a technique or pass makes at(0) throw, which gtest reports as a failure. The
  // state number counts for Render states alone, so a shader kind is found by its kind. The result
  // points into e.states and holds as long as that vector is not changed.
  for (uint32_t s : e.techniques.at(0).passes.at(0).states) {
    const fx::State& st = e.states[s];
    if (st.kind == kind && (kind != fx::StateKind::Render || st.state == state)) return &st;
  }
  return nullptr;
}

// Adds a way to read back which shader is bound: the shaders under test differ in c0.x, so that
// one float tells which array element was picked.
class EffectForms : public EffectFixture {
 protected:
  // The first def constant (c0.x) of the vertex shader the device holds.
  float BoundVertexConstant() {
    // GetVertexShader adds a reference, which the Release below gives back once the tokens are
    // copied out. The -100 returned for no shader is a value that no element of kSkinning holds.
    IDirect3DVertexShader9* vs = nullptr;
    dev()->GetVertexShader(&vs);
    if (!vs) return -100;
    UINT size = 0;
    // With a null buffer this call reports the size in bytes; the vector is then sized in
    // four-byte tokens and the second call fills it.
    vs->GetFunction(nullptr, &size);
    std::vector<DWORD> tokens(size / 4);
    vs->GetFunction(tokens.data(), &size);
    vs->Release();
    // The device keeps the whole shader and nothing past its end token.
    EXPECT_EQ(tokens.empty() ? 0u : tokens.back(), 0x0000FFFFu);
    // vs_1_1: version, def token, destination, four values.
    for (size_t i = 1; i + 5 < tokens.size(); ++i)
      if ((tokens[i] & 0xFFFF) == 81) return Bits(tokens[i + 2]);
    // Reached when the scan met no def token. The scan starts behind the version token and keeps
    // five tokens in hand after i, so reading i + 2 stays inside the vector.
    return -100;
  }
};

// Shader arrays of asm blocks whose c0.x tells the elements apart; the
// first written with signs standing apart from their numbers.
const char* kSkinning = R"(
int CurNumBones = 1;
float4 Colour = {1, 0, 0, 1};
VertexShader vsArray[3] = {
  asm { vs_1_1
        def c0, - 1, + 0.5, -0.25, - 1e1
        dcl_position v0
        mov oPos, v0 },
  asm { vs_1_1
        def c0, 2, 0, 0, 0
        dcl_position v0
        mov oPos, v0 },
  asm { vs_2_0
        def c0, 3, 0, 0, 0
        defi i0, - 2, 0, 0, 0
        dcl_position v0
        mov oPos, v0 }
};
technique Skin {
  pass P { VertexShader = vsArray[CurNumBones]; }
}
technique Constant {
  pass P { VertexShader = (vsArray[2 - 2]); }
}
)";

// Checks the same source twice: first the compiled table, where the choice of shader is still
// open, then an effect on the device, where the parameter settles it.
TEST_F(EffectForms, ShaderArrayIndexedByAParameterPicksWhenApplied) {
  fx::Effect e;
  std::string why;
  ASSERT_TRUE(Compile(kSkinning, &e, &why)) << why;
  const fx::State* st = StateOf(e, fx::StateKind::VertexShader);
  ASSERT_NE(st, nullptr);
  // Must hold before the next lines, which read param as the index parameter and data as the list
  // of shaders to pick from.
  ASSERT_TRUE(fx::IndexedShaderState(*st));
  EXPECT_EQ(e.params[st->param].name, "CurNumBones");
  ASSERT_EQ(st->data.size(), 3u);
  // The sign standing apart reads as the signed number.
  const std::vector<uint32_t>& first = e.shaders[st->data[0]].tokens;
  // Version, def token and destination take tokens 0 to 2, so the four values of c0 sit at 3 to 6
  // and seven tokens are the least that can be read here.
  ASSERT_GE(first.size(), 7u);
  EXPECT_EQ(Bits(first[3]), -1.0f);
  EXPECT_EQ(Bits(first[4]), 0.5f);
  EXPECT_EQ(Bits(first[5]), -0.25f);
  // Written as - 1e1: the sign belongs to the whole number with its exponent, which gives -10.
  EXPECT_EQ(Bits(first[6]), -10.0f);

  ASSERT_EQ(Create(kSkinning), D3D_OK) << ErrorText();
  ASSERT_EQ(effect->SetTechnique("Skin"), D3D_OK);
  UINT passes = 0;
  // The index's value at BeginPass picks; a change before CommitChanges
  // picks again; values outside the array take the nearest element.
  const struct {
    // The array has elements 0 to 2, so 7 ends at element 2 (c0.x is 3) and -4 ends at element 0
    // (c0.x is -1).
    int bones;
    // True changes the shader inside the open pass through CommitChanges; false closes the pass
    // and begins it again, so both ways of applying the index are covered.
    bool commit;
    float c0;
  } steps[] = {{1, false, 2}, {2, true, 3}, {0, true, -1}, {7, false, 3}, {-4, true, -1}};
  // One Begin serves all the steps; the loop opens and closes passes inside it.
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.bones);
    ASSERT_EQ(effect->SetInt("CurNumBones", step.bones), D3D_OK);
    if (step.commit) {
      ASSERT_EQ(effect->CommitChanges(), D3D_OK);
    } else {
      // The first step comes here with no pass open yet, so the result of EndPass is not checked.
      effect->EndPass();
      ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    }
    EXPECT_EQ(BoundVertexConstant(), step.c0);
  }
  effect->EndPass();
  // The technique has to be ended before the next SetTechnique, which is refused while an effect
  // is begun.
  effect->End();
  // CurNumBones appears nowhere but in the index of a shader state, and that alone must make it
  // count as used by the technique.
  EXPECT_TRUE(effect->IsParameterUsed("CurNumBones", effect->GetTechniqueByName("Skin")));
  EXPECT_EQ(effect->ValidateTechnique(effect->GetTechniqueByName("Skin")), D3D_OK);

  // A constant index still picks when compiling.
  ASSERT_EQ(effect->SetTechnique("Constant"), D3D_OK);
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  // The index 2 - 2 folds to 0 and the brackets around the whole value change nothing, so element
  // 0 with c0.x of -1 is bound.
  EXPECT_EQ(BoundVertexConstant(), -1.0f);
  effect->EndPass();
  effect->End();
}

// Plain reads no sampler and Sampled reads Samp, so switching between them inside a pass shows
// whether the sampler's states follow the shader.
TEST_F(EffectForms, AShaderPickedAtCommitGetsItsSamplerStates) {
  const std::string source = R"(
texture Tex;
sampler2D Samp = sampler_state { Texture = <Tex>; MaxAnisotropy = 7; };
float4 Plain() : COLOR { return 1; }
float4 Sampled(float2 uv : TEXCOORD0) : COLOR { return tex2D(Samp, uv); }
int Pick = 0;
PixelShader Shades[2] = { compile ps_2_0 Plain(), compile ps_2_0 Sampled() };
technique T { pass { PixelShader = Shades[Pick]; } }
)";
  ASSERT_EQ(Create(source), D3D_OK) << ErrorText();
  // Sets a known value that differs from the sampler's 7, so each later read tells whether the
  // effect or the device's earlier state is in force.
  dev()->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 1);
  UINT passes = 0;
  // Flags of 0 make Begin save the device state. Pick is 0 at this point, so the save must also
  // take in the sampler of Shades[1], which is not bound yet.
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  DWORD v = 0;
  dev()->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &v);
  // Pick is 0 and Plain is bound, so MaxAnisotropy of Samp has not been applied and the 1 set
  // above still stands.
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(effect->SetInt("Pick", 1), D3D_OK);
  // Binds Sampled in the open pass; the states of Samp must go to stage 0 in the same call, or the
  // shader would sample with the old settings.
  ASSERT_EQ(effect->CommitChanges(), D3D_OK);
  dev()->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &v);
  EXPECT_EQ(v, 7u);
  effect->EndPass();
  effect->End();
  // The saved state comes back, samplers of every element included.
  dev()->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &v);
  EXPECT_EQ(v, 1u);
}

// Fur-style states: expressions of constants fold into the value, those
// reading parameters are evaluated each time the state is applied.
const char* kExpressions = R"(
static const int Layers = 4, Step = 256 / Layers;
float FurLayer = 2;
float4 Fur = {0.5, 0.25, 0, 0};
int Bias[2] = {3, 8};
technique Fur {
  pass P {
    AlphaRef = FurLayer * Step - 1;
    PointSize = Fur.y * 8 + FurLayer / 4;
    FogStart = -(1 + 1) * 0.5;
    FogEnd = 2 * 3.5;
    StencilRef = (Bias[1] + 1) * 2;
    ColorWriteEnable = RED | GREEN | (BLUE & 0);
    BlendFactor = 0xFF000000 | 0x102030;
    SrcBlend = ONE;
    AlphaTestEnable = TRUE;
    DepthBias = (FurLayer);
    MipMapLodBias[0] = FurLayer;
  }
}
)";

// The first half looks at how the compiler stored each state, the second applies the pass and
// changes parameters to see the stored programs evaluated again.
TEST_F(EffectForms, StateExpressionsFoldOrFollowTheirParameters) {
  fx::Effect e;
  std::string why;
  ASSERT_TRUE(Compile(kExpressions, &e, &why)) << why;
  const struct {
    uint32_t state;
    bool program;  // kept as a program (reads parameters)
    // Compared for folded rows alone; the rows kept as programs carry a 0 that is not looked at.
    uint32_t value;
  } folded[] = {
      {D3DRS_ALPHAREF, true, 0},
      {D3DRS_POINTSIZE, true, 0},
      {D3DRS_FOGSTART, false, 0xBF800000u},  // -1.0f
      {D3DRS_FOGEND, false, 0x40E00000u},    // 7.0f
      {D3DRS_STENCILREF, true, 0},
      {D3DRS_COLORWRITEENABLE, false, 3},
      {D3DRS_BLENDFACTOR, false, 0xFF102030u},
      {D3DRS_SRCBLEND, false, D3DBLEND_ONE},
      {D3DRS_ALPHATESTENABLE, false, 1},
  };
  // The folded values by hand: -(1 + 1) * 0.5 is -1, 2 * 3.5 is 7, RED | GREEN | (BLUE & 0) is 1 |
  // 2 | 0 = 3, and 0xFF000000 | 0x102030 is 0xFF102030.
  for (const auto& f : folded) {
    SCOPED_TRACE(f.state);
    const fx::State* st = StateOf(e, fx::StateKind::Render, f.state);
    ASSERT_NE(st, nullptr);
    // A state whose data is not empty carries a program; a folded one has its result in value and
    // leaves data empty.
    EXPECT_EQ(!st->data.empty(), f.program);
    if (!f.program) {
      EXPECT_EQ(st->value, f.value);
    }
  }
  // A bracketed parameter alone stays a parameter reference.
  const fx::State* bias = StateOf(e, fx::StateKind::Render, D3DRS_DEPTHBIAS);
  ASSERT_NE(bias, nullptr);
  EXPECT_TRUE(bias->data.empty());
  EXPECT_EQ(e.params.at(bias->param).name, "FurLayer");

  ASSERT_EQ(Create(kExpressions), D3D_OK) << ErrorText();
  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  DWORD v = 0;
  dev()->GetRenderState(D3DRS_ALPHAREF, &v);
  // Step is 256 / 4 = 64 and FurLayer starts at 2, so AlphaRef is 127.
  EXPECT_EQ(v, 2u * 64 - 1);
  dev()->GetRenderState(D3DRS_POINTSIZE, &v);
  // Fur.y * 8 is 0.25 * 8 = 2, and FurLayer / 4 adds 0.5. The division must be done in floats, or
  // the half would be lost.
  EXPECT_EQ(Bits(v), 2.5f);
  dev()->GetRenderState(D3DRS_STENCILREF, &v);
  // Bias[1] is 8, so (8 + 1) * 2 = 18.
  EXPECT_EQ(v, 18u);
  // A float sampler state takes a float parameter as a float.
  dev()->GetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, &v);
  EXPECT_EQ(Bits(v), 2.0f);
  // The next layer: the states follow at CommitChanges.
  ASSERT_EQ(effect->SetFloat("FurLayer", 3), D3D_OK);
  // The expression reads element 1 alone, so the new StencilRef is (20 + 1) * 2 = 42.
  const int bias2[2] = {3, 20};
  ASSERT_EQ(effect->SetIntArray("Bias", bias2, 2), D3D_OK);
  ASSERT_EQ(effect->CommitChanges(), D3D_OK);
  dev()->GetRenderState(D3DRS_ALPHAREF, &v);
  EXPECT_EQ(v, 3u * 64 - 1);
  dev()->GetRenderState(D3DRS_POINTSIZE, &v);
  // Fur.y * 8 stays 2 and FurLayer / 4 is now 0.75.
  EXPECT_EQ(Bits(v), 2.75f);
  dev()->GetRenderState(D3DRS_STENCILREF, &v);
  EXPECT_EQ(v, 42u);
  // Values past a state's range are clamped, never wrapped.
  ASSERT_EQ(effect->SetFloat("FurLayer", 1e30f), D3D_OK);
  ASSERT_EQ(effect->CommitChanges(), D3D_OK);
  dev()->GetRenderState(D3DRS_ALPHAREF, &v);
  // 1e30 * 64 - 1 is far above 32 bits. C++ leaves the conversion of such a float to an integer
  // undefined, so the limit has to be applied before converting.
  EXPECT_EQ(v, 0xFFFFFFFFu);
  effect->EndPass();
  effect->End();
  // Bias is read inside an expression and nowhere else in the technique, and must still be
  // reported as used.
  EXPECT_TRUE(effect->IsParameterUsed("Bias", effect->GetTechniqueByName("Fur")));
}

// Every name in a comma list must come out as a parameter of its own, with its own array size,
// initializer and annotations, while sharing the type written once.
TEST_F(EffectForms, CommaSeparatedDeclarations) {
  const std::string source = R"(
float A = 1, B = -2.5, C[2] = {3, 4};
sampler S0, S1;
texture T0 < string Name = "first", Kind = "colour"; float Min = 0, Max = 1; >, T1;
static const int N = 2, M = N * 3;
static float Scratch = 1, Other;
float Wide[M];
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(S0, uv) + tex2D(S1, uv) * A * B + C[1]; }
technique T { pass { PixelShader = compile ps_2_0 PS(); } }
)";
  fx::Effect e;
  std::string why;
  ASSERT_TRUE(Compile(source, &e, &why)) << why;
  const struct {
    const char* name;
    uint32_t type;
    // 0 means no array, which differs from an array of one. Wide gets 6 because its size M is N *
    // 3 with N = 2.
    uint32_t elements;
    // Looked at for float rows alone; Wide has no initializer and must start at 0.
    float first;
  } params[] = {{"A", D3DXPT_FLOAT, 0, 1},       {"B", D3DXPT_FLOAT, 0, -2.5f},
                {"C", D3DXPT_FLOAT, 2, 3},       {"S0", D3DXPT_SAMPLER, 0, 0},
                {"S1", D3DXPT_SAMPLER, 0, 0},    {"T0", D3DXPT_TEXTURE, 0, 0},
                {"T1", D3DXPT_TEXTURE, 0, 0},    {"Wide", D3DXPT_FLOAT, 6, 0}};
  for (const auto& p : params) {
    SCOPED_TRACE(p.name);
    const fx::Param* found = ParamNamed(e, p.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->type, p.type);
    EXPECT_EQ(found->elements, p.elements);
    if (p.type == D3DXPT_FLOAT) {
      // Parameter values are stored as 32-bit words, so a float has to be turned back from its
      // bits before comparing.
      EXPECT_EQ(Bits(found->value.at(0)), p.first);
    }
  }
  const fx::Param* t0 = ParamNamed(e, "T0");
  std::vector<std::string> annotations;
  // Annotations live in the same params table as the parameters, and T0 holds their indices.
  for (uint32_t a : t0->annotations) annotations.push_back(e.params[a].name);
  // The order is that of the source, across both separators: the comma carries on with the type
  // string or float, the semicolon starts a new type.
  EXPECT_EQ(annotations, (std::vector<std::string>{"Name", "Kind", "Min", "Max"}));
  EXPECT_EQ(e.params[t0->annotations[1]].text, "colour");
  EXPECT_EQ(Bits(e.params[t0->annotations[3]].value.at(0)), 1.0f);
  ASSERT_EQ(e.shaders.size(), 1u);
  // PS samples S0 and S1, so both names declared in one list must be bound to the one compiled
  // shader.
  EXPECT_EQ(e.shaders[0].samplers.size(), 2u);
}

// Vector and matrix state values written as expressions, and shaders set
// to NULL in any letter case.
TEST_F(EffectForms, VectorStateExpressionsAndNullShadersInAnyCase) {
  // A scalar spreads over all components of the vector or matrix it meets, and a three-component
  // colour is filled up with an alpha of 1. The NULL shaders are written once as Null and once as
  // (null).
  const std::string source = R"(
technique T { pass {
  MaterialDiffuse = float4(1, 0.5, 0.25, 1) * 0.5;
  MaterialAmbient = 2 * float3(0.25, 0.125, 0.5);
  MaterialSpecular = float4(float3(0.2, 0.4, 0.6) * 0.5, 1);
  MaterialEmissive = float(float3(0.5, 1, 1)) * float4(1, 1, 1, 1);
  LightDiffuse[0] = (float4(1, 1, 1, 1) - float4(0.5, 0.25, 0, 0)) * float4(2, 2, 2, 1);
  VertexShaderConstant[4] = float4(1, 2, 3, 4) * 2 + -1;
  WorldTransform[0] = float4x4(1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1) * 2;
  VertexShader = Null;
  PixelShader = (null);
} }
)";
  ASSERT_EQ(Create(source), D3D_OK) << ErrorText();
  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  D3DMATERIAL9 m{};
  dev()->GetMaterial(&m);
  const struct {
    const char* name;
    D3DCOLORVALUE got;
    // Ambient is 2 * (0.25, 0.125, 0.5) = (0.5, 0.25, 1). For emissive, float(float3(0.5, 1, 1))
    // keeps the first component, and 0.5 times four ones gives 0.5 throughout.
    float want[4];
  } colours[] = {{"diffuse", m.Diffuse, {0.5f, 0.25f, 0.125f, 0.5f}},
                 {"ambient (three values: opaque)", m.Ambient, {0.5f, 0.25f, 1.0f, 1.0f}},
                 {"specular", m.Specular, {0.1f, 0.2f, 0.3f, 1.0f}},
                 {"emissive", m.Emissive, {0.5f, 0.5f, 0.5f, 0.5f}}};
  for (const auto& c : colours) {
    SCOPED_TRACE(c.name);
    // Compared with a small tolerance, because products such as 0.2 * 0.5 are not exact in binary
    // floats.
    EXPECT_FLOAT_EQ(c.got.r, c.want[0]);
    EXPECT_FLOAT_EQ(c.got.g, c.want[1]);
    EXPECT_FLOAT_EQ(c.got.b, c.want[2]);
    EXPECT_FLOAT_EQ(c.got.a, c.want[3]);
  }
  D3DLIGHT9 light{};
  dev()->GetLight(0, &light);
  // (1, 1, 1, 1) - (0.5, 0.25, 0, 0) is (0.5, 0.75, 1, 1), and times (2, 2, 2, 1) that gives (1,
  // 1.5, 2, 1).
  EXPECT_FLOAT_EQ(light.Diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(light.Diffuse.g, 1.5f);
  EXPECT_FLOAT_EQ(light.Diffuse.b, 2.0f);
  EXPECT_FLOAT_EQ(light.Diffuse.a, 1.0f);
  float c[4] = {};
  dev()->GetVertexShaderConstantF(4, c, 1);
  // (1, 2, 3, 4) * 2 is (2, 4, 6, 8), and adding -1 to each component gives 1, 3, 5, 7.
  EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{1, 3, 5, 7}));
  D3DMATRIX world{};
  dev()->GetTransform(D3DTS_WORLD, &world);
  EXPECT_EQ(world.m[0][0], 2.0f);
  EXPECT_EQ(world.m[3][3], 2.0f);
  EXPECT_EQ(world.m[0][1], 0.0f);
  // Both pointers start out as something other than null and are not dereferenced, so a null
  // afterwards can come only from the device writing it.
  IDirect3DVertexShader9* vs = reinterpret_cast<IDirect3DVertexShader9*>(1);
  IDirect3DPixelShader9* ps = reinterpret_cast<IDirect3DPixelShader9*>(1);
  dev()->GetVertexShader(&vs);
  dev()->GetPixelShader(&ps);
  EXPECT_EQ(vs, nullptr);
  EXPECT_EQ(ps, nullptr);
  effect->EndPass();
  effect->End();
}

// What each form refuses, with the message naming the reason.
TEST_F(EffectForms, RefusedFormsSayWhy) {
  // Put in front of each refused source; it declares the int, the vector, the texture and the
  // shader array that the rows misuse.
  const std::string head = R"(
int Pick = 0;
float4 Colour;
texture Tex;
float4 PS(uniform float k) : COLOR { return k; }
PixelShader Shades[2] = { compile ps_2_0 PS(0.5), compile ps_2_0 PS(1.0) };
)";
  const struct {
    // Some rows fail on the result and not on a number as written: 4294967295 + 1 and 65536 *
    // 65536 both pass the largest 32-bit value, and 1e30 * 1e30 passes the float range though each
    // factor fits.
    std::string source;
    // A part of the expected error text, so the compiler may put the file name or position around
    // it.
    const char* message;
  } bad[] = {
      // Numbers no state can hold (the compiler once converted them anyway).
      {"technique T { pass { AlphaRef = 1e39; } }", "out of range"},
      {"technique T { pass { AlphaRef = -1e39; } }", "out of range"},
      {"technique T { pass { FogStart = 1e39; } }", "out of range"},
      {"technique T { pass { AlphaRef = 4294967295 + 1; } }", "out of range"},
      {"technique T { pass { AlphaRef = 0xFFFFFFFF * 2; } }", "out of range"},
      {"technique T { pass { AlphaRef = 65536 * 65536; } }", "out of range"},
      {"technique T { pass { PointSize = 1e30 * 1e30; } }", "out of range"},
      {"technique T { pass { PointSize = 1e999; } }", "out of range"},
      {"float Huge = 1e39;", "number out of range"},
      {"const float Big = 3e38; float Sized[~Big];", "constant out of range"},
      {"float4 Huge = {0, 1, -1e39, 0};", "number out of range"},
      // Expressions over what is no number.
      {"technique T { pass { AlphaRef = Tex * 2; } }", "not a numeric parameter"},
      {"technique T { pass { AlphaRef = Nothing * 2; } }", "unknown value 'Nothing'"},
      {"technique T { pass { AlphaRef = Colour.q; } }", "component expected"},
      {"technique T { pass { AlphaRef = (1 + 2; } }", "')' expected"},
      {"technique T { pass { AlphaRef = 2 *; } }", "state value expected"},
      {"technique T { pass { AlphaRef = " + std::string(80, '(') + "1" + std::string(80, ')') +
           "; } }",
       "too deep"},
      // Vector values: what no colour or register can hold.
      {"technique T { pass { MaterialDiffuse = float4(1, 1, 1, 1) / 0; } }", "division by zero"},
      {"technique T { pass { MaterialDiffuse = float4(1, 1, 1, 1) * 1e38 * 1e38; } }", "out of range"},
      {"technique T { pass { MaterialDiffuse = float4(1, 1, 1, 1) * ; } }", "value expected"},
      {"technique T { pass { MaterialDiffuse = float4(1, 1, 1, 1; } }", "')' expected"},
      {"technique T { pass { MaterialDiffuse = " + std::string(80, '(') + "1" + std::string(80, ')') +
           "; } }",
       "too deep"},
      // Shader arrays indexed by what is no scalar number, or stored.
      {"technique T { pass { PixelShader = Shades[Colour]; } }", "not a numeric scalar"},
      {"technique T { pass { PixelShader = Shades[Tex]; } }", "not a numeric scalar"},
      {"PixelShader Stored = Shades[Pick];", "cannot be stored"},
      {"technique T { pass { PixelShader = Shades[Missing]; } }", "constant or a parameter"},
      // Included files stay in the source's folder or below it.
      {"#include \"/etc/hostname\"\n", "/etc/hostname"},
      {"#include \"../outside.fxh\"\n", "../outside.fxh"},
      {"#include \"sub/../../outside.fxh\"\n", "sub/../../outside.fxh"},
      // Annotations: a comma needs a name after it.
      {"float X < float A = 1, ; >;", "annotation name expected"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.source);
    // A new effect and text for each row, so a message left by an earlier row cannot satisfy a
    // later one.
    fx::Effect e;
    std::string why;
    EXPECT_FALSE(Compile(head + b.source, &e, &why));
    EXPECT_NE(why.find(b.message), std::string::npos) << why;
  }
}

// The compiled form of the new states is checked like the rest: a program
// or shader list that reaches past the tables is refused.
TEST_F(EffectForms, CompiledFormsOfPickedShadersAndExpressionsAreChecked) {
  // skin and fur stay intact as the sources for damaged copies; out and why are shared by the
  // checks and overwritten by them.
  fx::Effect skin, fur, out;
  std::string why;
  ASSERT_TRUE(Compile(kSkinning, &skin, &why)) << why;
  ASSERT_TRUE(Compile(kExpressions, &fur, &why)) << why;
  // The undamaged forms must be read back and written again byte for byte first; otherwise the
  // refusals below would prove nothing about the damage.
  for (const fx::Effect* e : {&skin, &fur}) {
    const std::vector<uint8_t> bytes = fx::SerializeEffect(*e);
    ASSERT_TRUE(fx::DeserializeEffect(bytes.data(), bytes.size(), &out, &why)) << why;
    EXPECT_EQ(fx::SerializeEffect(out), bytes);
  }
  // Damage is done to the tables and then serialized, so the layout and counts are right and the
  // reader has to notice the bad contents.
  auto refused = [&](const fx::Effect& e) {
    const std::vector<uint8_t> b = fx::SerializeEffect(e);
    return !fx::DeserializeEffect(b.data(), b.size(), &out, &why);
  };
  // Returns a reference into the effect it is given, so a caller must hand it a copy, or skin
  // itself would be changed for the later checks.
  auto picked = [](fx::Effect& e) -> fx::State& {
    for (fx::State& s : e.states)
      if (fx::IndexedShaderState(s)) return s;
    return e.states.at(0);
  };
  auto program = [](fx::Effect& e) -> fx::State& {
    for (fx::State& s : e.states)
      if (fx::ScalarState(s) && !s.data.empty()) return s;
    return e.states.at(0);
  };
  using Op = fx::ExprOp;
  const auto op = [](Op o) { return static_cast<uint32_t>(o); };
  // The distance from the start of the table is the parameter's index. It holds for the copies of
  // fur as well, as copying keeps the order.
  const uint32_t furLayer = static_cast<uint32_t>(ParamNamed(fur, "FurLayer") - fur.params.data());
  const struct {
    const char* what;
    // The words of a program in postfix order. A Param takes two words after it, the parameter's
    // index and the unit within its value; FurLayer is one float, so unit 1 lies past its end.
    std::vector<uint32_t> data;
  } badPrograms[] = {
      {"unknown operation", {99}},
      {"stack runs dry", {op(Op::Add)}},
      {"two values left", {op(Op::Param), furLayer, 0, op(Op::Param), furLayer, 0}},
      {"number cut short", {op(Op::Number), 0}},
      {"unit past the value", {op(Op::Param), furLayer, 1}},
      {"parameter past the table", {op(Op::Param), 100000, 0}},
      {"negation of nothing", {op(Op::Negate)}},
  };
  for (const auto& b : badPrograms) {
    SCOPED_TRACE(b.what);
    fx::Effect e = fur;
    program(e).data = b.data;
    EXPECT_TRUE(refused(e));
  }
  {
    fx::Effect e = fur;
    std::vector<uint32_t> deep;
    // Pushes one value more than the limit, and the Adds below bring them down to a single result.
    // With a limit of 2 that is three values and two Adds: well formed in every way but depth.
    for (size_t i = 0; i <= fx::kMaxExprDepth; ++i) deep.insert(deep.end(), {op(Op::Param), furLayer, 0});
    for (size_t i = 0; i < fx::kMaxExprDepth; ++i) deep.push_back(op(Op::Add));
    program(e).data = deep;
    EXPECT_TRUE(refused(e));
  }
  const struct {
    const char* what;
    // Indices into e.shaders, where -1 stands for NULL; 0xFFFFFFFE is -2 when read as signed, and
    // 99 is past the three shaders of kSkinning.
    std::vector<uint32_t> data;
  } badLists[] = {
      {"shader past the table", {0, 1, 99}},
      {"shader below NULL", {0, 0xFFFFFFFEu}},
      {"empty list", {}},
  };
  for (const auto& b : badLists) {
    SCOPED_TRACE(b.what);
    fx::Effect e = skin;
    picked(e).data = b.data;
    EXPECT_TRUE(refused(e));
  }
  fx::Effect stage = skin;
  // The list still names vertex shaders, so the indices are in range and the mismatch with the
  // pixel stage is what must be refused.
  picked(stage).kind = fx::StateKind::PixelShader;
  EXPECT_TRUE(refused(stage));
}

}  // namespace
