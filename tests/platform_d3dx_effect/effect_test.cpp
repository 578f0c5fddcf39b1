// The effect framework on the null device: the parsed tables (parameters,
// annotations, techniques, passes, states), the GLSL of a small effect and
// its constant registers, parameter handles and values, passes applying their
// states, the error paths, and the compiled form with corrupt inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EffectTestDevice.h"
#include "TestFiles.h"
#include "platform/d3dx/d3dx_effect.h"
#include "platform/d3dx/d3dx_effect_data.h"

namespace {

// The tests depend on the order and number of things in here: states[8] of P0 is its vertex
// shader, and constants[2] of that shader is Color. Adding or moving a declaration or state means
// going through those numbers again.
const char* kEffect = R"(
// A small effect in the style of the game's files.
#define TAPS 4
float4x4 WorldViewProj : WORLDVIEWPROJECTION < string UIName = "wvp"; int Order = 3; >;
row_major float4x4 Bones[2];
float4 Color = {1, 0.5, 0.25, 1};
float4 Taps[TAPS];
float Scale = 2;
bool UseTexture = true;
int Mode = 1;
texture DiffuseTex < string File = "stone.dds"; >;
sampler2D DiffuseSampler = sampler_state {
  Texture = <DiffuseTex>;
  MinFilter = LINEAR; MagFilter = POINT; MipFilter = NONE;
  AddressU = CLAMP; AddressV = WRAP;
};
static const float kHalf = 0.5;

struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };

VSOut VS(float4 p : POSITION, float2 uv : TEXCOORD0, uniform float k) {
  VSOut o;
  o.pos = mul(p, WorldViewProj) + mul(p, Bones[1]) * kHalf;
  o.uv = uv * k * Scale + Taps[Mode].xy;
  o.col = Color;
  return o;
}

float4 PS(float2 uv : TEXCOORD0, float4 c : COLOR0) : COLOR {
#ifdef GLOW
  return c * 2;
#else
  return UseTexture ? tex2D(DiffuseSampler, uv) * c : c;
#endif
}

technique Plain < string Mode = "default"; > {
  pass P0 < float Weight = 0.75; > {
    ZEnable = true; ZWriteEnable = FALSE; CullMode = CCW;
    AlphaBlendEnable = TRUE; SrcBlend = SRCALPHA; DestBlend = INVSRCALPHA;
    ColorWriteEnable = RED | GREEN | BLUE;
    DepthBias = -0.5;
    VertexShader = compile vs_2_0 VS(3.0);
    PixelShader = compile ps_2_0 PS();
  }
  pass P1 {
    AlphaRef = 0x80; AlphaFunc = GREATEREQUAL;
    VertexShader = compile vs_2_0 VS(3.0);
    PixelShader = compile ps_3_0 PS();
  }
}
technique Fixed { pass { Lighting = FALSE; Texture[0] = <DiffuseTex>; MinFilter[0] = ANISOTROPIC; VertexShader = NULL; PixelShader = NULL; } }
)";

// Gives each test its own device and at most one effect with its error buffer; a test leaves both
// to TearDown unless it releases them itself.
class Effects : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp makes gtest skip the test body, so the tests can use the device
  // without checking it.
  void SetUp() override { ASSERT_NE(device.get(), nullptr); }
  // Runs before the members are destroyed, so the effect and the buffer are let go while the
  // device still exists.
  void TearDown() override {
    SafeRelease(effect);
    SafeRelease(errors);
  }
  // Releases what an earlier call left, so a test may call it in a loop. The length is passed
  // without the terminating zero, so the source is bounded by its size.
  HRESULT Create(const std::string& source, const D3DXMACRO* defines = nullptr) {
    SafeRelease(effect);
    SafeRelease(errors);
    return D3DXCreateEffect(device.get(), source.data(), static_cast<UINT>(source.size()), defines,
                            nullptr, D3DXFX_NOT_CLONEABLE, nullptr, &effect, &errors);
  }
  // The buffer may be null, as after a clean compile, and the text is then empty; this lets tests
  // stream it into any assertion.
  std::string ErrorText() const {
    return errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
  }

  EffectTestDevice device;
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
};

// Gives the tables without a device. It uses EXPECT because ASSERT cannot be used in a function
// that returns a value, so after a failed compile the test carries on with whatever e holds.
fx::Effect Compiled(const std::string& source,
                    const std::vector<std::pair<std::string, std::string>>& defines = {}) {
  fx::Effect e;
  std::string errors;
  EXPECT_TRUE(fx::CompileEffectSource(source, "test.fx", defines, &e, &errors)) << errors;
  return e;
}

