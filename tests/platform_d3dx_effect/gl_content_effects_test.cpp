// Effect files as content authors write them, drawn on the gl backend and
// read back: fixed-function passes (lights, material, texture stages),
// pixel-shader-only passes over pre-transformed vertices, vertex-shader-only
// passes over the fixed pixel stage, asm passes with their constants,
// uniform array arguments, writes to globals, colour output arrays, and a
// shader array element picked by a parameter at draw time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GlTestDevice.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"

namespace {

// Each test compiles an effect from a source string with Create, sets its parameters, draws quads
// inside the effect's passes and compares pixels of a 64 x 64 target with values worked out by
// hand. The fixture owns the device, the effect and a two-texel texture that the tests share
// through its members. Parameters have to be set before Passes runs, because BeginPass applies
// them; a change made inside an open pass needs CommitChanges. Passes clears the target first, so
// a result never depends on an earlier draw.
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
// Field order must match the D3DFVF_XYZRHW, DIFFUSE, TEX1 layout that DrawScreenQuad sets, since
// the device reads the vertices as raw bytes.
struct ScreenVertex {
  float x, y, z, rhw;
  DWORD colour;
  float u, v;
};

class GLContentEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves the test body out, but gtest still calls TearDown, with effect and
    // texture still null.
    if (!gl.Open(64, 64, false)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(device, nullptr);
    // A 2 x 1 texture: red on the left, blue on the right.
    texture = gl.Texture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
    ASSERT_NE(texture, nullptr);
  }
  void TearDown() override {
    // The effect and the texture came from the device, so both are let go before gl.Close.
    SafeRelease(effect);
    SafeRelease(texture);
    gl.Close();
  }
  // Replaces the current effect, so a test may call it again. The check is an EXPECT, so the error
  // buffer is still released after a failed compile; the tests then stop at their own null check
  // on effect.
  void Create(const std::string& source) {
    ID3DXBuffer* errors = nullptr;
    SafeRelease(effect);
    const HRESULT hr = D3DXCreateEffect(device, source.data(), static_cast<UINT>(source.size()), nullptr,
                                        nullptr, 0, nullptr, &effect, &errors);
    EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    SafeRelease(errors);
  }
  // Runs every pass of the current technique around `draw`.
  template <typename Draw>
  void Passes(Draw draw) {
    // Only colour is cleared, to opaque black, which is what uncovered pixels must read as. Depth
    // needs no clear because the passes in these effects turn ZEnable off.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    UINT passes = 0;
    // Flags of 0 ask the effect to save device state here and put it back in End, so one run's
    // states do not leak into the next.
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    for (UINT p = 0; p < passes; ++p) {
      ASSERT_EQ(effect->BeginPass(p), D3D_OK);
      draw();
      effect->EndPass();
    }
    effect->End();
    device->EndScene();
  }
  // A quad over the whole screen in clip space, facing the viewer (normal -z).
  void DrawLitQuad() {
    // Strip order is bottom left, top left, bottom right, top right. v is 0 at the top, where y is
    // 1, and u runs left to right, so the left half of the screen samples the red texel and the
    // right half the blue one.
    const LitVertex quad[4] = {{-1, -1, 0.5f, 0, 0, -1, 0, 1}, {-1, 1, 0.5f, 0, 0, -1, 0, 0},
                               {1, -1, 0.5f, 0, 0, -1, 1, 1}, {1, 1, 0.5f, 0, 0, -1, 1, 0}};
    // The flags describe LitVertex field by field: position, normal, one uv pair. Vertex shaders
    // that take only a position, or a position and uv, leave the normal unread.
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)), D3D_OK);
  }
  // The whole screen in pixels, pre-transformed, in the given colour.
  void DrawScreenQuad(DWORD colour) {
    // Positions are in pixels of the 64 x 64 target opened in SetUp, so a different target size
    // needs new corners here. An rhw of 1 means no perspective.
    const ScreenVertex quad[4] = {{0, 0, 0.5f, 1, colour, 0, 0}, {64, 0, 0.5f, 1, colour, 1, 0},
                                  {0, 64, 0.5f, 1, colour, 0, 1}, {64, 64, 0.5f, 1, colour, 1, 1}};
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
  }
  // Pixels are laid out as ARGB: shift 16 gives red, 8 green and 0 blue. For 0xFF804000, shift 16
  // gives 0x80, which is 128.
  static int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

  GlTestDevice gl;
  // A reference, not a copy: the fixture is constructed before SetUp calls gl.Open, so a copy
  // would keep the pointer's value from before the device was opened.
  IDirect3DDevice9*& device = gl.device;
  IDirect3DTexture9* texture = nullptr;
  ID3DXEffect* effect = nullptr;
};

