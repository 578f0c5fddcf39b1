// Effect files as content authors write them, on the null device:
// fixed-function states in passes (texture stages, material, lights,
// transforms, shader constants) applied and put back, array sizes from
// constant expressions, shader variables and asm blocks, annotation lists,
// uniform (array) arguments, colour output arrays and writes to globals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EffectTestFixture.h"

namespace {

// Takes effect source down two routes. Compile yields fx::Effect data whose parameters, states and
// shaders are inspected directly, while Create builds a live effect whose passes are applied to
// the null device and read back through its getters. Sources that have to fail are matched against
// a fragment of the error text. The last test turns compiled effects into bytes and hands cut or
// altered forms back to the reader. It reuses kFixedEffect and kShaderVariables, so an edit to
// either source also changes what that test covers.
class ContentEffects : public EffectFixture {};

bool Compile(const std::string& source, fx::Effect* e, std::string* errors) {
  return CompileEffectAs("content.fx", source, e, errors);
}

// ---------------------------------------------------------------------------
// Fixed-function states.

const char* kFixedEffect = R"(
#define LAST_STAGE 2
float4x4 World;
float4 LightColour = {1, 0.5, 0.25, 1};
float3 LightDir = {0, -1, 0};
float Power = 8;
texture Tex;
technique FixedFunction {
  pass Lit {
    Lighting = TRUE; ColorVertex = FALSE; DiffuseMaterialSource = MATERIAL;
    FogTableMode = LINEAR; Wrap0 = U | V; TweenFactor = 0.5;
    MaterialDiffuse = {1, 0.5, 0.25, 1};
    MaterialAmbient = float4(0.1, 0.2, 0.3, 0.4);
    MaterialSpecular = {1, 1, 1};
    MaterialPower = <Power>;
    LightEnable[0] = TRUE; LightType[0] = DIRECTIONAL;
    LightDiffuse[0] = <LightColour>; LightDirection[0] = (LightDir);
    LightEnable[LAST_STAGE - 1] = TRUE; LightType[1] = POINT; LightPosition[1] = {1, 2, 3};
    LightRange[1] = 10; LightAttenuation1[1] = 0.5;
    WorldTransform[0] = <World>;
    ViewTransform = {1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 5, 1};
    TextureTransform[1] = <World>;
    Texture[0] = <Tex>;
    ColorOp[0] = MODULATE2X; ColorArg1[0] = TEXTURE; ColorArg2[0] = DIFFUSE | COMPLEMENT;
    AlphaOp[0] = SELECTARG1; AlphaArg1[0] = D3DTA_TEXTURE | ALPHAREPLICATE;
    TexCoordIndex[1] = CAMERASPACEREFLECTIONVECTOR | 1; TextureTransformFlags[1] = COUNT3 | PROJECTED;
    BumpEnvMat00[1] = 0.5; Constant[1] = 0xFF102030;
    ColorOp[LAST_STAGE] = DISABLE;
    VertexShaderConstant4[4] = <World>;
    PixelShaderConstant1[2] = {0.25, 0.5, 0.75, 1};
    VertexShader = NULL; PixelShader = NULL;
  }
}
)";

// Direct3D passes float-valued states as the raw bits of a DWORD. Copying the bytes reads them
// back without a numeric conversion: 0x3F000000 gives 0.5, not 1056964608.
float Bits(DWORD v) {
  float f;
  memcpy(&f, &v, 4);
  return f;
}