// Walks the parameters in order of declaration and compares each description, then reads
// annotations and default values through the public getters.
TEST_F(Effects, ParametersAndAnnotationsAreRecorded) {
  ASSERT_EQ(Create(kEffect), D3D_OK) << ErrorText();
  D3DXEFFECT_DESC desc{};
  effect->GetDesc(&desc);
  EXPECT_EQ(desc.Parameters, 9u);  // the static constant is no parameter
  EXPECT_EQ(desc.Techniques, 2u);

  struct Row {
    const char* name;
    D3DXPARAMETER_CLASS cls;
    D3DXPARAMETER_TYPE type;
    UINT rows, columns, elements, annotations;
  };
  // Elements is 0 for what is no array; Taps gets 4 from the TAPS macro. Bones is of the row class
  // because of row_major, while WorldViewProj without the keyword is of the column class.
  const Row rows[] = {
      {"WorldViewProj", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4, 0, 2},
      {"Bones", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 4, 2, 0},
      {"Color", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 0, 0},
      {"Taps", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 4, 0},
      {"Scale", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 0, 0},
      {"UseTexture", D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 0, 0},
      {"Mode", D3DXPC_SCALAR, D3DXPT_INT, 1, 1, 0, 0},
      {"DiffuseTex", D3DXPC_OBJECT, D3DXPT_TEXTURE, 1, 1, 0, 1},
      {"DiffuseSampler", D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 1, 1, 0, 0},
  };
  for (UINT i = 0; i < 9; ++i) {
    SCOPED_TRACE(rows[i].name);
    D3DXHANDLE h = effect->GetParameter(nullptr, i);
    ASSERT_NE(h, nullptr);
    // Looking up by index and by name must give the same handle, as the tests compare handles
    // directly.
    EXPECT_EQ(h, effect->GetParameterByName(nullptr, rows[i].name));
    D3DXPARAMETER_DESC p{};
    ASSERT_EQ(effect->GetParameterDesc(h, &p), D3D_OK);
    EXPECT_STREQ(p.Name, rows[i].name);
    EXPECT_EQ(p.Class, rows[i].cls);
    EXPECT_EQ(p.Type, rows[i].type);
    EXPECT_EQ(p.Rows, rows[i].rows);
    EXPECT_EQ(p.Columns, rows[i].columns);
    EXPECT_EQ(p.Elements, rows[i].elements);
    EXPECT_EQ(p.Annotations, rows[i].annotations);
  }
  // The source spells this semantic in capitals, so the lookup has to ignore letter case.
  D3DXHANDLE wvp = effect->GetParameterBySemantic(nullptr, "WorldViewProjection");
  EXPECT_EQ(wvp, effect->GetParameterByName(nullptr, "WorldViewProj"));
  const char* text = nullptr;
  ASSERT_EQ(effect->GetString(effect->GetAnnotationByName(wvp, "UIName"), &text), D3D_OK);
  EXPECT_STREQ(text, "wvp");
  INT order = 0;
  // Annotations are counted from 0 in source order, so index 1 is Order.
  EXPECT_EQ(effect->GetInt(effect->GetAnnotation(wvp, 1), &order), D3D_OK);
  EXPECT_EQ(order, 3);
  // A static constant cannot be set from outside, so its name is not found, just like a name that
  // does not exist.
  EXPECT_EQ(effect->GetParameterByName(nullptr, "kHalf"), nullptr);
  EXPECT_EQ(effect->GetParameterByName(nullptr, "Missing"), nullptr);

  // Default values from the initializers.
  D3DXVECTOR4 color;
  // A name may be passed where a handle is expected, which the calls here and in later tests rely
  // on.
  ASSERT_EQ(effect->GetVector("Color", &color), D3D_OK);
  EXPECT_EQ(color.x, 1.0f);
  EXPECT_EQ(color.y, 0.5f);
  EXPECT_EQ(color.z, 0.25f);
  float scale = 0;
  EXPECT_EQ(effect->GetFloat("Scale", &scale), D3D_OK);
  EXPECT_EQ(scale, 2.0f);
  BOOL use = FALSE;
  EXPECT_EQ(effect->GetBool("UseTexture", &use), D3D_OK);
  EXPECT_TRUE(use);
}

