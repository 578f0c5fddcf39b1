// Material passes on the gl backend: two materials of one model drawn in one
// continuing pass show each material's own parameter values (the values the
// continuing pass changes reach the draw through CommitChanges), and a pass
// on another technique ends the first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "GameDir.h"
#include "GlTestDevice.h"
#include "PassTestState.h"
#include "TestFiles.h"
#include "persons/models/ModelTable.h"
#include "platform/d3dx/d3dx_effect.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "scene/MaterialPasses.h"

namespace {

// The static-mesh technique shows "GlowParamTwoSided" as a colour: red the
// glow base, green the glow level, blue the two-sided mark.
const char* const kScene = R"(
float4x4 WorldViewProj;
float4x4 World;
float4 GlowParamTwoSided;
float4 TexDuDv;
float4 VS(float3 p : POSITION) : POSITION { return mul(float4(p, 1), WorldViewProj); }
float4 PS() : COLOR { return float4(GlowParamTwoSided.x, GlowParamTwoSided.y, GlowParamTwoSided.z / 256, 1); }
float4 PSGreen() : COLOR { return float4(0, 1, 0, 1); }
technique MRTStaticMeshInterpolatedNormal { pass { CullMode = NONE; ZEnable = FALSE;
  VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique MRTStaticMeshPerPixelNormalPack { pass { CullMode = NONE; ZEnable = FALSE;
  VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PSGreen(); } }
)";

constexpr int kModel = 9;

class GlMaterialPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 64, false)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    ASSERT_TRUE(dir_.entered());
    mkdir("pshaders", 0755);
    StartPassTest(gl.d3d, gl.device);
    testfiles::WriteFile("pshaders/shdrs.psh", kScene);
    LoadSceneEffects();
    ASSERT_NE(SceneEffectSet.effects[0], nullptr);
  }
  void TearDown() override {
    EndPassTest(kModel);
    gl.Close();
    if (dir_.entered()) EXPECT_TRUE(dir_.Leave());
  }
  // A quad over x0..x1 (clip space), y -1..1.
  void Quad(float x0, float x1) {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(gl.device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    const float quad[] = {x0, -1, 0.5f, x0, 1, 0.5f, x1, -1, 0.5f, x1, 1, 0.5f};
    gl.device->SetVertexDeclaration(decl);
    ASSERT_EQ(gl.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3D_OK);
    decl->Release();
  }

  GlTestDevice gl;
  testfiles::GameDir dir_;
};

TEST_F(GlMaterialPasses, EachMaterialDrawsWithItsOwnValues) {
  ModelRecord* m = new ModelRecord();
  m->Loaded = 1;
  m->GlowBase = 1.0f;
  m->MaterialRows.resize(3);
  m->materials.resize(3);
  m->MaterialRows[0].CullMode = 1;  // one-sided: blue 0
  m->MaterialRows[1].CullMode = 0;  // two-sided: blue 1
  m->MaterialRows[2].CullMode = 1;
  ModelTable[kModel] = m;

  gl.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  gl.device->BeginScene();
  EXPECT_EQ(BeginMapModelPass(kModel, 0), 0);
  Quad(-1, -0.5f);
  EXPECT_EQ(BeginMapModelPass(kModel, 1), 0);
  Quad(-0.5f, 0);
  EXPECT_EQ(PassCounts.begins, 1u);
  EXPECT_EQ(PassCounts.commits, 1u);
  // Material 2 needs the per-pixel technique: the open pass ends first.
  EXPECT_EQ(BeginMapModelPerPixelPass(kModel, 2), 0);
  Quad(0, 1);
  EXPECT_EQ(PassCounts.begins, 2u);
  EXPECT_EQ(PassCounts.ends, 1u);
  EndEffectPass(0);
  gl.device->EndScene();
  EXPECT_EQ(gl.Pixel(4, 32), 0xFFFF0000u);
  EXPECT_EQ(gl.Pixel(20, 32), 0xFFFF00FFu);
  EXPECT_EQ(gl.Pixel(48, 32), 0xFF00FF00u);
}

}  // namespace