TEST_F(ContentEffects, FixedFunctionStatesApplyAndArePutBack) {
  ASSERT_EQ(Create(kFixedEffect), D3D_OK) << ErrorText();
  D3DXMATRIX world;
  // Counts 1 to 16 along the rows, so m[r][c] is 4r + c + 1 and each element is unique. A swapped
  // row and column then shows in the checks below.
  for (int i = 0; i < 16; ++i) world.m[i / 4][i % 4] = static_cast<float>(i + 1);
  effect->SetMatrix("World", &world);

  // What the device holds before the pass.
  D3DMATERIAL9 before{};
  // The values put on the device here differ from what the pass writes (power 3 against 8, zeroed
  // constants against World), so the checks after End can tell a restored value from a leftover
  // one.
  before.Power = 3;
  dev()->SetMaterial(&before);
  dev()->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  D3DMATRIX identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1;
  dev()->SetTransform(D3DTS_VIEW, &identity);
  const float zeros[16] = {};
  // Sixteen floats are the four registers c4 to c7, the same range that the pass overwrites with
  // World.
  dev()->SetVertexShaderConstantF(4, zeros, 4);

  UINT passes = 0;
  // The old values have to be on the device before this call, since with flags 0 they are saved
  // for End. The states of the pass arrive only with BeginPass.
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);

  struct Stage {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
  };
  // Indices in the source may be expressions: LAST_STAGE is 2, so the DISABLE is expected on stage
  // 2. Names joined by | must come out as the combined flag bits.
  const Stage stages[] = {
      {0, D3DTSS_COLOROP, D3DTOP_MODULATE2X},
      {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
      {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE | D3DTA_COMPLEMENT},
      {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
      {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE},
      {1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1},
      {1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED},
      {1, D3DTSS_CONSTANT, 0xFF102030},
      {2, D3DTSS_COLOROP, D3DTOP_DISABLE},
  };
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.type);
    DWORD v = 0;
    dev()->GetTextureStageState(s.stage, s.type, &v);
    EXPECT_EQ(v, s.value);
  }
  DWORD v = 0;
  dev()->GetTextureStageState(1, D3DTSS_BUMPENVMAT00, &v);
  EXPECT_EQ(Bits(v), 0.5f);
  dev()->GetRenderState(D3DRS_FOGTABLEMODE, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DFOG_LINEAR));
  dev()->GetRenderState(D3DRS_WRAP0, &v);
  // U | V combines D3DWRAP_U (1) and D3DWRAP_V (2).
  EXPECT_EQ(v, 3u);
  dev()->GetRenderState(D3DRS_TWEENFACTOR, &v);
  EXPECT_EQ(Bits(v), 0.5f);

  D3DMATERIAL9 m{};
  dev()->GetMaterial(&m);
  EXPECT_EQ(m.Diffuse.g, 0.5f);
  EXPECT_EQ(m.Ambient.a, 0.4f);
  EXPECT_EQ(m.Specular.a, 1.0f);  // three values: an opaque colour
  // The power is no literal in the pass: <Power> refers to the parameter, whose default is 8.
  EXPECT_EQ(m.Power, 8.0f);
  // The pass names no emissive colour, so this is expected to be zero, as in the material set
  // before Begin.
  EXPECT_EQ(m.Emissive.r, 0.0f);

  D3DLIGHT9 l0{}, l1{};
  ASSERT_EQ(dev()->GetLight(0, &l0), D3D_OK);
  ASSERT_EQ(dev()->GetLight(1, &l1), D3D_OK);
  // Light 0 reads its colour and direction from parameters, one written as <LightColour> and the
  // other as (LightDir), so both reference forms are covered. Light 1 is filled from literals, and
  // its enable index is LAST_STAGE - 1.
  EXPECT_EQ(l0.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(l0.Diffuse.b, 0.25f);
  EXPECT_EQ(l0.Direction.y, -1.0f);
  EXPECT_EQ(l1.Type, D3DLIGHT_POINT);
  EXPECT_EQ(l1.Position.z, 3.0f);
  EXPECT_EQ(l1.Range, 10.0f);
  EXPECT_EQ(l1.Attenuation1, 0.5f);
  BOOL on = FALSE;
  dev()->GetLightEnable(1, &on);
  EXPECT_TRUE(on);

  // Transforms keep the row layout of the parameter: m[3][1] is 4 * 3 + 1 + 1 = 14. In the literal
  // view matrix the 5 is the fifteenth value, which is m[3][2].
  D3DMATRIX t{};
  dev()->GetTransform(D3DTS_WORLD, &t);
  EXPECT_EQ(t.m[3][1], 14.0f);
  dev()->GetTransform(D3DTS_VIEW, &t);
  EXPECT_EQ(t.m[3][2], 5.0f);
  dev()->GetTransform(D3DTS_TEXTURE1, &t);
  EXPECT_EQ(t.m[0][1], 2.0f);

  // The column-major matrix fills c4..c7 a column each; the literal c2.
  float c[16] = {};
  dev()->GetVertexShaderConstantF(4, c, 4);
  // Here the matrix is transposed compared with the transforms above: c4 gets 1, 5, 9, 13, and c5
  // begins with 2 at c[4].
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], 5.0f);
  EXPECT_EQ(c[4], 2.0f);
  dev()->GetPixelShaderConstantF(2, c, 1);
  EXPECT_EQ(c[2], 0.75f);

  effect->EndPass();
  effect->End();
  // Begin saved what the technique changes; End put it back.
  dev()->GetTextureStageState(0, D3DTSS_COLORARG2, &v);
  EXPECT_EQ(v, D3DTA_CURRENT);
  dev()->GetMaterial(&m);
  EXPECT_EQ(m.Power, 3.0f);
  EXPECT_EQ(m.Diffuse.g, 0.0f);
  dev()->GetTransform(D3DTS_VIEW, &t);
  EXPECT_EQ(t.m[3][2], 0.0f);
  // Nothing enabled light 1 before Begin, so putting the state back means that it is off again.
  dev()->GetLightEnable(1, &on);
  EXPECT_FALSE(on);
  dev()->GetVertexShaderConstantF(4, c, 4);
  EXPECT_EQ(c[1], 0.0f);
}