// Identity matrices let the fixed vertex stage pass the quad's clip-space corners and its -z
// normal through unchanged. Passes with a vertex shader or pre-transformed vertices do not need
// them.
const char* kIdentityTransforms =
    "WorldTransform[0] = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};\n"
    "ViewTransform = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};\n"
    "ProjectionTransform = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};\n";

// The light travels along +z and the quad's normal is -z, so the diffuse factor is a full 1. With
// both ambient terms at zero, the lit colour is exactly the light's colour.
TEST_F(GLContentEffects, FixedFunctionPassLightsMaterialAndStages) {
  // A red directional light on a white material, then the texture
  // modulated with the lit colour by stage 0.
  Create(std::string(R"(
float4 LightColour = {1, 0, 0, 1};
texture Tex;
technique Lit { pass {
  CullMode = NONE; ZEnable = FALSE; Lighting = TRUE; Ambient = 0;
  MaterialDiffuse = {1, 1, 1, 1}; MaterialAmbient = {0, 0, 0, 0};
  LightEnable[0] = TRUE; LightType[0] = DIRECTIONAL; LightDiffuse[0] = <LightColour>;
  LightDirection[0] = {0, 0, 1}; LightRange[0] = 1000;
  )") + kIdentityTransforms + R"(
  Texture[0] = <Tex>; MinFilter[0] = POINT; MagFilter[0] = POINT;
  ColorOp[0] = MODULATE; ColorArg1[0] = TEXTURE; ColorArg2[0] = DIFFUSE;
  ColorOp[1] = DISABLE;
  VertexShader = NULL; PixelShader = NULL;
} }
)");
  ASSERT_NE(effect, nullptr);
  effect->SetTexture("Tex", texture);
  Passes([&] { DrawLitQuad(); });
  // Red light times the red texel; nothing of the blue one.
  EXPECT_EQ(gl.Pixel(10, 32), 0xFFFF0000u);
  EXPECT_EQ(gl.Pixel(54, 32), 0xFF000000u);
  // A green light changes what the parameter feeds.
  const D3DXVECTOR4 white(1, 1, 1, 1);
  // All channels are 1 now, so the blue texel comes through whole: (0, 0, 1) x (1, 1, 1). The
  // effect is not rebuilt, which shows that the light state reads the parameter again when the
  // pass begins.
  effect->SetVector("LightColour", &white);
  Passes([&] { DrawLitQuad(); });
  EXPECT_EQ(gl.Pixel(54, 32), 0xFF0000FFu);
}

TEST_F(GLContentEffects, PixelShaderOnlyPassOverPretransformedVertices) {
  Create(R"(
float4 Add = {0, 0, 0.25, 0};
texture Tex;
sampler2D Samp = sampler_state { Texture = <Tex>; MinFilter = POINT; MagFilter = POINT; };
float4 PS(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR { return tex2D(Samp, uv) * colour + Add; }
technique T { pass { CullMode = NONE; ZEnable = FALSE; PixelShader = compile ps_2_0 PS(); } }
)");
  ASSERT_NE(effect, nullptr);
  effect->SetTexture("Tex", texture);
  // 0x80 is 128 / 255, about 0.502. On the left, red is 1 x 0.502, or 128, and blue is 0 + 0.25,
  // or 64. On the right, blue is 0.502 + 0.25 = 0.752, about 191. The tolerance of 2 absorbs
  // rounding.
  Passes([&] { DrawScreenQuad(0xFF808080); });
  const uint32_t left = gl.Pixel(10, 32), right = gl.Pixel(54, 32);
  EXPECT_NEAR(Channel(left, 16), 128, 2);
  EXPECT_NEAR(Channel(left, 0), 64, 2);
  EXPECT_EQ(Channel(left, 8), 0);
  EXPECT_NEAR(Channel(right, 0), 191, 2);
}

TEST_F(GLContentEffects, VertexShaderOnlyPassOverTheFixedPixelStage) {
  Create(R"(
float4 Tint = {0.5, 1, 1, 1};
texture Tex;
struct VSOut { float4 pos : POSITION; float4 colour : COLOR0; float2 uv : TEXCOORD0; };
VSOut VS(float3 p : POSITION, float2 uv : TEXCOORD0) {
  VSOut o;
  o.pos = float4(p, 1);
  o.colour = Tint;
  o.uv = uv;
  return o;
}
technique T { pass {
  CullMode = NONE; ZEnable = FALSE; Lighting = FALSE;
  Texture[0] = <Tex>; MinFilter[0] = POINT; MagFilter[0] = POINT;
  ColorOp[0] = MODULATE; ColorArg1[0] = TEXTURE; ColorArg2[0] = DIFFUSE; ColorOp[1] = DISABLE;
  VertexShader = compile vs_2_0 VS(); PixelShader = NULL;
} }
)");
  ASSERT_NE(effect, nullptr);
  effect->SetTexture("Tex", texture);
  Passes([&] { DrawLitQuad(); });
  const uint32_t left = gl.Pixel(10, 32), right = gl.Pixel(54, 32);
  // The shader's colour output takes the place of DIFFUSE in stage 0. Tint halves red only, so the
  // red texel drops to 128 while the blue texel is multiplied by 1 and must match exactly.
  EXPECT_NEAR(Channel(left, 16), 128, 2);
  EXPECT_EQ(Channel(left, 0), 0);
  EXPECT_EQ(right, 0xFF0000FFu);
}

TEST_F(GLContentEffects, AsmPassWithItsConstants) {
  // The matrix moves the quad into the right half; c4 colours it.
  Create(R"(
float4x4 Move;
float4 Colour = {0, 1, 0, 1};
technique T { pass {
  CullMode = NONE; ZEnable = FALSE;
  VertexShader = asm {
    vs_1_1
    dcl_position v0
    m4x4 oPos, v0, c0
    mov oD0, c4
  };
  PixelShader = asm {
    ps_1_1
    mov r0, v0
  };
  VertexShaderConstant4[0] = <Move>;
  VertexShaderConstant1[4] = <Colour>;
} }
)");
  ASSERT_NE(effect, nullptr);
  D3DXMATRIX m;
  // The elements not assigned below must be zero, or they would skew the transform.
  memset(&m, 0, sizeof m);
  m.m[0][0] = 0.5f;
  m.m[1][1] = 1;
  m.m[2][2] = 1;
  m.m[3][3] = 1;
  // Vectors are rows, so row 3 holds the translation: x' = 0.5x + 0.5 maps -1..1 to 0..1, pixels
  // 32 to 64. m4x4 takes a dot product with each register, so c0 must hold column 0, (0.5, 0, 0,
  // 0.5). If the registers held rows, x would span -1 to 0.33 after the divide by w, and both
  // pixel checks would fail.
  m.m[3][0] = 0.5f;
  effect->SetMatrix("Move", &m);
  Passes([&] { DrawLitQuad(); });
  EXPECT_EQ(gl.Pixel(48, 32), 0xFF00FF00u);
  EXPECT_EQ(gl.Pixel(16, 32), 0xFF000000u);
}

TEST_F(GLContentEffects, UniformArrayArgumentAndWritesToGlobals) {
  Create(R"(
float4 Lights[3];
float4 Tint = {0.5, 0, 0, 1};
float4 Sum(uniform float4 lights[3], uniform int count) : COLOR0 {
  float4 s = 0;
  for (int i = 0; i < count; ++i) s += lights[i];
  return s;
}
float4 Written() : COLOR0 {
  Tint.g += 0.5;
  return Tint;
}
float4 VS(float3 p : POSITION) : POSITION { return float4(p, 1); }
technique Arrays { pass { CullMode = NONE; ZEnable = FALSE;
  VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Sum(Lights, 2); } }
technique Globals { pass { CullMode = NONE; ZEnable = FALSE;
  VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Written(); } }
)");
  ASSERT_NE(effect, nullptr);
  const D3DXVECTOR4 lights[3] = {{0.25f, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}, {1, 1, 1, 1}};
  // All three elements are set although the shader's count is 2. Were the third one added, blue
  // would read 255 instead of 0. The first two give red 0.25, or 64, and green 0.5, or 128.
  effect->SetVectorArray("Lights", lights, 3);
  Passes([&] { DrawLitQuad(); });
  uint32_t p = gl.Pixel(32, 32);
  EXPECT_NEAR(Channel(p, 16), 64, 2);
  EXPECT_NEAR(Channel(p, 8), 128, 2);
  EXPECT_EQ(Channel(p, 0), 0);  // the third light is not counted

  // Each draw starts from the parameter's value: the write never piles up.
  ASSERT_EQ(effect->SetTechnique("Globals"), D3D_OK);
  // Green starts at 0 and the shader adds 0.5, giving 128 each time. If the write carried over,
  // the second run would read 255.
  for (int run = 0; run < 2; ++run) {
    Passes([&] { DrawLitQuad(); });
    p = gl.Pixel(32, 32);
    EXPECT_NEAR(Channel(p, 16), 128, 2) << run;
    EXPECT_NEAR(Channel(p, 8), 128, 2) << run;
  }
  D3DXVECTOR4 tint;
  effect->GetVector("Tint", &tint);
  // The shader's write also stays out of the effect's own copy: green is still the 0 from the
  // initialiser.
  EXPECT_EQ(tint.y, 0.0f);
}

TEST_F(GLContentEffects, ColourOutputArrayFillsTwoTargets) {
  Create(R"(
float4 VS(float3 p : POSITION) : POSITION { return float4(p, 1); }
void PS(out float4 c[2] : COLOR0) { c[0] = float4(1, 0, 0, 1); c[1] = float4(0, 0, 1, 1); }
technique T { pass { CullMode = NONE; ZEnable = FALSE;
  VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)");
  ASSERT_NE(effect, nullptr);
  IDirect3DTexture9* target = nullptr;
  // Same size as the main target, so the one quad covers both. c[0] goes to target 0 and c[1] to
  // target 1.
  ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                  &target, nullptr),
            D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  target->GetSurfaceLevel(0, &surface);
  ASSERT_EQ(device->SetRenderTarget(1, surface), D3D_OK);
  Passes([&] { DrawLitQuad(); });
  // Target 1 is unbound before any readback, so later draws go to the main target alone.
  device->SetRenderTarget(1, nullptr);
  EXPECT_EQ(gl.Pixel(32, 32), 0xFFFF0000u);
  IDirect3DSurface9* copy = nullptr;
  // GetRenderTargetData needs a system memory surface of the same size and format as its source.
  ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
            D3D_OK);
  ASSERT_EQ(device->GetRenderTargetData(surface, copy), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Pitch is in bytes, so dividing by 4 turns it into pixels. With a pitch of 256, row 32, column
  // 32 is index 2048 + 32 = 2080.
  EXPECT_EQ(static_cast<const uint32_t*>(lr.pBits)[32 * lr.Pitch / 4 + 32], 0xFF0000FFu);
  copy->UnlockRect();
  copy->Release();
  surface->Release();
  target->Release();
}

TEST_F(GLContentEffects, ShaderArrayElementPickedByAParameterDraws) {
  Create(R"(
int Pick = 0;
float Hidden = 0;
float4 VS(float3 p : POSITION) : POSITION { return float4(p, 1); }
float4 PS(uniform float4 c) : COLOR0 { return c; }
PixelShader Shades[3] = { compile ps_2_0 PS(float4(1, 0, 0, 1)), compile ps_2_0 PS(float4(0, 1, 0, 1)),
                          compile ps_2_0 PS(float4(0, 0, 1, 1)) };
technique T { pass { CullMode = NONE; ZEnable = FALSE;
  ColorWriteEnable = RED | GREEN | ALPHA | BLUE * (1 - Hidden);
  VertexShader = compile vs_2_0 VS(); PixelShader = Shades[Pick]; } }
)");
  ASSERT_NE(effect, nullptr);
  const struct {
    int pick;
    uint32_t colour;
  } picks[] = {{0, 0xFFFF0000u}, {2, 0xFF0000FFu}, {1, 0xFF00FF00u}, {9, 0xFF0000FFu}};
  // Index 9 is past the end of the three shaders and is expected to draw the last one, blue. It
  // follows green, so a shader left over from the previous pick would show.
  for (const auto& p : picks) {
    SCOPED_TRACE(p.pick);
    effect->SetInt("Pick", p.pick);
    Passes([&] { DrawLitQuad(); });
    EXPECT_EQ(gl.Pixel(32, 32), p.colour);
  }
  // Inside one pass: the next draw after CommitChanges takes the new element.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->BeginScene();
  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  // Pick is still 9 from the loop at this point, so the pass opens on the last element until the
  // first CommitChanges.
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  effect->SetInt("Pick", 0);
  effect->CommitChanges();
  DrawLitQuad();
  EXPECT_EQ(gl.Pixel(32, 32), 0xFFFF0000u);
  effect->SetInt("Pick", 1);
  effect->CommitChanges();
  DrawLitQuad();
  EXPECT_EQ(gl.Pixel(32, 32), 0xFF00FF00u);
  // The colour mask follows its expression: blue hidden, the blue element
  // only clears green.
  effect->SetInt("Pick", 2);
  effect->SetFloat("Hidden", 1);
  effect->CommitChanges();
  DrawLitQuad();
  // The target holds green from the previous draw. The blue element writes (0, 0, 1, 1) with blue
  // masked off, so green falls to 0 and blue stays 0. A stale mask would give 0xFF0000FF, a stale
  // shader 0xFF00FF00.
  EXPECT_EQ(gl.Pixel(32, 32), 0xFF000000u);
  effect->EndPass();
  effect->End();
  device->EndScene();
}

}  // namespace