// Techniques, passes and their annotations are found by index and by name, and an index past the
// end gives null.
TEST_F(Effects, TechniquesPassesAndAnnotations) {
  ASSERT_EQ(Create(kEffect), D3D_OK) << ErrorText();
  D3DXHANDLE plain = effect->GetTechniqueByName("Plain");
  ASSERT_NE(plain, nullptr);
  // Index order is source order: Plain is 0 and Fixed is 1.
  EXPECT_EQ(plain, effect->GetTechnique(0));
  EXPECT_EQ(effect->GetTechnique(1), effect->GetTechniqueByName("Fixed"));
  EXPECT_EQ(effect->GetTechnique(2), nullptr);
  EXPECT_EQ(effect->GetTechniqueByName("None"), nullptr);
  D3DXTECHNIQUE_DESC t{};
  ASSERT_EQ(effect->GetTechniqueDesc(plain, &t), D3D_OK);
  EXPECT_STREQ(t.Name, "Plain");
  EXPECT_EQ(t.Passes, 2u);
  EXPECT_EQ(t.Annotations, 1u);
  const char* mode = nullptr;
  // Plain has an annotation called Mode and the effect has a parameter called Mode; searching
  // under the technique's handle must find the string.
  effect->GetString(effect->GetAnnotationByName(plain, "Mode"), &mode);
  EXPECT_STREQ(mode, "default");

  D3DXHANDLE p0 = effect->GetPass(plain, 0);
  EXPECT_EQ(p0, effect->GetPassByName(plain, "P0"));
  D3DXPASS_DESC pd{};
  ASSERT_EQ(effect->GetPassDesc(p0, &pd), D3D_OK);
  EXPECT_STREQ(pd.Name, "P0");
  float weight = 0;
  effect->GetFloat(effect->GetAnnotationByName(p0, "Weight"), &weight);
  EXPECT_EQ(weight, 0.75f);
  EXPECT_EQ(effect->GetPass(plain, 2), nullptr);
  // A technique handle is not a parameter handle and the other way round.
  EXPECT_EQ(effect->GetParameterDesc(plain, nullptr), D3DERR_INVALIDCALL);
  // Parameter 0 exists, so the call can fail only because the handle is of the wrong kind.
  EXPECT_EQ(effect->SetTechnique(effect->GetParameter(nullptr, 0)), D3DERR_INVALIDCALL);
}