// Each case pastes one assignment into an otherwise valid technique. That single state has to fail
// the whole effect and leave a message that tells what is wrong with it.
TEST_F(ContentEffects, FixedFunctionStatesThatDoNotFitAreErrors) {
  struct Case {
    const char* state;
    const char* message;
  };
  // The two register cases start inside the 256 registers and fail by their length: a 4x4 matrix
  // at 254 would reach 257, and five floats at 255 need a second register. Stage 8 is the first
  // past the stages 0 to 7.
  const Case cases[] = {
      {"ColorOp[8] = MODULATE;", "texture stage out of range"},
      {"ColorOp[0] = SIDEWAYS;", "SIDEWAYS"},
      {"LightEnable[64] = TRUE;", "light index out of range"},
      {"MaterialDiffuse = {1, 2, 3, 4, 5};", "too many values"},
      {"ViewTransform[1] = <M>;", "takes no index"},
      {"WorldTransform[0] = <Tex>;", "numeric parameter"},
      {"VertexShaderConstant4[254] = <M>;", "register out of range"},
      {"PixelShaderConstant[255] = {1, 2, 3, 4, 5};", "past the last register"},
      {"LightDiffuse[0] = Nothing;", "value expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // M and Tex are declared for the cases that refer to them. Nothing is left undeclared, so
    // LightDiffuse finds no value there.
    const std::string source =
        std::string("float4x4 M; texture Tex;\ntechnique T { pass { ") + c.state + " } }\n";
    EXPECT_EQ(Create(source), D3DXERR_INVALIDDATA);
    // Create dropped the messages of the case before, so the text searched here belongs to this
    // source alone.
    EXPECT_NE(ErrorText().find(c.message), std::string::npos) << ErrorText();
  }
}

// ---------------------------------------------------------------------------
// Array sizes, annotations.

TEST_F(ContentEffects, ArraySizesFromConstantExpressions) {
  // The sizes work out as Taps 3 * 2 + 1 = 7, Eight 2 << 2 = 8, Seven 8 - 1 = 7, Grid 3 * 2 = 6
  // and Big 8 * 8 = 64. For Mixed, * and % bind equally from the left: 3 * 2 = 6, and 6 % 5 = 1.
  // Three is const without static and still has to count as a constant.
  const std::string source = R"(
#define TAPS 3
static const int Pairs = 2;
static const int Eight = Pairs << 2;
const int Three = 3;
float4 Taps[TAPS * 2 + 1];
float4 Pairs2[Pairs];
float4 Seven[Eight - 1];
float2 Grid[Three * Pairs];
float Mixed[(1 + 2) * (4 / 2) % 5];
float4 Big[Eight * Eight];
float4 PS() : COLOR { return Taps[6] + Pairs2[1] + Seven[6] + Big[63] + float4(Grid[5], Mixed[0], 0); }
technique T { pass { PixelShader = compile ps_2_0 PS(); } }
)";
  fx::Effect e;
  std::string why;
  ASSERT_TRUE(Compile(source, &e, &why)) << why;
  const struct {
    const char* name;
    uint32_t elements;
  } expected[] = {{"Taps", 7}, {"Pairs2", 2}, {"Seven", 7}, {"Grid", 6}, {"Mixed", 1}, {"Big", 64}};
  for (const auto& x : expected) {
    SCOPED_TRACE(x.name);
    const fx::Param* p = ParamNamed(e, x.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->elements, x.elements);
  }
  // The pixel shader reads the last element of each array from its registers.
  const fx::Shader& ps = e.shaders[0];
  // The float4 arrays alone need 7 + 2 + 7 + 64 = 80 registers. Grid and Mixed are not in the sum,
  // so this is a lower bound.
  EXPECT_GE(ps.registers, 7u + 2u + 7u + 64u);

  // A size can evaluate and still be refused: 2.5, -1 and 1 << 20 (1048576) fail the range check,
  // while the other cases fail on an unknown name, a division or the syntax.
  const struct {
    const char* declaration;
    const char* message;
  } bad[] = {
      {"float4 A[Unknown];", "'Unknown' is not a constant"},
      {"float4 A[4 / 0];", "division by zero"},
      {"float4 A[2.5];", "array size out of range"},
      {"float4 A[-1];", "array size out of range"},
      {"float4 A[1 << 20];", "array size out of range"},
      {"float4 A[(2];", "')' expected"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.declaration);
    // Compile clears the message first, so text left from the previous case cannot satisfy the
    // search below.
    EXPECT_FALSE(Compile(std::string(b.declaration) + "\nfloat4 PS() : COLOR { return 1; }\n", &e, &why));
    EXPECT_NE(why.find(b.message), std::string::npos) << why;
  }
}

