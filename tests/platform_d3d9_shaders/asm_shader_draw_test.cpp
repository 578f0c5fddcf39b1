// Assembled shaders drawn on the gl backend: a vs_1_1 transforming with
// c0..c3, a ps_2_0 sampling a texture, ps_1_1 texture stages, and a vertex
// shader feeding the fixed-function pixel stage.
#include <cstring>
#include <string>

#include "shader_fixture.h"

namespace {

struct Vertex {
  float x, y, z;
  DWORD colour;
  float u, v;
};

const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

class AsmShaders : public GLShaderDevice {
 protected:
  void SetUp() override {
    GLShaderDevice::SetUp();
    if (!device) return;
    ASSERT_EQ(device->CreateVertexDeclaration(kElements, &decl), D3D_OK);
    // A 2 x 1 texture: red on the left, blue on the right.
    texture = gl.Texture(2, 1, {0xFFFF0000u, 0xFF0000FFu});
    ASSERT_NE(texture, nullptr);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  }
  void TearDown() override {
    if (device) {
      device->SetVertexShader(nullptr);
      device->SetPixelShader(nullptr);
      device->SetTexture(0, nullptr);
      device->SetVertexDeclaration(nullptr);
    }
    SafeRelease(vs);
    SafeRelease(ps);
    SafeRelease(decl);
    SafeRelease(texture);
    GLShaderDevice::TearDown();
  }
  // A quad from (x0, y0) to (x1, y1) in the units the vertex shader expects.
  void DrawQuad(float x0, float y0, float x1, float y1, DWORD colour) {
    Vertex quad[4] = {{x0, y0, 0.5f, colour, 0, 1}, {x0, y1, 0.5f, colour, 0, 0},
                      {x1, y0, 0.5f, colour, 1, 1}, {x1, y1, 0.5f, colour, 1, 0}};
    device->SetVertexDeclaration(decl);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
  }
  // A vs_2_0 shader's oD0 over the whole screen through a pass-through
  // pixel shader, with `count` constants from c4.
  void DrawVertexColour(const char* vsText, const float* constants, UINT count) {
    ASSERT_EQ(device->CreateVertexShader(Assemble(vsText).data(), &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(Assemble("ps_2_0\ndcl v0\nmov oC0, v0\n").data(), &ps), D3D_OK);
    device->SetVertexShaderConstantF(4, constants, count);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    DrawQuad(-1, -1, 1, 1, 0);
    device->EndScene();
  }
  IDirect3DVertexDeclaration9* decl = nullptr;
  IDirect3DTexture9* texture = nullptr;
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
};

const char* kTransform =
    "vs_1_1\n"
    "dcl_position v0\n"
    "dcl_color v1\n"
    "dcl_texcoord v2\n"
    "m4x4 oPos, v0, c0\n"
    "mov oD0, v1\n"
    "mov oT0, v2\n";

TEST_F(AsmShaders, VertexShaderTransformsWithC0ToC3) {
  ASSERT_EQ(device->CreateVertexShader(Assemble(kTransform).data(), &vs), D3D_OK);
  ASSERT_EQ(device->CreatePixelShader(Assemble("ps_2_0\ndcl v0\nmov oC0, v0\n").data(), &ps), D3D_OK);
  // Rows of the transposed matrix: scale by 0.5 and move right by 0.5.
  const float m[16] = {0.5f, 0, 0, 0.5f,  0, 0.5f, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1};
  device->SetVertexShaderConstantF(0, m, 4);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->BeginScene();
  device->SetVertexShader(vs);
  device->SetPixelShader(ps);
  DrawQuad(-1, -1, 1, 1, 0xFF00FF00);
  device->EndScene();
  // x from 0 to 1, y from -0.5 to 0.5 in clip space: the right half's
  // middle rows are green.
  EXPECT_EQ(Pixel(48, 32), 0xFF00FF00u);
  EXPECT_EQ(Pixel(16, 32), 0xFF000000u);
  EXPECT_EQ(Pixel(48, 4), 0xFF000000u);
  EXPECT_EQ(Pixel(48, 60), 0xFF000000u);
}

TEST_F(AsmShaders, PixelShaderSamplesTexture) {
  ASSERT_EQ(device->CreateVertexShader(Assemble(kTransform).data(), &vs), D3D_OK);
  ASSERT_EQ(device->CreatePixelShader(
                Assemble("ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, c2\nmov oC0, r0\n")
                    .data(),
                &ps),
            D3D_OK);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float half[4] = {0.5f, 1, 1, 1};
  device->SetVertexShaderConstantF(0, identity, 4);
  device->SetPixelShaderConstantF(2, half, 1);
  device->SetTexture(0, texture);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->BeginScene();
  device->SetVertexShader(vs);
  device->SetPixelShader(ps);
  DrawQuad(-1, -1, 1, 1, 0xFFFFFFFF);
  device->EndScene();
  // Red halved on the left, blue on the right.
  uint32_t left = Pixel(10, 30), right = Pixel(54, 30);
  EXPECT_EQ(left & 0xFF00FFFF, 0xFF000000u);
  EXPECT_NEAR(static_cast<int>((left >> 16) & 0xFF), 128, 2);
  EXPECT_EQ(right, 0xFF0000FFu);
}

TEST_F(AsmShaders, PixelShader11WithFixedVertexStage) {
  // ps_1_1: the texture times the diffuse colour, with pre-transformed
  // vertices through the fixed-function vertex stage.
  ASSERT_EQ(device->CreatePixelShader(Assemble("ps_1_1\ntex t0\nmul r0, t0, v0\n").data(), &ps), D3D_OK);
  struct TVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
  } quad[4] = {{0, 0, 0.5f, 1, 0xFF808080, 0, 0}, {64, 0, 0.5f, 1, 0xFF808080, 1, 0},
               {0, 64, 0.5f, 1, 0xFF808080, 0, 1}, {64, 64, 0.5f, 1, 0xFF808080, 1, 1}};
  device->SetTexture(0, texture);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->BeginScene();
  device->SetPixelShader(ps);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TVertex)), D3D_OK);
  device->EndScene();
  uint32_t left = Pixel(10, 30), right = Pixel(54, 30);
  EXPECT_NEAR(static_cast<int>((left >> 16) & 0xFF), 128, 2);
  EXPECT_EQ(left & 0x0000FFFF, 0u);
  EXPECT_NEAR(static_cast<int>(right & 0xFF), 128, 2);
}

