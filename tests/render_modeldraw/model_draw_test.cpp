// Model drawing on the gl backend, checked from read-back pixels: a rigid
// model shows its material texture's colour, and a skinned model posed at two
// frames of its built-in animation shows its silhouette where the pose puts
// it, on the fixed-function path, the shader path with processor skinning
// and the shader path with vertex-shader skinning. Draws that cannot get
// their skinning buffer draw nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../tools/MeshWriter.h"
#include "GlGameFolder.h"
#include "ModelDrawScene.h"
#include "TestFiles.h"
#include "TextureFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelDraw.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "scene/ModelMesh.h"
#include "device/TextureTables.h"
#include "core/DeviceSetup.h"
#include "scene/MaterialPasses.h"

namespace {

namespace mw = meshwriter;

// Every model technique the draws use shows the texture's colour unlit, the
// vertices placed by the world (or skinned by the bone palette).
const char* const kScene = R"(
float4x4 WorldViewProj;
float4x4 boneMat[8];
sampler2D DiffuseMap;
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VOut StaticVS(float3 p : POSITION, float2 uv : TEXCOORD0) {
  VOut o; o.pos = mul(float4(p, 1), WorldViewProj); o.uv = uv; return o;
}
VOut SkinVS(float3 p : POSITION, float2 uv : TEXCOORD0, float4 w : BLENDWEIGHT, float4 idx : BLENDINDICES) {
  float4 s = w.x * mul(float4(p, 1), boneMat[(int)idx.x]) + w.y * mul(float4(p, 1), boneMat[(int)idx.y]);
  VOut o; o.pos = mul(s, WorldViewProj); o.uv = uv; return o;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(DiffuseMap, uv); }
technique MRTSkinMeshInterpolatedNormal { pass {
  VertexShader = compile vs_2_0 StaticVS(); PixelShader = compile ps_2_0 PS(); } }
technique MRTSkinMeshInterpolatedNormal2Bone { pass {
  VertexShader = compile vs_2_0 SkinVS(); PixelShader = compile ps_2_0 PS(); } }
)";

constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kBoxColour = 0xFF2060C0u;
constexpr uint32_t kArmColour = 0xFFE0A020u;
constexpr int kSize = 64;       // back buffer, pixels
constexpr float kView = 200.0f;  // orthographic view width and height, units

enum class Path { kFixed, kShaderCpuSkin, kShaderGpuSkin };
const char* PathName(Path p) {
  return p == Path::kFixed ? "fixed-function" : p == Path::kShaderCpuSkin ? "shader, processor skinning"
                                                                             : "shader, vertex-shader skinning";
}

// A two-bone model: an empty root and an "arm" bone holding a box of half
// size 20; the arm's position key moves it from x = -50 (frame 0) to x = +50
// (frame 1) of its built-in animation.
mw::Mesh MovingArm() {
  mw::Mesh m;
  mw::Mesh box = mw::RigidBox(20.0f, 0.0f, "textures/arm.dds");
  m.positions = box.positions;
  m.normals = box.normals;
  m.uvs = box.uvs;
  m.triangles = box.triangles;
  mw::Bone root("Bip01", "Scene Root");
  mw::Bone arm("Arm", "Bip01");
  for (uint16_t v = 0; v < m.positions.size(); ++v) arm.rigidVertices.push_back(v);
  arm.positionKeys = {1, 2};
  m.bones = {root, arm};
  m.frames = 2;
  m.rotationKeys = {0, 0, 0, 1};
  m.positionKeys = {0, 0, 0, -50, 0, 0, 50, 0, 0};
  m.animations = {{0, 0, 1, 0}};
  m.materials.push_back({"textures/arm.dds", m.triangles});
  return m;
}

class GlModelDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!game.Open(kSize, kSize)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    scene.Start();
    game.MakeFolders({"pshaders", "textures", "models"});
    testfiles::WriteFile("pshaders/shdrs.psh", kScene);
    testfiles::WriteFile("textures/box.dds", texfiles::SolidArgbDds(8, 8, kBoxColour));
    testfiles::WriteFile("textures/arm.dds", texfiles::SolidArgbDds(8, 8, kArmColour));
    const mw::Mesh box = mw::RigidBox(30.0f, 0.0f, "textures/box.dds");
    testfiles::WriteFile("models/box.msh", Bytes(box));
    testfiles::WriteFile("models/arm.msh", Bytes(MovingArm()));
    // The camera looks along +z at the origin; kView units fill the screen.
    ModelDrawScene::LookAlongZ(gl.device, kView);
  }
  void TearDown() override {
    scene.End();
    game.Close();
  }

  static std::string Bytes(const mw::Mesh& m) { return ModelDrawScene::Bytes(m); }

  // Chooses the path before the models load (the reader builds the
  // shader-skinning buffers only with the new renderer on).
  void UsePath(Path p) {
    NewRendererSwitch = p == Path::kFixed ? 0 : 1;
    cv::hwskin = p == Path::kShaderGpuSkin ? 1 : 0;
    if (p != Path::kFixed) {
      LoadSceneEffects();
      ASSERT_NE(SceneEffectSet.effects[0], nullptr) << "the test effect did not load";
    }
  }

  // One frame: clear, draw the model, end.
  void DrawFrame(int model) {
    gl.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    gl.device->BeginScene();
    gl.device->SetRenderState(D3DRS_ZENABLE, TRUE);
    DrawModel(model, 0, 0, 0);
    gl.device->EndScene();
  }

  // The screen column of a world x on the centre row.
  static int Column(float x) { return int(kSize / 2 + x * kSize / kView); }

  // Colour channels alike within 3 (opaque fixed-function materials write
  // their alpha from the texture factor, so alpha is not compared).
  static bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = int((a >> shift) & 255) - int((b >> shift) & 255);
      if (d > 3 || d < -3) return false;
    }
    return true;
  }

  GlGameFolder game;
  FrameTestDevice& gl = game.gl;
  ModelDrawScene scene;
};

TEST_F(GlModelDraw, RigidModelShowsItsTextureColourOnEveryPath) {
  for (Path path : {Path::kFixed, Path::kShaderCpuSkin}) {
    SCOPED_TRACE(PathName(path));
    ClearSceneModels();
    UsePath(path);
    const int box = GetOrLoadModel("models/box.msh", 0);
    ASSERT_GE(box, 0);
    ModelRecord* m = GetModel(box);
    m->Position[0] = 40.0f;  // the box spans x 10..70 on screen's right half
    DrawFrame(box);
    EXPECT_TRUE(Near(gl.Pixel(Column(40.0f), kSize / 2), kBoxColour)) << std::hex << gl.Pixel(Column(40.0f), 32);
    EXPECT_TRUE(Near(gl.Pixel(Column(-40.0f), kSize / 2), kClear)) << "nothing left of the box";
    EXPECT_GT(ModelDrawnVertexCount, 0u);
  }
}

TEST_F(GlModelDraw, SkinnedModelFollowsTheFramesOfItsBuiltInAnimation) {
  for (Path path : {Path::kFixed, Path::kShaderCpuSkin, Path::kShaderGpuSkin}) {
    SCOPED_TRACE(PathName(path));
    ClearSceneModels();
    ResetModelPassStates();
    UsePath(path);
    const int arm = GetOrLoadModel("models/arm.msh", 0);
    ASSERT_GE(arm, 0);
    ModelPassState& s = ModelPassStateOf(arm);
    // The arm bone's position keys: frame 0 at x = -50, frame 1 at x = +50.
    struct Case {
      float frame;
      float drawnX, emptyX;
    } cases[] = {{0.0f, -50.0f, 50.0f}, {1.0f, 50.0f, -50.0f}, {0.5f, 0.0f, -50.0f}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.frame);
      s.OwnState = ModelAnimState();
      s.OwnState.Frame = c.frame;
      DrawFrame(arm);
      EXPECT_TRUE(Near(gl.Pixel(Column(c.drawnX), kSize / 2), kArmColour))
          << std::hex << gl.Pixel(Column(c.drawnX), kSize / 2);
      EXPECT_TRUE(Near(gl.Pixel(Column(c.emptyX), kSize / 2), kClear));
    }
    EXPECT_EQ(s.VsSkinning, path == Path::kShaderGpuSkin ? 1 : 0);
    EXPECT_EQ(s.SkinStride, path == Path::kShaderGpuSkin ? 0u : 32u) << "the shared buffer's layout";
  }
}