TEST_F(ContentEffects, AnnotationListsOfEveryKind) {
  const std::string source = R"(
float Gloss < string UIName = "Gloss"; string UIWidget = "slider"; float UIMin = -1.0;
              float UIMax = 1; int Steps = 20; bool Hidden = false; float2 Range[2] = {{0, 1}, {2, 3}};
              float4 Tint = float4(1, 0.5, 0, 1); > = 0.25;
texture Diffuse < string ResourceName = "stone.dds"; string ResourceType = "2D"; >;
float4 PS() : COLOR { return Gloss; }
PixelShader Shade < string Purpose = "lit"; > = compile ps_2_0 PS();
technique Main < string Script = "Technique=Main;"; int Order = 2; > {
  pass First < string Script = "Draw=Geometry;"; float Weight = 0.75; > { PixelShader = (Shade); }
}
)";
  ASSERT_EQ(Create(source), D3D_OK) << ErrorText();
  D3DXHANDLE gloss = effect->GetParameterByName(nullptr, "Gloss");
  D3DXPARAMETER_DESC d{};
  ASSERT_EQ(effect->GetParameterDesc(gloss, &d), D3D_OK);
  // UIName, UIWidget, UIMin, UIMax, Steps, Hidden, Range and Tint: an array or a vector counts as
  // one annotation.
  EXPECT_EQ(d.Annotations, 8u);
  const char* text = nullptr;
  effect->GetString(effect->GetAnnotationByName(gloss, "UIWidget"), &text);
  EXPECT_STREQ(text, "slider");
  float f = 0;
  effect->GetFloat(effect->GetAnnotationByName(gloss, "UIMin"), &f);
  EXPECT_EQ(f, -1.0f);
  INT steps = 0;
  effect->GetInt(effect->GetAnnotationByName(gloss, "Steps"), &steps);
  EXPECT_EQ(steps, 20);
  D3DXHANDLE range = effect->GetAnnotationByName(gloss, "Range");
  ASSERT_EQ(effect->GetParameterDesc(range, &d), D3D_OK);
  EXPECT_EQ(d.Elements, 2u);
  float values[4] = {};
  ASSERT_EQ(effect->GetFloatArray(range, values, 4), D3D_OK);
  // The two float2 elements {0, 1} and {2, 3} are read as four floats in a row, so the last one is
  // Range[1].y.
  EXPECT_EQ(values[3], 3.0f);
  D3DXVECTOR4 tint;
  effect->GetVector(effect->GetAnnotationByName(gloss, "Tint"), &tint);
  EXPECT_EQ(tint.y, 0.5f);
  // The annotation list stands between the name and the initializer, and the 0.25 behind it must
  // still become the value of Gloss.
  effect->GetFloat(gloss, &f);
  EXPECT_EQ(f, 0.25f);

  // Annotations count from 0 in source order, so index 1 is ResourceType.
  effect->GetString(effect->GetAnnotation(effect->GetParameterByName(nullptr, "Diffuse"), 1), &text);
  EXPECT_STREQ(text, "2D");
  effect->GetString(effect->GetAnnotationByName(effect->GetParameterByName(nullptr, "Shade"), "Purpose"),
                    &text);
  EXPECT_STREQ(text, "lit");
  D3DXHANDLE main = effect->GetTechniqueByName("Main");
  effect->GetInt(effect->GetAnnotationByName(main, "Order"), &steps);
  EXPECT_EQ(steps, 2);
  effect->GetString(effect->GetAnnotationByName(effect->GetPass(main, 0), "Script"), &text);
  EXPECT_STREQ(text, "Draw=Geometry;");
}