TEST_F(AsmShaders, VertexShaderFeedsFixedPixelStage) {
  ASSERT_EQ(device->CreateVertexShader(Assemble(kTransform).data(), &vs), D3D_OK);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  device->SetVertexShaderConstantF(0, identity, 4);
  device->SetTexture(0, texture);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->BeginScene();
  device->SetVertexShader(vs);
  DrawQuad(-1, -1, 1, 1, 0xFFFFFFFF);
  device->EndScene();
  EXPECT_EQ(Pixel(10, 30), 0xFFFF0000u);
  EXPECT_EQ(Pixel(54, 30), 0xFF0000FFu);
}

TEST_F(AsmShaders, FlowControlAndRelativeConstants) {
  // vs_2_0: a loop adds c[aL] three times; defi gives the count.
  const char* text =
      "vs_2_0\n"
      "dcl_position v0\n"
      "defi i0, 3, 4, 1, 0\n"
      "def c10, 0, 0, 0, 0\n"
      "mov r0, c10\n"
      "loop aL, i0\n"
      "add r0, r0, c[aL]\n"
      "endloop\n"
      "mov oPos, v0\n"
      "mov oD0, r0\n";
  const float c[12] = {0.25f, 0, 0, 0.5f,  0.25f, 0.5f, 0, 0.25f,  0.25f, 0, 1, 0.25f};
  DrawVertexColour(text, c, 3);
  uint32_t p = Pixel(32, 32);
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 191, 2);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 2);
  EXPECT_EQ(p & 0xFF, 255u);
}

TEST_F(AsmShaders, LoopsInARowAndNestedLoops) {
  // Two loops one after the other, then one inside a rep: each sums c[aL]
  // over its own range; aL is put back after each loop.
  const char* text =
      "vs_2_0\n"
      "dcl_position v0\n"
      "defi i0, 2, 4, 1, 0\n"
      "defi i1, 1, 6, 1, 0\n"
      "defi i2, 2, 0, 0, 0\n"
      "def c10, 0, 0, 0, 0\n"
      "mov r0, c10\n"
      "loop aL, i0\n"
      "add r0, r0, c[aL]\n"
      "endloop\n"
      "loop aL, i1\n"
      "add r0, r0, c[aL]\n"
      "endloop\n"
      "rep i2\n"
      "loop aL, i1\n"
      "add r0.z, r0.z, c[aL].z\n"
      "endloop\n"
      "endrep\n"
      "mov oPos, v0\n"
      "mov oD0, r0\n";
  // c4 and c5 add red, c6 adds green and a quarter of blue (three times).
  const float c[12] = {0.25f, 0, 0, 0,  0.25f, 0, 0, 0,  0, 0.5f, 0.25f, 1};
  DrawVertexColour(text, c, 3);
  const uint32_t p = Pixel(32, 32);
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 191, 2);
}

}  // namespace