// Draws that cannot be made leave the frame alone: a skinned model whose
// shared skinning buffer is missing or too small, and a person instance
// without bone buffers.
TEST_F(GlModelDraw, DrawsWithoutTheirBuffersAreSkipped) {
  UsePath(Path::kFixed);
  const int arm = GetOrLoadModel("models/arm.msh", 0);
  ASSERT_GE(arm, 0);
  const uint32_t skippedBefore = ModelDrawsSkipped;
  const uint32_t size = SoftwareSkinBufferSize;
  SoftwareSkinBufferSize = 16;  // smaller than the model needs
  DrawFrame(arm);
  SoftwareSkinBufferSize = size;
  EXPECT_EQ(gl.Pixel(Column(-50.0f), kSize / 2), kClear);
  ReleaseSoftwareSkinBuffer();
  DrawFrame(arm);
  EXPECT_EQ(gl.Pixel(Column(-50.0f), kSize / 2), kClear);
  EXPECT_EQ(ModelDrawsSkipped, skippedBefore + 2);
}

}  // namespace

namespace {

// Two boxes of one rigid model, each its own material: the left one at
// x = -50, the right one at x = +50.
mw::Mesh TwoBoxes() {
  mw::Mesh m;
  for (float x : {-50.0f, 50.0f}) {
    mw::Mesh box = mw::RigidBox(20.0f);
    const uint16_t first = uint16_t(m.positions.size());
    std::vector<uint16_t> indices;
    for (size_t i = 0; i < box.positions.size(); ++i) {
      mw::Vec3 p = box.positions[i];
      p.x += x;
      m.positions.push_back(p);
      m.normals.push_back(box.normals[i]);
      m.uvs.push_back(box.uvs[i]);
    }
    for (uint16_t t : box.triangles) indices.push_back(uint16_t(first + t));
    m.triangles.insert(m.triangles.end(), indices.begin(), indices.end());
    m.materials.push_back({"textures/box.dds", indices});
  }
  mw::Bone root("Bip01", "Scene Root");
  for (uint16_t v = 0; v < m.positions.size(); ++v) root.rigidVertices.push_back(v);
  m.bones = {root};
  return m;
}

// The ghost pass draws a model's opaque materials only, and nothing of a
// fading model; the ordinary pass draws every material.
TEST_F(GlModelDraw, GhostPassDrawsOnlyOpaqueMaterials) {
  UsePath(Path::kShaderCpuSkin);
  testfiles::WriteFile("models/two.msh", Bytes(TwoBoxes()));
  const int two = GetOrLoadModel("models/two.msh", 0);
  ASSERT_GE(two, 0);
  ModelRecord* m = GetModel(two);
  ASSERT_EQ(m->MaterialRows.size(), 2u);
  m->MaterialRows[1].BlendMode = 3;  // additive: not drawn in the ghost pass
  ModelPassState& s = ModelPassStateOf(two);
  DrawFrame(two);  // sets the world and view for the passes
  struct Case {
    uint8_t ghost;
    float fade;
    bool left, right;
  } cases[] = {{1, 1.0f, true, false}, {0, 1.0f, true, true}, {1, 0.5f, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ghost " << int(c.ghost) << " fade " << c.fade);
    gl.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    gl.device->BeginScene();
    s.Ghost = c.ghost;
    s.Fade = c.fade;
    DrawLevelMesh(two);
    if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
    s.Ghost = 0;
    s.Fade = 1.0f;
    gl.device->EndScene();
    EXPECT_EQ(!Near(gl.Pixel(Column(-50.0f), kSize / 2), kClear), c.left);
    EXPECT_EQ(!Near(gl.Pixel(Column(50.0f), kSize / 2), kClear), c.right);
  }
}

// The vertex-shader blend path needs a second model of the same vertex
// count, and without a second stream a pixel shader level of 20.
TEST_F(GlModelDraw, VertexShaderBlendPathRefusesWhatItCannotDraw) {
  UsePath(Path::kFixed);
  const int box = GetOrLoadModel("models/box.msh", 0);
  const int arm = GetOrLoadModel("models/arm.msh", 0);
  ASSERT_GE(box, 0);
  ASSERT_GE(arm, 0);
  ModelPassStateOf(box).BlendModel = arm;  // same vertex count, but no static buffer
  EXPECT_FALSE(SetModelVertexShader(box, true));
  ModelPassStateOf(box).BlendModel = -1;
  EXPECT_FALSE(SetModelVertexShader(box, true));
  const int32_t level = PixelShaderLevel;
  PixelShaderLevel = 14;
  EXPECT_FALSE(SetModelVertexShader(box, false));
  PixelShaderLevel = level;
  // The fixed path still draws the box itself.
  ModelPassStateOf(box).BlendModel = arm;
  DrawFrame(box);
  EXPECT_TRUE(Near(gl.Pixel(kSize / 2, kSize / 2), kBoxColour));
}

// Tangent frames of triangles, and their packing.
TEST(TriangleTangent, EdgeCasesAndPacking) {
  const float n[3] = {0, 0, 1};
  float t[3], b[3];
  {
    // Equal v everywhere: E = 1, the tangent runs from B to C.
    const float a[3] = {0, 0, 0}, bb[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    const float ua[2] = {0, 0}, ub[2] = {1, 0}, uc[2] = {0.5f, 0};
    EXPECT_EQ(ComputeTriangleTangent(a, bb, c, ua, ub, uc, n, t, b), 1);
    // Sorted by v (all equal: order kept) A=a, B=bb, C=c; T = C - B = (-1, 1, 0); uB (1) > uP (0.5): negated.
    EXPECT_NEAR(t[0], 0.70710677f, 1e-6f);
    EXPECT_NEAR(t[1], -0.70710677f, 1e-6f);
    EXPECT_FLOAT_EQ(t[2], 0.0f);
  }
  {
    // A tangent along the normal falls back to (1, 0, 0), a zero binormal to (0, 0, 1).
    const float a[3] = {0, 0, 0}, bb[3] = {0, 0, 1}, c[3] = {0, 0, 2};
    const float ua[2] = {0, 0}, ub[2] = {0, 1}, uc[2] = {0, 2};
    ComputeTriangleTangent(a, bb, c, ua, ub, uc, n, t, b);
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[1], 0.0f);
    EXPECT_EQ(t[2], 0.0f);
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_EQ(b[1], 0.0f);
    EXPECT_EQ(b[2], 1.0f);
  }
  struct Pack {
    float v[3];
    uint32_t packed;
  } packs[] = {{{0, 0, 1}, 0x007F7FFFu}, {{1, 0, 0}, 0x00FF7F7Fu}, {{-1, 0, 0}, 0x00007F7Fu}};
  const float a[3] = {0, 0, 0}, bb[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  const float ua[2] = {0, 0}, ub[2] = {1, 0}, uc[2] = {0, 1};
  for (const Pack& p : packs) {
    uint32_t out[3];
    ComputeTriangleTangentBasis(a, bb, c, ua, ub, uc, p.v, out);
    EXPECT_EQ(out[0], p.packed) << std::hex << out[0];
  }
}

}  // namespace

namespace {

}  // namespace

namespace {

// The fixed-function path scrolls a material's texture by the offsets of
// this frame, once: a texture of two halves shows the other half where the
// texture moved by half its width, and the next draw shows it unscrolled.
TEST_F(GlModelDraw, FixedPathScrollsTheTextureOnce) {
  constexpr uint32_t kLeft = 0xFFC02020u, kRight = 0xFF20C020u;
  std::vector<uint32_t> texels(64);
  for (int i = 0; i < 64; ++i) texels[size_t(i)] = (i % 8) < 4 ? kLeft : kRight;
  testfiles::WriteFile("textures/halves.dds", texfiles::DdsHeader(texfiles::Argb(8, 8)) + texfiles::ArgbBytes(texels));
  testfiles::WriteFile("models/halves.msh", Bytes(mw::RigidBox(40.0f, 0.0f, "textures/halves.dds")));
  UsePath(Path::kFixed);
  const int box = GetOrLoadModel("models/halves.msh", 0);
  ASSERT_GE(box, 0);
  ModelRecord* m = GetModel(box);
  ASSERT_EQ(m->materials.size(), 1u);
  const int x = Column(-20.0f);  // a quarter of the box's face
  DrawFrame(box);
  const uint32_t still = gl.Pixel(x, kSize / 2);
  ASSERT_TRUE(Near(still, kLeft) || Near(still, kRight)) << std::hex << still;
  const uint32_t other = Near(still, kLeft) ? kRight : kLeft;
  m->materials[0].textures.zeros[0] = 0.5f;  // this frame's scroll offset
  DrawFrame(box);
  EXPECT_TRUE(Near(gl.Pixel(x, kSize / 2), other)) << std::hex << gl.Pixel(x, kSize / 2);
  EXPECT_EQ(m->materials[0].textures.zeros[0], 0.0f) << "the offset is used once";
  DrawFrame(box);
  EXPECT_TRUE(Near(gl.Pixel(x, kSize / 2), still));
}

}  // namespace

namespace {

// DrawMode 1 poses the model and moves its draw centre without drawing;
// DrawMode 3 only poses it. A one-bone model never goes through the shared
// skinning buffer, and height shading takes the fixed-function path even
// with the new renderer on.
TEST_F(GlModelDraw, DrawModesAndPathChoice) {
  UsePath(Path::kShaderCpuSkin);
  const int arm = GetOrLoadModel("models/arm.msh", 0);
  const int box = GetOrLoadModel("models/box.msh", 0);
  ASSERT_GE(arm, 0);
  ASSERT_GE(box, 0);
  ModelRecord* m = GetModel(arm);
  ModelPassState& s = ModelPassStateOf(arm);
  m->Position[0] = 10.0f;
  for (uint8_t mode : {1, 3}) {
    SCOPED_TRACE(int(mode));
    s.DrawMode = mode;
    s.OwnState.Frame = 1.0f;  // the arm bone at x = +50
    m->DrawCentre[0] = -999.0f;
    DrawFrame(arm);
    EXPECT_TRUE(Near(gl.Pixel(Column(50.0f), kSize / 2), kClear)) << "nothing drawn";
    EXPECT_FLOAT_EQ(m->DrawCentre[0], mode == 1 ? 10.0f + 25.0f : -999.0f)
        << "the centre of the bone origins (0 and 50) from the model's position";
  }
  s.DrawMode = 0;

  ModelPassState& b = ModelPassStateOf(box);
  DrawFrame(box);
  EXPECT_EQ(b.SkinStride, 0u) << "a one-bone model folds its skin matrix into the world";
  b.HeightShaderMode = 1;  // no height shader here: the box still draws, on the fixed path
  const uint32_t begins = PassCounts.begins;
  DrawFrame(box);
  EXPECT_EQ(PassCounts.begins, begins) << "no effect pass on the fixed-function path";
  EXPECT_TRUE(Near(gl.Pixel(kSize / 2, kSize / 2), kBoxColour));
}

}  // namespace
