// Effects drawing on the gl backend (SDL offscreen, Mesa): a pass's HLSL runs
// as GLSL with its parameters in the constant registers and its texture on
// the sampler's stage; the pixels are read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_glsl.h"
#include "platform/d3d9/d3d9_testing.h"
#include "GlTestDevice.h"
#include "platform/d3dx/d3dx_effect.h"

namespace {

const char* kEffect = R"(
float4x4 WorldViewProj;
float4 Tint = {1, 1, 1, 1};
bool UseTexture = false;
texture Tex;
sampler2D Samp = sampler_state { Texture = <Tex>; MinFilter = POINT; MagFilter = POINT; };
struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VSOut VS(float3 p : POSITION, float2 uv : TEXCOORD0) {
  VSOut o;
  o.pos = mul(float4(p, 1), WorldViewProj);
  o.uv = uv;
  return o;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR {
  return UseTexture ? tex2D(Samp, uv) * Tint : Tint;
}
technique Draw { pass { CullMode = NONE; ZEnable = FALSE;
  VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)";

class GLEffect : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 64, false)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    SafeRelease(effect);
    gl.Close();
  }
  uint32_t Pixel(int x, int y) const { return gl.Pixel(x, y); }
  // A quad over the left half of the screen (x -1..0, y -1..1), uv 0..1.
  void DrawLeftHalf() {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    const float quad[] = {-1, -1, 0.5f, 0, 1, -1, 1, 0.5f, 0, 0, 0, -1, 0.5f, 1, 1, 0, 1, 0.5f, 1, 0};
    device->SetVertexDeclaration(decl);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 20), D3D_OK);
    decl->Release();
  }
  // The effect of the source, with the compiler's messages on failure.
  void CreateEffect(const char* source) {
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device, source, static_cast<UINT>(strlen(source)), nullptr, nullptr, 0, nullptr,
                               &effect, &errors),
              D3D_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    D3DXMATRIX identity;
    memset(&identity, 0, sizeof identity);
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1;
    effect->SetMatrix("WorldViewProj", &identity);
  }
  GlTestDevice gl;
  IDirect3DDevice9*& device = gl.device;
  ID3DXEffect* effect = nullptr;
};

TEST_F(GLEffect, PassDrawsWithItsParametersAndTexture) {
  ASSERT_NO_FATAL_FAILURE(CreateEffect(kEffect));
  const D3DXVECTOR4 red(1, 0, 0, 1);
  effect->SetVector("Tint", &red);

  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->BeginScene();
  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  IDirect3DVertexShader9* vs = nullptr;
  device->GetVertexShader(&vs);
  ASSERT_NE(vs, nullptr);
  EXPECT_NE(ShaderGLSLSource(vs).find("vs_c"), std::string::npos);
  vs->Release();
  DrawLeftHalf();
  device->EndScene();
  EXPECT_EQ(Pixel(10, 32), 0xFFFF0000u);
  EXPECT_EQ(Pixel(50, 32), 0xFF000000u);

  // A texture through the sampler, tinted; a change committed inside the pass.
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
            D3D_OK);
  D3DLOCKED_RECT rect;
  ASSERT_EQ(tex->LockRect(0, &rect, nullptr, 0), D3D_OK);
  *static_cast<uint32_t*>(rect.pBits) = 0xFF00FF80u;
  tex->UnlockRect(0);
  effect->SetTexture("Tex", tex);
  effect->SetBool("UseTexture", TRUE);
  const D3DXVECTOR4 white(1, 1, 1, 1);
  effect->SetVector("Tint", &white);
  device->BeginScene();
  ASSERT_EQ(effect->CommitChanges(), D3D_OK);
  DrawLeftHalf();
  device->EndScene();
  effect->EndPass();
  effect->End();
  EXPECT_EQ(Pixel(10, 32), 0xFF00FF80u);
  SafeRelease(effect);
  tex->Release();
}

// Forms third-party effect files use: constructors given a longer value keep
// its first components (a scalar from a vector, a smaller matrix from a
// bigger one), and a NULL shader written in any letter case. The pass draws
// what the truncated values give.
TEST_F(GLEffect, ConstructorsFromLongerValuesKeepTheirFirstComponents) {
  const char* source = R"(
float4x4 WorldViewProj;
float4 Tint = {0.25, 0.5, 0.75, 1};
float4x4 Mix = {0.5, 0, 0, 0,  0, 0.5, 0, 0,  0, 0, 0.5, 0,  0, 0, 0, 1};
float4 VS(float3 p : POSITION) : POSITION { return mul(float4(p, 1), WorldViewProj); }
float4 PS() : COLOR {
  float3 v3 = Tint.rgb;
  float red = float(v3);
  float3x3 m3 = (float3x3)Mix;
  float4x3 m43 = float4x3(Mix);
  float2 gb = float2(Tint.gba);
  return float4(red, mul(float3(gb, 0), m3).y + m43[3].z, m43[2].z, 1);
}
technique Draw { pass { CullMode = NONE; ZEnable = FALSE;
  VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique NoShaders { pass { VertexShader = Null; PixelShader = null; } }
)";
  ASSERT_NO_FATAL_FAILURE(CreateEffect(source));
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->BeginScene();
  UINT passes = 0;
  ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  DrawLeftHalf();
  effect->EndPass();
  effect->End();
  device->EndScene();
  // red 0.25; green 0.75 x 0.5 + 0 = 0.375; blue 0.5.
  const uint32_t p = Pixel(10, 32);
  EXPECT_NEAR(int((p >> 16) & 0xFF), 64, 2);
  EXPECT_NEAR(int((p >> 8) & 0xFF), 96, 2);
  EXPECT_NEAR(int(p & 0xFF), 128, 2);
  ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("NoShaders")), D3D_OK);
  ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  IDirect3DPixelShader9* ps = reinterpret_cast<IDirect3DPixelShader9*>(1);
  device->GetPixelShader(&ps);
  EXPECT_EQ(ps, nullptr);
  effect->EndPass();
  effect->End();
}

}  // namespace