// Looks at the compiled tables alone, with no effect created on the device.
TEST_F(Effects, StateTableOfAPass) {
  const fx::Effect e = Compiled(kEffect);
  ASSERT_EQ(e.techniques.size(), 2u);
  const fx::Pass& p0 = e.techniques[0].passes[0];
  struct Expect {
    fx::StateKind kind;
    uint32_t state, value;
  };
  float bias = -0.5f;
  uint32_t biasBits;
  // Float states are kept as their bits, so the expected value of DepthBias is the bit pattern of
  // -0.5f, 0xBF000000, and not a converted integer.
  memcpy(&biasBits, &bias, 4);
  // In the order P0 writes them, which the loop below relies on. ColorWriteEnable is RED | GREEN |
  // BLUE = 1 | 2 | 4 = 7.
  const Expect expected[] = {
      {fx::StateKind::Render, D3DRS_ZENABLE, 1},
      {fx::StateKind::Render, D3DRS_ZWRITEENABLE, 0},
      {fx::StateKind::Render, D3DRS_CULLMODE, D3DCULL_CCW},
      {fx::StateKind::Render, D3DRS_ALPHABLENDENABLE, 1},
      {fx::StateKind::Render, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
      {fx::StateKind::Render, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {fx::StateKind::Render, D3DRS_COLORWRITEENABLE, 7},
      {fx::StateKind::Render, D3DRS_DEPTHBIAS, biasBits},
  };
  // Eight render states and two shaders. The ASSERT guards the fixed indices 0 to 9 used below.
  ASSERT_EQ(p0.states.size(), 10u);
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // A pass holds indices into e.states and not the states themselves, so each one takes two
    // steps to reach.
    const fx::State& s = e.states[p0.states[i]];
    EXPECT_EQ(s.kind, expected[i].kind);
    EXPECT_EQ(s.state, expected[i].state);
    EXPECT_EQ(s.value, expected[i].value);
  }
  const fx::State& vs = e.states[p0.states[8]];
  const fx::State& ps = e.states[p0.states[9]];
  EXPECT_EQ(vs.kind, fx::StateKind::VertexShader);
  EXPECT_EQ(ps.kind, fx::StateKind::PixelShader);
  // The same compile in two passes is one shader; another profile is another.
  const fx::Pass& p1 = e.techniques[0].passes[1];
  // P1 writes AlphaRef and AlphaFunc first, so its shaders are at 2 and 3. Both passes compile
  // VS(3.0) for vs_2_0 and share an entry; PS is compiled for ps_2_0 and for ps_3_0 and gets two.
  EXPECT_EQ(e.states[p1.states[2]].shader, vs.shader);
  EXPECT_NE(e.states[p1.states[3]].shader, ps.shader);
  ASSERT_EQ(e.shaders.size(), 3u);
  EXPECT_EQ(e.shaders[vs.shader].version, D3DVS_VERSION(2, 0));
  EXPECT_EQ(e.shaders[e.states[p1.states[3]].shader].version, D3DPS_VERSION(3, 0));

  // The sampler's own states, and the fixed technique's stage states.
  const fx::Param* sampler = nullptr;
  for (const fx::Param& p : e.params)
    if (p.name == "DiffuseSampler") sampler = &p;
  ASSERT_NE(sampler, nullptr);
  // Texture comes first, then the three filters and the two address modes, so MinFilter is at 1,
  // MipFilter at 3 and AddressU at 4.
  ASSERT_EQ(sampler->states.size(), 6u);
  EXPECT_EQ(e.states[sampler->states[0]].kind, fx::StateKind::Texture);
  EXPECT_EQ(e.states[sampler->states[1]].state, D3DSAMP_MINFILTER);
  EXPECT_EQ(e.states[sampler->states[1]].value, D3DTEXF_LINEAR);
  EXPECT_EQ(e.states[sampler->states[3]].value, D3DTEXF_NONE);
  EXPECT_EQ(e.states[sampler->states[4]].value, D3DTADDRESS_CLAMP);
  const fx::Pass& fixed = e.techniques[1].passes[0];
  // Lighting, Texture[0], MinFilter[0] and the two shaders set to NULL.
  ASSERT_EQ(fixed.states.size(), 5u);
  EXPECT_EQ(e.states[fixed.states[1]].kind, fx::StateKind::Texture);
  EXPECT_EQ(e.states[fixed.states[2]].kind, fx::StateKind::Sampler);
  EXPECT_EQ(e.states[fixed.states[2]].value, D3DTEXF_ANISOTROPIC);
  // NULL is stored as shader -1, which is distinct from every index into e.shaders.
  EXPECT_EQ(e.states[fixed.states[3]].shader, -1);
}

// Checks fragments of the generated GLSL and not the whole text, so the layout may change; a
// failure prints the full shader.
TEST_F(Effects, PassShadersBecomeGlslWithRegistersSamplersAndSemantics) {
  const fx::Effect e = Compiled(kEffect);
  // Shaders are numbered in the order the passes first compile them: 0 is VS, 1 is PS for ps_2_0.
  const fx::Shader& vs = e.shaders[0];
  const fx::Shader& ps = e.shaders[1];
  EXPECT_NE(vs.glsl.find("#version 330"), std::string::npos);
  EXPECT_NE(vs.glsl.find("uniform vec4 vs_c["), std::string::npos) << vs.glsl;
  EXPECT_NE(vs.glsl.find("in vec4 in_POSITION0"), std::string::npos) << vs.glsl;
  EXPECT_NE(vs.glsl.find("out vec2 v_TEXCOORD0"), std::string::npos) << vs.glsl;
  EXPECT_NE(vs.glsl.find("gl_Position"), std::string::npos) << vs.glsl;
  EXPECT_NE(ps.glsl.find("uniform sampler2D ps_s0"), std::string::npos) << ps.glsl;
  EXPECT_NE(ps.glsl.find("in vec2 v_TEXCOORD0"), std::string::npos) << ps.glsl;
  EXPECT_NE(ps.glsl.find("out vec4 out_COLOR0"), std::string::npos) << ps.glsl;
  // Every binding names a numeric parameter the entry point reads.
  std::vector<std::string> vsParams, psParams;
  // A binding stores the index of its parameter, so the names are looked up in e.params before
  // comparing.
  for (const auto& c : vs.constants) vsParams.push_back(e.params[c.param].name);
  for (const auto& c : ps.constants) psParams.push_back(e.params[c.param].name);
  // In declaration order, without UseTexture, which VS does not read. The static kHalf and the
  // argument k, given as 3.0 in the pass, are no parameters and take no binding.
  EXPECT_EQ(vsParams, (std::vector<std::string>{"WorldViewProj", "Bones", "Color", "Taps", "Scale",
                                                "Mode"}));
  EXPECT_EQ(psParams, (std::vector<std::string>{"UseTexture"}));
  // Column-major matrices keep a column per register, row-major ones a row.
  EXPECT_EQ(vs.constants[0].columnRegisters, 1u);
  EXPECT_EQ(vs.constants[1].columnRegisters, 0u);
  ASSERT_EQ(ps.samplers.size(), 1u);
  EXPECT_EQ(e.params[ps.samplers[0].param].name, "DiffuseSampler");

  // A define changes the code the pass compiles.
  const fx::Effect glow = Compiled(kEffect, {{"GLOW", "1"}});
  // With GLOW defined PS returns c * 2 and does not sample, so the sampler must vanish from its
  // bindings.
  EXPECT_TRUE(glow.shaders[1].samplers.empty());
}

TEST_F(Effects, ValuesConvertAndRoundTrip) {
  ASSERT_EQ(Create(kEffect), D3D_OK) << ErrorText();
  D3DXMATRIX m;
  // Numbers the elements 1 to 16 row by row, so m[r][c] is 4r + c + 1 and a swapped row and column
  // shows up.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i + 1);
  D3DXHANDLE wvp = effect->GetParameterByName(nullptr, "WorldViewProj");
  ASSERT_EQ(effect->SetMatrix(wvp, &m), D3D_OK);
  unsigned char bytes[64];
  ASSERT_EQ(effect->GetValue(wvp, bytes, 64), D3D_OK);
  // WorldViewProj is of the column class, yet the value reads back with the row order of
  // D3DXMATRIX; the turn into columns shows only in the shader registers.
  EXPECT_EQ(memcmp(bytes, &m, 64), 0);
  D3DXMATRIX back;
  effect->GetMatrix(wvp, &back);
  EXPECT_EQ(back.m[3][1], 14.0f);
  EXPECT_EQ(effect->SetMatrixTranspose(wvp, &m), D3D_OK);
  effect->GetMatrix(wvp, &back);
  // The transposed [3][1] is the source's [1][3], 4 * 1 + 3 + 1 = 8, where the plain copy gave 14.
  EXPECT_EQ(back.m[3][1], 8.0f);

  const D3DXVECTOR4 taps[4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {5, 6, 0, 0}, {7, 8, 0, 0}};
  D3DXHANDLE t = effect->GetParameterByName(nullptr, "Taps");
  EXPECT_EQ(effect->SetVectorArray(t, taps, 4), D3D_OK);
  EXPECT_EQ(effect->SetVectorArray(t, taps, 5), D3DERR_INVALIDCALL);  // more than the array
  D3DXVECTOR4 got[4];
  effect->GetVectorArray(t, got, 4);
  EXPECT_EQ(got[3].y, 8.0f);

  // bool and int parameters take floats and the other way round.
  D3DXHANDLE mode = effect->GetParameterByName(nullptr, "Mode");
  EXPECT_EQ(effect->SetFloat(mode, 2.75f), D3D_OK);
  INT i = 0;
  effect->GetInt(mode, &i);
  // Storing a float in an int parameter cuts off the fraction: 2.75 becomes 2, not 3.
  EXPECT_EQ(i, 2);
  EXPECT_EQ(effect->SetInt("UseTexture", 5), D3D_OK);
  float f = 0;
  effect->GetFloat("UseTexture", &f);
  // A bool parameter keeps true or false and not the number given, so 5 reads back as 1.
  EXPECT_EQ(f, 1.0f);

  // Sizes, kinds and handles that do not fit fail.
  EXPECT_EQ(effect->SetValue(wvp, bytes, 65), D3DERR_INVALIDCALL);
  // Color exists but is a vector, so the class decides here; the calls after it fail on a null
  // handle, an unknown name and a parameter that is no texture.
  EXPECT_EQ(effect->SetMatrix("Color", &m), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetVector(nullptr, &got[0]), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetFloat("NoSuchParameter", 1.0f), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetTexture("Color", nullptr), D3DERR_INVALIDCALL);
}

// Follows one effect through Begin, BeginPass, CommitChanges, EndPass and End, reading states and
// registers back from the device at each stage.
TEST_F(Effects, PassesApplyStatesConstantsAndTextures) {
  ASSERT_EQ(Create(kEffect), D3D_OK) << ErrorText();
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device.get()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
            D3D_OK);
  ASSERT_EQ(effect->SetTexture("DiffuseTex", tex), D3D_OK);
  const D3DXVECTOR4 color(0.1f, 0.2f, 0.3f, 0.4f);
  effect->SetVector("Color", &color);
  effect->SetBool("UseTexture", TRUE);
  // Differs from the CCW that P0 sets, so the reads after End can tell a restored state from one
  // left behind.
  device.get()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

  ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("Plain")), D3D_OK);
  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(passes, 2u);
  EXPECT_EQ(effect->SetTechnique("Fixed"), D3DERR_INVALIDCALL);  // not while begun
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  EXPECT_EQ(effect->BeginPass(1), D3DERR_INVALIDCALL);  // one pass at a time
  DWORD v = 0;
  device.get()->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CCW));
  device.get()->GetRenderState(D3DRS_SRCBLEND, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DBLEND_SRCALPHA));
  IDirect3DBaseTexture9* bound = nullptr;
  device.get()->GetTexture(0, &bound);
  EXPECT_EQ(bound, tex);
  // GetTexture added a reference; keeping it would spoil the count of 0 expected from the last
  // Release.
  SafeRelease(bound);
  device.get()->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_CLAMP));

  // The pixel shader reads UseTexture, the vertex shader Color from its registers.
  const fx::Effect e = Compiled(kEffect);
  // The local compile of the same source gives the same register layout as the effect's own, so
  // its tables tell where to look in the device's registers.
  const fx::Shader& ps = e.shaders[1];
  const fx::Shader& vs = e.shaders[0];
  // A register holds four floats.
  std::vector<float> regs(ps.registers * 4), vregs(vs.registers * 4);
  device.get()->GetPixelShaderConstantF(0, regs.data(), ps.registers);
  device.get()->GetVertexShaderConstantF(0, vregs.data(), vs.registers);
  // Offsets are in bytes, so dividing by 4 gives the index into the float vectors. Entry 0 of the
  // pixel shader is UseTexture, entry 2 of the vertex shader is Color.
  const uint32_t flagAt = ps.constants[0].offset / 4, colorAt = vs.constants[2].offset / 4;
  // The third component, set to 0.3 above.
  EXPECT_EQ(vregs[colorAt + 2], 0.3f);
  // The bool arrives in a float register, as 1 for TRUE.
  EXPECT_EQ(regs[flagAt], 1.0f);

  // A change inside the pass reaches the registers with CommitChanges.
  effect->SetBool("UseTexture", FALSE);
  // Setting a parameter inside an open pass does not by itself promise new registers; this call
  // sends the changed values.
  ASSERT_EQ(effect->CommitChanges(), D3D_OK);
  device.get()->GetPixelShaderConstantF(0, regs.data(), ps.registers);
  EXPECT_EQ(regs[flagAt], 0.0f);

  // The vertex shader's column-major matrix: register c holds column c.
  D3DXMATRIX m;
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i + 1);
  effect->SetMatrix("WorldViewProj", &m);
  effect->CommitChanges();
  device.get()->GetVertexShaderConstantF(0, vregs.data(), vs.registers);
  // Register 0 holds column 0 of the matrix, 1, 5, 9, 13, and register 1 starts column 1 with 2.
  EXPECT_EQ(vregs[0], 1.0f);
  EXPECT_EQ(vregs[1], 5.0f);  // _21
  EXPECT_EQ(vregs[4], 2.0f);  // _12

  EXPECT_EQ(effect->EndPass(), D3D_OK);
  EXPECT_EQ(effect->End(), D3D_OK);
  // Begin without D3DXFX_DONOTSAVESTATE: End put the states back.
  device.get()->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_NONE));
  // Between End and the next Begin no technique is active, so neither a pass nor a commit is
  // accepted.
  EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->CommitChanges(), D3DERR_INVALIDCALL);

  // With D3DXFX_DONOTSAVESTATE the pass's states stay.
  ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
  effect->BeginPass(0);
  effect->EndPass();
  effect->End();
  device.get()->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CCW));
  SafeRelease(effect);
  EXPECT_EQ(tex->Release(), 0u);  // the effect let go of its texture
}