// ---------------------------------------------------------------------------
// Shader variables and asm blocks.

const char* kShaderVariables = R"(
float4x4 WorldViewProj;
float4 Colour = {0, 1, 0, 1};
float4 VS(float4 p : POSITION) : POSITION { return mul(p, WorldViewProj); }
float4 PS(uniform float k) : COLOR { return Colour * k; }
VertexShader MainVS = compile vs_2_0 VS();
PixelShader Shades[2] = { compile ps_2_0 PS(0.5), compile ps_2_0 PS(1.0) };
PixelShader NoShader = NULL;
technique Variables {
  pass A { VertexShader = (MainVS); PixelShader = (Shades[1]); }
  pass B { VertexShader = <MainVS>; PixelShader = Shades[0]; }
  pass C { PixelShader = (NoShader); }
}
technique Assembly {
  pass P {
    VertexShader = asm {
      vs_1_1
      dcl_position v0
      m4x4 oPos, v0, c0   ; the registers {c0..c3} VertexShaderConstant4 fills, don't move
      mov oD0, c4.zyxw
    };
    PixelShader = asm {
      ps_1_1              // it's the oldest profile
      def c0, 1.0f, 0.5, 0, 1
      mul r0, v0, c0
    };
    VertexShaderConstant4[0] = <WorldViewProj>;
    VertexShaderConstant1[4] = <Colour>;
  }
}
)";