// Both techniques must pass on this device, and the search must visit them in order and then stop.
TEST_F(Effects, TechniquesValidateAgainstTheDeviceShaderVersions) {
  ASSERT_EQ(Create(kEffect), D3D_OK) << ErrorText();
  EXPECT_EQ(effect->ValidateTechnique("Plain"), D3D_OK);
  D3DXHANDLE next = nullptr;
  // A null handle starts the search at the first technique; each later call passes in the handle
  // found before and looks behind it.
  ASSERT_EQ(effect->FindNextValidTechnique(nullptr, &next), D3D_OK);
  EXPECT_EQ(next, effect->GetTechnique(0));
  ASSERT_EQ(effect->FindNextValidTechnique(next, &next), D3D_OK);
  EXPECT_EQ(next, effect->GetTechnique(1));
  ASSERT_EQ(effect->FindNextValidTechnique(next, &next), D3D_OK);
  // Running out of techniques is no error: the call succeeds and the handle is null, which is what
  // ends a caller's loop.
  EXPECT_EQ(next, nullptr);
  EXPECT_TRUE(effect->IsParameterUsed("Color", "Plain"));
  // Fixed has NULL shaders, so DiffuseTex counts as used through the Texture[0] state alone.
  EXPECT_TRUE(effect->IsParameterUsed("DiffuseTex", "Fixed"));
  EXPECT_FALSE(effect->IsParameterUsed("Color", "Fixed"));
}

// Each source has one mistake at a different stage, from HLSL to states, profiles and
// declarations, and must fail with a text that names it.
TEST_F(Effects, SourcesThatFailGiveNoEffectAndTheErrorText) {
  struct Case {
    const char* what;
    std::string source;
    // The fragment is mostly the offending name itself, so an error about something else in the
    // source would not match.
    const char* message;
  };
  // A valid pixel shader shared by the rows, so the mistake lies in the text joined to it.
  const std::string ps = "float4 PS() : COLOR { return 1; }\n";
  const Case cases[] = {
      {"HLSL error", "float4 PS() : COLOR { return undefinedThing; }\n"
                     "technique T { pass { PixelShader = compile ps_2_0 PS(); } }",
       "undefinedThing"},
      {"unknown state", ps + "technique T { pass { NoSuchState = 1; } }", "NoSuchState"},
      {"unknown value", ps + "technique T { pass { CullMode = SIDEWAYS; } }", "SIDEWAYS"},
      {"missing entry", ps + "technique T { pass { PixelShader = compile ps_2_0 Nope(); } }",
       "Nope"},
      {"wrong profile", ps + "technique T { pass { VertexShader = compile ps_2_0 PS(); } }",
       "ps_2_0"},
      {"unclosed technique", ps + "technique T { pass { ZEnable = TRUE; }", "expected"},
      {"undeclared texture", ps + "technique T { pass { Texture[0] = <Nothing>; } }", "Nothing"},
      {"bad array size", "float4 A[0];\n" + ps, "array size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All the rows give this same code, so the message below is what tells the failures apart.
    EXPECT_EQ(Create(c.source), D3DXERR_INVALIDDATA);
    EXPECT_EQ(effect, nullptr);
    EXPECT_NE(ErrorText().find(c.message), std::string::npos) << ErrorText();
  }
  // No error buffer asked for: still a clean failure.
  ID3DXEffect* e = nullptr;
  // Stops right after the opening brace. With null for the error buffer, the failure path must not
  // write through that pointer.
  const std::string bad = "technique {";
  EXPECT_EQ(D3DXCreateEffect(device.get(), bad.data(), static_cast<UINT>(bad.size()), nullptr,
                             nullptr, 0, nullptr, &e, nullptr),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(e, nullptr);
}

// Covers loading from disk: an include beside the effect file, a macro handed in by the caller,
// and a file that does not exist.
TEST_F(Effects, FilesWithMacrosAndIncludes) {
  testfiles::TempDir dir;
  // Tint is declared here and nowhere else, so finding it later proves the include was read.
  ASSERT_TRUE(testfiles::WriteFile(dir / "common.fxh", "float4 Tint;\n"));
  ASSERT_TRUE(testfiles::WriteFile(dir / "Effect.FX",
                                   "#include \"common.fxh\"\n"
                                   "float4 PS() : COLOR { return Tint; }\n"
                                   "#ifdef EXTRA\ntechnique Extra { pass { PixelShader = compile "
                                   "ps_2_0 PS(); } }\n#endif\n"
                                   "technique Base { pass { PixelShader = compile ps_2_0 PS(); } }\n"));
  // The pair of nulls ends the list; without it the reader would run past the array.
  const D3DXMACRO defines[] = {{"EXTRA", "1"}, {nullptr, nullptr}};
  // The name is matched ignoring letter case.
  ASSERT_EQ(D3DXCreateEffectFromFile(device.get(), (dir / "effect.fx").c_str(), defines, nullptr,
                                     0, nullptr, &effect, &errors),
            D3D_OK)
      << ErrorText();
  EXPECT_NE(effect->GetTechniqueByName("Extra"), nullptr);
  EXPECT_NE(effect->GetParameterByName(nullptr, "Tint"), nullptr);
  SafeRelease(effect);
  ASSERT_EQ(D3DXCreateEffectFromFile(device.get(), (dir / "effect.fx").c_str(), nullptr, nullptr, 0,
                                     nullptr, &effect, &errors),
            D3D_OK);
  // The same file without the macro has no Extra, so a definition from the earlier call must not
  // carry over.
  EXPECT_EQ(effect->GetTechniqueByName("Extra"), nullptr);
  SafeRelease(effect);
  EXPECT_EQ(D3DXCreateEffectFromFile(device.get(), (dir / "missing.fx").c_str(), nullptr, nullptr,
                                     0, nullptr, &effect, &errors),
            D3DXERR_INVALIDDATA);
  // The pointer was released before the call and must be null after it, so TearDown has nothing
  // stale to release.
  EXPECT_EQ(effect, nullptr);
}

// Goes through the effect compiler and back through D3DXCreateEffect, then repeats the trip on the
// bare tables.
TEST_F(Effects, CompiledFormRoundTripsThroughTheCompiler) {
  ID3DXEffectCompiler* compiler = nullptr;
  ASSERT_EQ(D3DXCreateEffectCompiler(kEffect, static_cast<UINT>(strlen(kEffect)), nullptr, nullptr,
                                     D3DXSHADER_USE_LEGACY_D3DX9_31_DLL, &compiler, nullptr),
            D3D_OK);
  ID3DXBuffer* compiled = nullptr;
  ASSERT_EQ(compiler->CompileEffect(0, &compiled, &errors), D3D_OK) << ErrorText();
  // The compiler goes before its output is used, so the buffer must not depend on it.
  compiler->Release();
  ASSERT_TRUE(fx::IsCompiledEffect(compiled->GetBufferPointer(), compiled->GetBufferSize()));
  // The same entry point takes source text and the compiled form, and has to tell them apart by
  // the contents.
  ASSERT_EQ(D3DXCreateEffect(device.get(), compiled->GetBufferPointer(), compiled->GetBufferSize(),
                             nullptr, nullptr, D3DXFX_NOT_CLONEABLE, nullptr, &effect, &errors),
            D3D_OK)
      << ErrorText();
  EXPECT_NE(effect->GetTechniqueByName("Fixed"), nullptr);
  D3DXVECTOR4 color;
  effect->GetVector("Color", &color);
  // Default values must survive in the compiled form, not just names and shaders.
  EXPECT_EQ(color.y, 0.5f);

  fx::Effect original = Compiled(kEffect), read;
  const std::vector<uint8_t> bytes = fx::SerializeEffect(original);
  std::string why;
  ASSERT_TRUE(fx::DeserializeEffect(bytes.data(), bytes.size(), &read, &why)) << why;
  // Comparing bytes after a second write covers every serialized field without listing them.
  EXPECT_EQ(fx::SerializeEffect(read), bytes);
  compiled->Release();
}

// Corrupt compiled forms: every cut, wrong headers and indices past the
// tables are refused without reading outside the data.
TEST_F(Effects, CorruptCompiledFormsAreRefused) {
  const fx::Effect original = Compiled(kEffect);
  const std::vector<uint8_t> bytes = fx::SerializeEffect(original);
  fx::Effect out;
  std::string why;
  // Starts with empty input and stops short of the full length. A step of 7 makes the cuts fall at
  // all four positions within a 32-bit word: 0, 7, 14 and 21 leave 0, 3, 2 and 1.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
    EXPECT_FALSE(fx::DeserializeEffect(part.data(), part.size(), &out, &why)) << cut;
  }
  // Overwrites four bytes in a copy, lowest byte first: patched(8, 5) puts 05 00 00 00 at bytes 8
  // to 11 and leaves the original for the next case.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = bytes;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    const char* reason;
  };
  std::vector<uint8_t> trailing = bytes;
  // One byte more than the header's length; extra data is refused with the same word as missing
  // data.
  trailing.push_back(0);
  // The header words patched here are the version at byte 4, the length at 8 and the parameter
  // count at 12. The huge count must be refused before it is used to size a table.
  const Case cases[] = {
      {"version", patched(4, 99), "version"},
      {"length", patched(8, 5), "truncated"},
      {"trailing byte", trailing, "truncated"},
      {"huge parameter count", patched(12, 0x7fffffff), "corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(fx::DeserializeEffect(c.data.data(), c.data.size(), &out, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // Consistent layout but indices past the tables.
  const auto check = [&](fx::Effect e, const char* what) {
    // Takes its effect by value and serializes it anew, so lengths and counts agree and the
    // refusal has to come from checking the contents.
    SCOPED_TRACE(what);
    const std::vector<uint8_t> b = fx::SerializeEffect(e);
    EXPECT_FALSE(fx::DeserializeEffect(b.data(), b.size(), &out, &why));
  };
  // e is set back to the original before each change, so each check has a single fault to find.
  fx::Effect e = original;
  e.states[0].param = 1000;
  check(e, "state parameter");
  e = original;
  // states[8] of P0 is its vertex shader, and the effect has three shaders, so 99 is past the
  // table.
  e.states[e.techniques[0].passes[0].states[8]].shader = 99;
  check(e, "state shader");
  e = original;
  // A register is 16 bytes, so this offset is the first byte behind the shader's registers, the
  // smallest one that must be refused.
  e.shaders[0].constants[0].offset = e.shaders[0].registers * 16;
  check(e, "constant past the registers");
  e = original;
  // Shader 1 is PS with its one sampler; Direct3D 9 gives a pixel shader 16 sampler stages, so 40
  // cannot exist.
  e.shaders[1].samplers[0].stage = 40;
  check(e, "sampler stage");
  e = original;
  // A matrix has at most four rows.
  e.params[0].rows = 9;
  check(e, "dimensions");
  e = original;
  e.techniques[0].passes[0].states.push_back(5000);
  check(e, "pass state");
  e = original;
  // Leaves the stored value one entry shorter than its type calls for, which would let a later
  // read run past its end.
  e.params[2].value.pop_back();
  check(e, "value size");

  // The effect creator reports the same with an error text.
  std::vector<uint8_t> bad = patched(4, 1);  // an older layout
  ASSERT_EQ(D3DXCreateEffect(device.get(), bad.data(), static_cast<UINT>(bad.size()), nullptr,
                             nullptr, 0, nullptr, &effect, &errors),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(effect, nullptr);
  // The reader's reason must reach the caller's error buffer, not just the failure code.
  EXPECT_NE(ErrorText().find("version"), std::string::npos);
}

}  // namespace