TEST_F(ContentEffects, ShaderVariablesAndAsmBlocks) {
  fx::Effect e;
  std::string why;
  // The comments inside the asm blocks contain braces and apostrophes ({c0..c3}, don't, it's).
  // Compiling this source shows that they neither end a block early nor open a quoted string.
  ASSERT_TRUE(Compile(kShaderVariables, &e, &why)) << why;
  // Finds the shader index that a pass sets for one stage. A state set to NULL holds -1, so -2
  // stands for a pass with no such state, and the two cannot be confused.
  auto shaderOf = [&](int technique, int pass, fx::StateKind kind) {
    for (uint32_t s : e.techniques[technique].passes[pass].states)
      if (e.states[s].kind == kind) return e.states[s].shader;
    return -2;
  };
  const int vsA = shaderOf(0, 0, fx::StateKind::VertexShader);
  const int psA = shaderOf(0, 0, fx::StateKind::PixelShader);
  const int psB = shaderOf(0, 1, fx::StateKind::PixelShader);
  ASSERT_GE(vsA, 0);
  // (MainVS) and <MainVS> name the same variable, so passes A and B must share one compiled
  // shader.
  EXPECT_EQ(shaderOf(0, 1, fx::StateKind::VertexShader), vsA);
  ASSERT_GE(psA, 0);
  ASSERT_GE(psB, 0);
  // Both come from the function PS, but with k as 1.0 and as 0.5. A different uniform argument
  // makes a separate shader.
  EXPECT_NE(psA, psB);
  EXPECT_EQ(shaderOf(0, 2, fx::StateKind::PixelShader), -1);
  const int vsAsm = shaderOf(1, 0, fx::StateKind::VertexShader);
  const int psAsm = shaderOf(1, 0, fx::StateKind::PixelShader);
  ASSERT_GE(vsAsm, 0);
  ASSERT_GE(psAsm, 0);
  // The first token is the version: the high word is 0xFFFE for a vertex shader and 0xFFFF for a
  // pixel shader, and the low word 0x0101 means 1.1.
  EXPECT_EQ(e.shaders[vsAsm].tokens.at(0), 0xFFFE0101u);
  EXPECT_EQ(e.shaders[psAsm].tokens.at(0), 0xFFFF0101u);
  EXPECT_TRUE(e.shaders[vsAsm].glsl.empty());
  EXPECT_EQ(e.shaders[psAsm].profile, "ps_1_1");

  ASSERT_EQ(Create(kShaderVariables), D3D_OK) << ErrorText();
  D3DXPARAMETER_DESC d{};
  ASSERT_EQ(effect->GetParameterDesc("Shades", &d), D3D_OK);
  EXPECT_EQ(d.Type, D3DXPT_PIXELSHADER);
  EXPECT_EQ(d.Elements, 2u);
  ASSERT_EQ(effect->GetParameterDesc("MainVS", &d), D3D_OK);
  EXPECT_EQ(d.Type, D3DXPT_VERTEXSHADER);
  D3DXPASS_DESC pd{};
  D3DXHANDLE assembly = effect->GetTechniqueByName("Assembly");
  ASSERT_EQ(effect->GetPassDesc(effect->GetPass(assembly, 0), &pd), D3D_OK);
  ASSERT_NE(pd.pVertexShaderFunction, nullptr);
  EXPECT_EQ(pd.pVertexShaderFunction[0], 0xFFFE0101u);
  EXPECT_EQ(effect->ValidateTechnique(assembly), D3D_OK);

  // The asm pass binds its shaders and fills its constant registers.
  D3DXMATRIX m;
  // Counts from 0 here, so m[r][c] is 4r + c and column 0 reads 0, 4, 8, 12.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i);
  effect->SetMatrix("WorldViewProj", &m);
  ASSERT_EQ(effect->SetTechnique(assembly), D3D_OK);
  UINT passes = 0;
  // With this flag no state is saved and End puts nothing back. That is fine here, since nothing
  // after End reads the device.
  ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  IDirect3DVertexShader9* vs = nullptr;
  dev()->GetVertexShader(&vs);
  ASSERT_NE(vs, nullptr);
  UINT size = 0;
  // A null buffer asks only for the size in bytes. Tokens are four bytes each, so the bound shader
  // must be as long as the compiled one. This needs e to hold kShaderVariables still; the loop at
  // the end overwrites it.
  vs->GetFunction(nullptr, &size);
  EXPECT_EQ(size, e.shaders[vsAsm].tokens.size() * 4);
  // GetVertexShader added a reference, which is given back here.
  vs->Release();
  // Five registers: c0 to c3 take the matrix and c4 the colour, whose green is at 4 * 4 + 1 = 17.
  float c[20] = {};
  dev()->GetVertexShaderConstantF(0, c, 5);
  EXPECT_EQ(c[1], 4.0f);   // column 0: _11 _21 _31 _41
  EXPECT_EQ(c[17], 1.0f);  // Colour.g in c4
  effect->EndPass();
  effect->End();

  const struct {
    const char* pass;
    const char* message;
  } bad[] = {
      {"VertexShader = (Shades[0]);", "other stage"},
      {"PixelShader = (Nothing);", "'Nothing' is no shader"},
      {"PixelShader = Shades[2];", "index out of range"},
      {"PixelShader = asm { ps_2_0\n mov oC0, r99\n };", "does not assemble"},
      {"VertexShader = asm { ps_2_0\n mov oC0, c0\n };", "other stage"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.pass);
    // The valid source goes first, so the names used by the bad passes are known. Shades has two
    // elements, which makes index 2 one past the end, and they are pixel shaders, which makes
    // Shades[0] wrong for a vertex state.
    const std::string source = std::string(kShaderVariables) + "technique Bad { pass { " + b.pass + " } }\n";
    EXPECT_FALSE(Compile(source, &e, &why));
    EXPECT_NE(why.find(b.message), std::string::npos) << why;
  }
}

// ---------------------------------------------------------------------------
// Uniform arguments, colour output arrays, writes to globals.

TEST_F(ContentEffects, UniformArgumentsIncludingArrays) {
  const std::string source = R"(
float4 Lights[3];
float4 Sum(uniform float4 lights[3], uniform int count, uniform bool half) : COLOR {
  float4 s = 0;
  for (int i = 0; i < count; ++i) s += lights[i];
  return half ? s * 0.5 : s;
}
technique T { pass { PixelShader = compile ps_2_0 Sum(Lights, 2, true); } }
)";
  fx::Effect e;
  std::string why;
  ASSERT_TRUE(Compile(source, &e, &why)) << why;
  ASSERT_EQ(e.shaders.size(), 1u);
  const fx::Shader& ps = e.shaders[0];
  // The literal arguments 2 and true become part of the code. Only the array is left as a
  // constant, and it is bound under the parameter's name, Lights, not under the argument's name.
  ASSERT_EQ(ps.constants.size(), 1u);
  EXPECT_EQ(e.params[ps.constants[0].param].name, "Lights");
  // Sixteen bytes are one float4, so each element fills one register.
  EXPECT_EQ(ps.constants[0].arrayStride, 16u);

  // The same array handed on whole inside the code, and copied whole.
  const std::string inCode = R"(
float4 Lights[3];
float4 Sum(float4 lights[3], int count) {
  float4 s = 0;
  for (int i = 0; i < count; ++i) s += lights[i];
  return s;
}
float4 PS() : COLOR { float4 copy[3] = Lights; return Sum(Lights, 2) + copy[2]; }
technique T { pass { PixelShader = compile ps_2_0 PS(); } }
)";
  ASSERT_TRUE(Compile(inCode, &e, &why)) << why;
  // Neither the call with the whole array nor the local copy may add a constant of its own.
  ASSERT_EQ(e.shaders[0].constants.size(), 1u);
  EXPECT_EQ(e.params[e.shaders[0].constants[0].param].name, "Lights");
}

TEST_F(ContentEffects, ColourOutputArraysTakeOneTargetEach) {
  // An array parameter stays a single GLSL array that starts at the location of its semantic. An
  // array in a returned structure is split into one output for each element, so c takes locations
  // 0 and 1 and last follows at 2. Unused output entries are null and skipped.
  const struct {
    const char* what;
    const char* source;
    const char* outputs[3];
  } cases[] = {
      {"array parameter", "void PS(out float4 c[2] : COLOR0) { c[0] = 1; c[1] = 0.5; }",
       {"layout(location = 0) out vec4 out_COLOR0[2];", nullptr, nullptr}},
      {"array from COLOR1", "void PS(out float4 c[2] : COLOR1) { c[0] = 1; c[1] = 0.5; }",
       {"layout(location = 1) out vec4 out_COLOR1[2];", nullptr, nullptr}},
      {"array in a structure",
       "struct Out { float4 c[2] : COLOR0; float4 last : COLOR2; };\n"
       "Out PS() { Out o; o.c[0] = 1; o.c[1] = 0.5; o.last = 0.25; return o; }",
       {"layout(location = 0) out vec4 out_COLOR0;", "layout(location = 1) out vec4 out_COLOR1;",
        "layout(location = 2) out vec4 out_COLOR2;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fx::Effect e;
    std::string why;
    ASSERT_TRUE(Compile(std::string(c.source) +
                            "\ntechnique T { pass { PixelShader = compile ps_2_0 PS(); } }\n",
                        &e, &why))
        << why;
    for (const char* out : c.outputs)
      if (out) EXPECT_NE(e.shaders[0].glsl.find(out), std::string::npos) << e.shaders[0].glsl;
  }
  fx::Effect e;
  std::string why;
  // Three elements from COLOR2 would take COLOR2, COLOR3 and COLOR4, but the fourth and last
  // output is COLOR3.
  EXPECT_FALSE(Compile("void PS(out float4 c[3] : COLOR2) { c[0] = 1; c[1] = 1; c[2] = 1; }\n"
                       "technique T { pass { PixelShader = compile ps_2_0 PS(); } }\n",
                       &e, &why));
  EXPECT_NE(why.find("more than 4 colour outputs"), std::string::npos) << why;
}

TEST_F(ContentEffects, ShadersWriteToStaticAndUniformGlobals) {
  // The writes differ in kind: one component of Tint, a compound assignment to an indexed element
  // of Offsets, and a static that is changed inside a called function.
  const std::string source = R"(
float4 Tint;
float4 Offsets[2];
static float4 Acc = 0;
static float3 Up = normalize(float3(0, 2, 0));
void Add(float4 v) { Acc += v; }
float4 PS() : COLOR {
  Tint.g = 1;
  Offsets[1] *= 2;
  Add(Tint);
  Add(float4(Up, 0));
  return Acc + Offsets[1];
}
float4 VS(float4 p : POSITION) : POSITION { return p; }
technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)";
  fx::Effect e;
  std::string why;
  ASSERT_TRUE(Compile(source, &e, &why)) << why;
  ASSERT_EQ(e.shaders.size(), 2u);
  // Stage 0 marks the vertex shader. Choosing by stage keeps the test independent of the order in
  // which the two shaders were stored.
  const fx::Shader& vs = e.shaders[0].stage == 0 ? e.shaders[0] : e.shaders[1];
  const fx::Shader& ps = e.shaders[0].stage == 0 ? e.shaders[1] : e.shaders[0];
  // The parameters still bind by name to their registers; a shader that
  // does not touch them reads none.
  std::vector<std::string> bound;
  for (const auto& c : ps.constants) bound.push_back(e.params[c.param].name);
  // Acc and Up are static, so they must not show up among the constants. The comparison also fixes
  // the order, Tint before Offsets.
  EXPECT_EQ(bound, (std::vector<std::string>{"Tint", "Offsets"}));
  EXPECT_TRUE(vs.constants.empty());
  EXPECT_EQ(vs.registers, 0u) << vs.glsl;
  ASSERT_EQ(Create(source), D3D_OK) << ErrorText();
}

// The compiled form of these passes: every cut and out-of-range light,
// register and asm stage is refused.
TEST_F(ContentEffects, CompiledFormsOfFixedStatesAndAsmBlocksAreChecked) {
  fx::Effect fixed, shaders;
  std::string why;
  ASSERT_TRUE(Compile(kFixedEffect, &fixed, &why)) << why;
  ASSERT_TRUE(Compile(kShaderVariables, &shaders, &why)) << why;
  fx::Effect out;
  for (const fx::Effect* e : {&fixed, &shaders}) {
    const std::vector<uint8_t> bytes = fx::SerializeEffect(*e);
    ASSERT_TRUE(fx::DeserializeEffect(bytes.data(), bytes.size(), &out, &why)) << why;
    // Writing the effect that was read back must give the same bytes, which shows that reading
    // loses nothing the format stores.
    EXPECT_EQ(fx::SerializeEffect(out), bytes);
    // Starts with the empty input. The step of 5 shares no factor with 4, so the cuts shift
    // through the offsets of a four-byte field instead of always falling on its edge.
    for (size_t cut = 0; cut < bytes.size(); cut += 5) {
      const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
      EXPECT_FALSE(fx::DeserializeEffect(part.data(), part.size(), &out, &why)) << cut;
    }
  }
  // Sends the altered effect through bytes, so the reader is what has to refuse it. The shared out
  // and why are only scratch space here.
  auto refused = [&](const fx::Effect& e) {
    const std::vector<uint8_t> b = fx::SerializeEffect(e);
    return !fx::DeserializeEffect(b.data(), b.size(), &out, &why);
  };
  // Returns the first state of a kind as a pointer into e.states, so it is valid only while that
  // effect lives and its list is not resized.
  auto stateOf = [](fx::Effect& e, fx::StateKind kind) -> fx::State* {
    for (fx::State& s : e.states)
      if (s.kind == kind) return &s;
    return nullptr;
  };
  // Several entries are the first value past a limit: light 64, stage 8, register 256 and the
  // Count enumerators. From register 250 there is room for six registers, so 28 values, which fill
  // seven registers of four, run over the end.
  const struct {
    fx::StateKind kind;
    uint32_t index, state, value;
    size_t data;
  } bad[] = {
      {fx::StateKind::Light, 64, 0, 0, 0},
      {fx::StateKind::Light, 0, static_cast<uint32_t>(fx::LightMember::Count), 0, 0},
      {fx::StateKind::LightEnable, 1000, 0, 0, 0},
      {fx::StateKind::Material, 0, static_cast<uint32_t>(fx::MaterialMember::Count), 0, 0},
      {fx::StateKind::TextureStage, 8, 1, 0, 0},
      {fx::StateKind::ShaderConstant, 256, 0, 0, 4},
      {fx::StateKind::ShaderConstant, 250, 0, 7, 4},
      {fx::StateKind::ShaderConstant, 250, 1, 0, 28},
      {fx::StateKind::ShaderConstant, 0, 2, 0, 4},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(static_cast<int>(b.kind));
    // Each case changes a fresh copy of an effect that was read back successfully above, so the
    // refusal is due to this one state.
    fx::Effect e = fixed;
    fx::State* s = stateOf(e, b.kind);
    // A kind added to the table must also occur in kFixedEffect, or the test stops here.
    ASSERT_NE(s, nullptr);
    s->index = b.index;
    s->state = b.state;
    s->value = b.value;
    s->data.assign(b.data, 0);
    EXPECT_TRUE(refused(e));
  }
  fx::Effect e = shaders;
  // Puts a pixel shader version token into the assembled vertex shader, so its code contradicts
  // its stage. Shaders without tokens have no version to change.
  for (fx::Shader& sh : e.shaders)
    if (!sh.tokens.empty() && sh.stage == 0) sh.tokens[0] = 0xFFFF0101u;
  EXPECT_TRUE(refused(e));
}

}  // namespace
