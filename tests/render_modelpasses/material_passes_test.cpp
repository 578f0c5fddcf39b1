// Effect passes and material passes on the null device, with small generated
// scene and effects-set files: the one-entry pass cache (continuing passes,
// compare-and-set, CommitChanges only on change, one open pass at a time),
// the slot and technique rules, the light choice, the parameter values and
// the failure paths (models and materials that do not exist, variants and
// technique names the effect files do not have, no effects at all).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "GameDir.h"
#include "NullTestDevice.h"
#include "PassTestState.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "persons/models/ModelTable.h"
#include "platform/d3dx/d3dx_effect.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/DeferredEffects.h"
#include "scene/SceneRender.h"
#include "device/CameraState.h"
#include "scene/ModelMesh.h"
#include "core/ConsoleVars.h"
#include "device/RenderDevice.h"
#include "scene/MaterialPasses.h"
#include "effects/VisualEffects.h"
#include "world/WorldLights.h"
#include "scene/WorldDraw.h"
#include "device/TextureTables.h"
#include "scene/FixedFrame.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

namespace {

const char* const kSceneParams =
    "float4x4 WorldViewProj;\nfloat4x4 ViewProj;\nfloat4x4 World;\nfloat4 EyeVector;\nfloat4 Ambient;\n"
    "float4x4 WorldView2;\nfloat4x4 boneMat[8];\nfloat4 SpecAlphaBumpParam;\nfloat4 TexDuDv;\n"
    "float4 GlowParamTwoSided;\nfloat4 ParallaxHiColor;\nfloat4 ParallaxLoColor;\n"
    "float4 BurnClipValueBackLightOffset;\nfloat4 LightParam[12];\nfloat4 ClipPlane0;\n";

std::string Effect(const char* params, const std::vector<std::string>& techniques) {
  std::string s = params;
  s += "float4 PS() : COLOR { return Ambient; }\n";
  for (const std::string& t : techniques)
    s += "technique " + t + " { pass { PixelShader = compile ps_2_0 PS(); } }\n";
  return s;
}

const std::vector<std::string> kSceneTechniques = {
    "MRTSkinMeshPerPixelNormal",          "MRTSkinMeshInterpolatedNormal",      "MRTStaticMeshInterpolatedNormal",
    "MRTStaticMeshPerPixelNormalPack",    "MRTSkinMeshPerPixelNormalPack",      "MRTSkinMeshInterpolatedNormalPack",
    "MRTSkinMeshInterpolatedNormal2Bone", "MRTSkinMeshInterpolatedNormal3Bone", "MRTSkinMeshInterpolatedNormal4Bone",
    "MRTSkinMeshPerPixelNormal2Bone",     "MRTSkinMeshPerPixelNormal3Bone",     "MRTSkinMeshPerPixelNormal4Bone",
};

constexpr int kModel = 7;

class MaterialPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.entered());
    mkdir("pshaders", 0755);
    ASSERT_EQ(null_.Open(NullTestDevice::Params(64, 64, false)), D3D_OK);
    StartPassTest(null_.d3d, null_.device);
    WorldLightList().clear();
    NightVisionSwitches[0] = NightVisionSwitches[1] = 0;
    ParallaxMapping = 0;
  }
  void TearDown() override {
    EndPassTest(kModel);
    null_.Close();
    EXPECT_TRUE(dir_.Leave());
  }

  void LoadScene(const std::vector<std::string>& techniques = kSceneTechniques) {
    testfiles::WriteFile("pshaders/shdrs.psh", Effect(kSceneParams, techniques));
    LoadSceneEffects();
    ASSERT_NE(SceneEffectSet.effects[0], nullptr);
  }
  void LoadFx() {
    testfiles::WriteFile(
        "pshaders/effects.psh",
        Effect("float4x4 WorldViewProj;\nfloat4x4 World;\nfloat4x4 boneMat[8];\nfloat4 Ambient;\n",
               {"GlassBumpReflect", "GlassBumpReflect2Bone", "GlassBumpReflect3Bone", "GlassBumpReflect4Bone"}));
    LoadMiscEffects();
    ASSERT_NE(MiscEffectSet.effects[0], nullptr);
  }

  // A loaded model of `materials` opaque materials, one-sided, at the origin.
  ModelRecord& Model(int materials = 2, uint32_t bones = 0) {
    delete ModelTable[kModel];
    ModelRecord* m = new ModelRecord();
    m->Loaded = 1;
    m->BoneCount = bones;
    m->MaterialRows.resize(materials);
    m->materials.resize(materials);
    for (MaterialRow& r : m->MaterialRows) {
      r.CullMode = 1;     // cull one side
      r.SpecularAlpha = 255;
      r.BackLight = 255;
      r.ParallaxHiColor = 0xFFFFFFFFu;
      r.ParallaxLoColor = 0xFFA5A5A5u;
    }
    ModelTable[kModel] = m;
    return *m;
  }

  D3DXVECTOR4 Vector(int32_t slot, int handle) {
    D3DXVECTOR4 v(-9, -9, -9, -9);
    ID3DXEffect* e = SceneEffectSet.effects[slot];
    if (e) e->GetValue(SceneEffectSet.handles[slot][handle], &v, sizeof v);
    return v;
  }

  NullTestDevice null_;
  testfiles::GameDir dir_;
};

TEST_F(MaterialPasses, EqualMaterialsShareOnePassWithoutCommit) {
  LoadScene();
  Model();
  EXPECT_EQ(BeginMaterialPass(kModel, 0, false), 0);
  EXPECT_EQ(PassCache.slot, 0);
  EXPECT_EQ(PassCache.technique, 83);
  const EffectPassCounts first = PassCounts;
  EXPECT_EQ(first.begins, 1u);

  EXPECT_EQ(BeginMaterialPass(kModel, 1, false), 0);
  EXPECT_EQ(PassCounts.begins, 1u);
  EXPECT_EQ(PassCounts.ends, 0u);
  EXPECT_EQ(PassCounts.commits, 0u);
  // A compared value that moved is set alone and committed.
  const uint32_t setsBefore = PassCounts.parameterSets;
  ModelTable[kModel]->MaterialRows[1].CullMode = 0;  // both sides: glow z changes
  BeginMaterialPass(kModel, 1, false);
  EXPECT_EQ(PassCounts.begins, 1u);
  EXPECT_EQ(PassCounts.commits, 1u);
  EXPECT_LE(PassCounts.parameterSets - setsBefore, 2u);  // the light array and the glow vector
  EXPECT_FLOAT_EQ(Vector(0, kHGlowParamTwoSided).z, 256.0f);
}

TEST_F(MaterialPasses, NoChangeMeansNoCommitChanges) {
  LoadScene();
  Model();
  BeginMapModelPass(kModel, 0);
  BeginMapModelPass(kModel, 1);
  BeginMapModelPass(kModel, 0);
  EXPECT_EQ(PassCounts.begins, 1u);
  EXPECT_EQ(PassCounts.commits, 0u);
}

TEST_F(MaterialPasses, AnotherTechniqueEndsTheOpenPassFirst) {
  LoadScene();
  Model();
  BeginMaterialPass(kModel, 0, false);
  EXPECT_EQ(BeginMapModelPass(kModel, 0), 0);
  EXPECT_EQ(PassCounts.begins, 2u);
  EXPECT_EQ(PassCounts.ends, 1u);
  EXPECT_EQ(PassCache.technique, 84);
  EXPECT_EQ(EndEffectPass(0), D3D_OK);
  EXPECT_EQ(PassCache.slot, -1);
  EXPECT_EQ(PassCounts.ends, 2u);
  // Nothing open: ending again does nothing; the next material begins afresh.
  EndEffectPass(0);
  EXPECT_EQ(PassCounts.ends, 2u);
  BeginMapModelPass(kModel, 0);
  EXPECT_EQ(PassCounts.begins, 3u);
}

// Slot and technique per pass and model state.
TEST_F(MaterialPasses, SlotAndTechniqueRules) {
  LoadScene();
  struct Case {
    const char* name;
    int pass;  // 0 MP, 1 PP, 2 MM, 3 MX
    uint8_t mainPass, outline, alphaSelfIllum, blend;
    uint32_t bones;
    uint8_t packed, vsSkinning;
    uint32_t influences;
    int32_t slot, technique;
  };
  const Case cases[] = {
      {"plain", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 83},
      {"outline", 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 83},
      {"reflection", 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 83},
      {"reflection outline", 0, 0, 1, 0, 0, 0, 0, 0, 0, 11, 83},
      {"packed single bone", 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 101},
      {"skinned 3", 0, 1, 0, 0, 0, 30, 0, 1, 3, 0, 121},
      {"per-pixel plain", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 82},
      {"per-pixel no clip twin", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 82},
      {"per-pixel blended", 1, 1, 0, 0, 2, 0, 0, 0, 0, 2, 82},
      {"per-pixel packed", 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 100},
      {"per-pixel skinned 4", 1, 1, 0, 0, 0, 30, 0, 1, 4, 0, 125},
      {"map model self-lit", 2, 1, 0, 1, 0, 0, 0, 0, 0, 2, 84},
      {"map model reflection self-lit", 2, 0, 0, 1, 0, 0, 0, 0, 0, 12, 84},
      {"map model per-pixel blended", 3, 1, 0, 0, 1, 0, 0, 0, 0, 2, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
    ModelRecord& m = Model(1, c.bones);
    m.PackedLayout = c.packed;
    m.MaxInfluences = c.influences;
    m.materials[0].textures.special = c.alphaSelfIllum;
    m.MaterialRows[0].BlendMode = c.blend;
    ModelPassState& s = ModelPassStateOf(kModel);
    s = ModelPassState();
    s.OutlineFlag = c.outline;
    s.VsSkinning = c.vsSkinning;
    MainPassFlag = c.mainPass;
    int32_t slot = -1;
    switch (c.pass) {
      case 0: slot = BeginMaterialPass(kModel, 0, false); break;
      case 1: slot = BeginPerPixelMaterialPass(kModel, 0, false, false); break;
      case 2: slot = BeginMapModelPass(kModel, 0); break;
      default: slot = BeginMapModelPerPixelPass(kModel, 0); break;
    }
    EXPECT_EQ(slot, c.slot);
    EXPECT_EQ(PassCache.slot, c.slot);
    EXPECT_EQ(PassCache.technique, c.technique);
  }
}

// An enabled point light, marked visible this frame.
WorldLight Steady() {
  WorldLight w = ZeroWorldLight();
  w.Enabled = 1;
  w.VisibleThisFrame = 1;
  return w;
}

TEST_F(MaterialPasses, LightChoice) {
  struct L {
    float x, end;
  };
  struct Case {
    const char* name;
    std::vector<L> lights;
    int chosen;
    std::vector<float> firstX;  // x of the chosen lights in order
  };
  const Case cases[] = {
      {"end 150 at 249 counts", {{249, 150}}, 1, {249}},
      {"end 150 at 250 does not", {{250, 150}}, 0, {}},
      {"five: the farthest is left out", {{50, 500}, {10, 500}, {40, 500}, {30, 500}, {20, 500}}, 4, {10, 20, 30, 40}},
      {"tie: the earlier wins", {{-30, 500}, {30, 500}}, 2, {-30, 30}},
      {"none", {}, 0, {}},
  };
  const float centre[3] = {0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldLightList().clear();
    for (const L& l : c.lights) {
      auto w = std::make_unique<WorldLight>(Steady());
      w->Position[0] = l.x;
      w->AttenEnd = l.end;
      w->AttenStart = 10;
      w->CurrentColour[0] = 0.5f;
      WorldLightList().push_back(std::move(w));
    }
    D3DXVECTOR4 out[12];
    ASSERT_EQ(ChooseMaterialLights(centre, out), c.chosen);
    for (size_t i = 0; i < c.firstX.size(); ++i) {
      EXPECT_FLOAT_EQ(out[i * 3].x, c.firstX[i]);
      EXPECT_FLOAT_EQ(out[i * 3].w, 2.0f);
      EXPECT_FLOAT_EQ(out[i * 3 + 2].x, 1.0f);  // 2 x red
    }
    for (int i = c.chosen * 3; i < 12; ++i) EXPECT_EQ(out[i], D3DXVECTOR4(0, 0, 0, 0)) << i;
  }
  // Disabled, not visible this frame and non-point lights never count.
  WorldLightList().clear();
  for (int i = 0; i < 3; ++i) {
    WorldLightList().push_back(std::make_unique<WorldLight>(Steady()));
    WorldLightList().back()->AttenEnd = 1000;
  }
  WorldLightList()[0]->Enabled = 0;
  WorldLightList()[1]->VisibleThisFrame = 0;
  WorldLightList()[2]->LightKind = 1;
  D3DXVECTOR4 out[12];
  EXPECT_EQ(ChooseMaterialLights(centre, out), 0);
}

TEST_F(MaterialPasses, NightVisionGlowOnPersonsOnly) {
  LoadScene();
  struct Case {
    const char* name;
    uint32_t bones;
    int pass;
    float glowX, glowY;
  };
  const Case cases[] = {
      {"person interpolated", 21, 0, 0.0f, 0.4f + 0.1f},
      {"person per-pixel", 21, 1, 0.0f, 0.4f + 0.1f},
      {"20 bones", 20, 0, 0.25f, 0.1f},
      {"map model", 21, 2, 0.25f, 0.1f},
  };
  NightVisionSwitches[1] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
    ModelRecord& m = Model(1, c.bones);
    m.materials[0].textures.parameter = 10;  // glow 10 %
    const int32_t slot = c.pass == 0   ? BeginMaterialPass(kModel, 0, false)
                         : c.pass == 1 ? BeginPerPixelMaterialPass(kModel, 0, false, false)
                                       : BeginMapModelPass(kModel, 0);
    const D3DXVECTOR4 glow = Vector(slot, kHGlowParamTwoSided);
    EXPECT_FLOAT_EQ(glow.x, c.glowX);
    EXPECT_FLOAT_EQ(glow.y, c.glowY);
    EXPECT_FLOAT_EQ(glow.z, 0.0f);
  }
}

TEST_F(MaterialPasses, ParameterValues) {
  LoadScene();
  ModelRecord& m = Model(1);
  m.BurnClip = 0.5f;
  MaterialRow& r = m.MaterialRows[0];
  r.CullMode = 0;    // both sides
  r.Burnable = 1;
  r.SpecularAlpha = 128;
  r.SpecularMode = 3;
  r.BackLight = 51;
  r.BumpRaw = 2000.0f;
  m.materials[0].textures.zeros[0] = 0.25f;
  ModelPassState& s = ModelPassStateOf(kModel);
  s.SpecBoost = 7;
  s.AmbientMode = 2;
  PassState.ambient = 0xFF336699u;
  BeginMaterialPass(kModel, 0, false);
  EXPECT_EQ(Vector(0, kHTexDuDv), D3DXVECTOR4(0.25f, 0, 0, 0));
  EXPECT_EQ(Vector(0, kHBurnClipValueBackLightOffset), D3DXVECTOR4(0, 512, 0.5f, 0.2f));
  EXPECT_EQ(Vector(0, kHSpecAlphaBumpParam), D3DXVECTOR4(0.5f, 3, 7, 2.0f));
  EXPECT_EQ(Vector(0, kHGlowParamTwoSided).z, 256.0f);
  const D3DXVECTOR4 ambient = Vector(0, kHAmbient);
  EXPECT_FLOAT_EQ(ambient.x, 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(ambient.w, 2.0f);
  // The scroll offsets are used once, then cleared.
  EXPECT_EQ(m.materials[0].textures.zeros[0], 0.0f);

  // No specular: x and the back light are 0 in the interpolated pass.
  EndEffectPass(0);
  s.NoSpecular = 1;
  BeginMaterialPass(kModel, 0, false);
  EXPECT_EQ(Vector(0, kHSpecAlphaBumpParam).x, 0.0f);
  EXPECT_EQ(Vector(0, kHBurnClipValueBackLightOffset).w, 0.0f);
  // The per-pixel pass sends the alpha reference instead of the boost and
  // marks a shadow receiver with x = -1 (its shadow variant falls back to a
  // loaded slot).
  EndEffectPass(0);
  r.AlphaRef = 255;
  s.ShadowReceiver = 1;
  const int32_t slot = BeginPerPixelMaterialPass(kModel, 0, false, false);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(Vector(0, kHSpecAlphaBumpParam), D3DXVECTOR4(0.5f, 3, 1.0f, 2.0f));
  EXPECT_EQ(Vector(0, kHBurnClipValueBackLightOffset).x, -1.0f);
}

// Variants the effect file does not have fall back to loaded slots.
TEST_F(MaterialPasses, UnloadedVariantsFallBack) {
  LoadScene();
  const struct {
    int32_t requested, used;
  } cases[] = {{0, 0}, {3, 2}, {6, 0}, {9, 2}, {16, 0}, {19, 2}, {50, 0}, {53, 2}, {66, 0}, {8, 0}, {24, 0},
               {13, 12}, {127, 0}, {128, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(ResolveSceneSlot(c.requested), c.used) << c.requested;
}

TEST_F(MaterialPasses, BadInputsOpenNoPass) {
  LoadScene();
  Model(2);
  const struct {
    const char* name;
    int32_t model, material;
  } cases[] = {{"no such material", kModel, 2}, {"negative material", kModel, -1}, {"empty slot", kModel + 1, 0},
               {"negative model", -1, 0},         {"past the table", kModelTableSize, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BeginMaterialPass(c.model, c.material, false), -1);
    EXPECT_EQ(BeginPerPixelMaterialPass(c.model, c.material, false, true), -1);
    EXPECT_EQ(BeginMapModelPass(c.model, c.material), -1);
    EXPECT_EQ(BeginMapModelPerPixelPass(c.model, c.material), -1);
    EXPECT_EQ(BeginGlassPass(c.model, c.material, false, true), -1);
    EXPECT_EQ(PassCache.slot, -1);
    EXPECT_EQ(PassCounts.begins, 0u);
  }
}

// An effect file without the technique names and no effects at all: the
// passes keep the cache protocol and never touch a missing effect.
TEST_F(MaterialPasses, UnknownTechniqueNamesAndNoEffects) {
  LoadScene({"SomethingElse"});
  Model();
  EXPECT_EQ(SceneEffectSet.handles[0][83], nullptr);
  EXPECT_EQ(BeginMaterialPass(kModel, 0, false), 0);
  EXPECT_EQ(BeginMaterialPass(kModel, 1, false), 0);
  EXPECT_EQ(PassCounts.begins, 1u);
  EndEffectPass(0);

  ClearEffectSet(SceneEffectSet);
  EXPECT_EQ(BeginMaterialPass(kModel, 0, false), 0);
  EXPECT_EQ(BeginPerPixelMaterialPass(kModel, 1, false, false), 0);
  EXPECT_EQ(PassCounts.skippedNoEffect, 2u);
  EXPECT_EQ(EndEffectPass(0), D3D_OK);
  SetFrameShaderConstants();
  EXPECT_EQ(BeginDecalPass(true, true, true, true), 0);
  EndEffectPass(0);
  EXPECT_EQ(PassCache.slot, -1);
}

TEST_F(MaterialPasses, GlassPassRunsOnTheEffectsSet) {
  LoadScene();
  LoadFx();
  ModelRecord& m = Model(2, 30);
  m.MaxInfluences = 2;
  PassState.shaderLighting = 0;
  BeginMaterialPass(kModel, 0, false);
  EXPECT_EQ(BeginPerPixelMaterialPass(kModel, 0, false, false), 0);
  EXPECT_EQ(PassCache.array, 1);
  EXPECT_EQ(PassCache.technique, 119);
  EXPECT_EQ(PassCounts.ends, 1u);  // the scene pass was ended first
  BeginPerPixelMaterialPass(kModel, 1, false, false);
  EXPECT_EQ(PassCounts.begins, 2u);
  EndEffectPass(0);
  EXPECT_EQ(PassCache.slot, -1);
  EXPECT_EQ(PassCounts.ends, 2u);
  // A rigid model (no influences) takes the plain glass technique, never the
  // entry 117 + 0 of an unrelated effect.
  const struct {
    uint32_t bones, influences;
    uint8_t packed;
    int32_t technique;
  } cases[] = {{1, 0, 1, 101}, {0, 0, 0, 101}, {5, 0, 0, 101}, {30, 3, 0, 120}, {30, 4, 0, 121}, {30, 5, 0, 101}};
  for (const auto& c : cases) {
    ModelRecord& r = Model(1, c.bones);
    r.MaxInfluences = c.influences;
    r.PackedLayout = c.packed;
    BeginGlassPass(kModel, 0, false, false);
    EXPECT_EQ(PassCache.technique, c.technique) << c.bones << " " << c.influences;
    EndEffectPass(0);
  }
}

TEST_F(MaterialPasses, FrameConstantsAndDecalPass) {
  LoadScene();
  PassState.ambient = 0x00FF0000u;
  PassState.eye = D3DXVECTOR3(1, 2, 3);
  PassState.farDistance = 4;
  SetFrameShaderConstants();
  for (int slot : {0, 1, 2, 10, 11, 12}) {
    EXPECT_EQ(Vector(slot, kHEyeVector), D3DXVECTOR4(1, 2, 3, 0.25f)) << slot;
    EXPECT_EQ(Vector(slot, kHAmbient), D3DXVECTOR4(1, 0, 0, 1)) << slot;
  }
  Model();
  BeginMaterialPass(kModel, 0, false);
  EXPECT_EQ(BeginDecalPass(false, false, false, false), 2);
  EXPECT_EQ(PassCounts.ends, 1u);  // the material pass was ended first
  EXPECT_EQ(Vector(2, kHSpecAlphaBumpParam), D3DXVECTOR4(0, 0, 1.0f / 255.0f, -0.025f));
  EXPECT_EQ(Vector(2, kHBurnClipValueBackLightOffset), D3DXVECTOR4(0, 0, 1, 0));
  EndEffectPass(2);
  EXPECT_EQ(PassCounts.ends, 2u);
  // A material after the decal begins a fresh pass.
  BeginMaterialPass(kModel, 0, false);
  EXPECT_EQ(PassCounts.begins, 3u);
}

}  // namespace

namespace {

// Bone matrices: the palette's matrices in palette order, sent on a fresh
// pass and for material 0; a continuing pass sends them again only when
// forced. Palette entries past the bone count are left out.
TEST_F(MaterialPasses, BonesFollowThePaletteAndTheResendRules) {
  LoadScene();
  ModelRecord& m = Model(2, 30);
  m.MaxInfluences = 2;
  m.Palette = {3, 1, 200};
  std::vector<D3DXMATRIX> skin(30);
  for (int i = 0; i < 30; ++i) D3DXMatrixTranslation(&skin[i], float(i), 0, 0);
  ModelPassState& s = ModelPassStateOf(kModel);
  s.VsSkinning = 1;
  s.SkinMatrixArray = skin.data();
  auto bone = [&](int32_t slot, int i) {
    D3DXMATRIX b[3];
    SceneEffectSet.effects[slot]->GetValue(SceneEffectSet.handles[slot][kHBoneMat], b, sizeof b);
    return b[i]._41;
  };
  EXPECT_EQ(BeginMaterialPass(kModel, 0, false), 0);
  EXPECT_EQ(PassCache.technique, 120);
  EXPECT_EQ(bone(0, 0), 3.0f);
  EXPECT_EQ(bone(0, 1), 1.0f);

  for (D3DXMATRIX& b : skin) b._41 += 100;
  BeginMaterialPass(kModel, 1, false);  // not material 0: bones stay
  EXPECT_EQ(bone(0, 0), 3.0f);
  BeginMaterialPass(kModel, 0, true);  // already set by the caller
  EXPECT_EQ(bone(0, 0), 3.0f);
  BeginMaterialPass(kModel, 0, false);
  EXPECT_EQ(bone(0, 0), 103.0f);

  EndEffectPass(0);
  BeginPerPixelMaterialPass(kModel, 1, true, false);
  for (D3DXMATRIX& b : skin) b._41 += 100;
  const uint32_t commits = PassCounts.commits;
  BeginPerPixelMaterialPass(kModel, 1, true, true);  // forced
  EXPECT_EQ(bone(0, 0), 203.0f);
  EXPECT_EQ(PassCounts.commits, commits + 1);
  // Shader skinning off: the plain technique, no bones.
  EndEffectPass(0);
  PassState.shaderSkinning = 0;
  BeginMaterialPass(kModel, 0, false);
  EXPECT_EQ(PassCache.technique, 83);
}

}  // namespace

namespace {

// Inside the mirror pass every pass uses the saved main view; the mirroring
// comes through the world matrix.
TEST_F(MaterialPasses, MirrorPassUsesTheSavedMainView) {
  LoadScene();
  Model(1);
  D3DXMatrixTranslation(&PassState.view, 50, 0, 0);
  D3DXMatrixTranslation(&PassState.mainView, 0, 7, 0);
  ModelPassState& s = ModelPassStateOf(kModel);
  D3DXMatrixScaling(&s.ModelWorld, 1, -1, 1);
  for (uint8_t main : {1, 0}) {
    SCOPED_TRACE(int(main));
    MainPassFlag = main;
    const int32_t slot = BeginPerPixelMaterialPass(kModel, 0, false, false);
    EXPECT_EQ(slot, 0);  // no clip-plane twin for the per-pixel pass
    D3DXMATRIX wvp;
    SceneEffectSet.effects[slot]->GetValue(SceneEffectSet.handles[slot][kHWorldViewProj], &wvp, sizeof wvp);
    EXPECT_EQ(wvp._42, main ? 0.0f : 7.0f);
    EXPECT_EQ(wvp._41, main ? 50.0f : 0.0f);
    EXPECT_EQ(wvp._22, -1.0f);
    EndEffectPass(slot);
  }
}

}  // namespace

namespace {

// The water pass sets its values by name on the water effect, picks "Water1"
// and leaves the pass cache alone; without a water effect it does nothing.
TEST_F(MaterialPasses, WaterPass) {
  BeginWaterPass();
  EndWaterPass();
  testfiles::WriteFile("pshaders/water.psh",
                       Effect("float4x4 World;\nfloat4x4 WorldViewProj;\nfloat3 From;\nfloat4 Ambient;\n",
                              {"Water0", "Water1"}));
  LoadEffectCached(RenderDevice.device, "pshaders/water.psh", nullptr, &WaterEffectSet.effects[0], 0, 0);
  ID3DXEffect* e = WaterEffectSet.effects[0];
  ASSERT_NE(e, nullptr);
  PassState.eye = D3DXVECTOR3(4, 5, 6);
  D3DXMatrixTranslation(&PassState.world, 1, 0, 0);
  D3DXMatrixTranslation(&PassState.view, 0, 2, 0);
  MainPassFlag = 1;
  BeginWaterPass();
  float from[3] = {};
  e->GetValue("From", from, sizeof from);
  EXPECT_EQ(from[0], 4.0f);
  EXPECT_EQ(from[2], 6.0f);
  D3DXMATRIX wvp;
  e->GetValue("WorldViewProj", &wvp, sizeof wvp);
  EXPECT_EQ(wvp._41, 1.0f);
  EXPECT_EQ(wvp._42, 2.0f);
  EXPECT_EQ(e->GetCurrentTechnique(), e->GetTechniqueByName("Water1"));
  EXPECT_EQ(PassCache.slot, -1);
  EndWaterPass();
}

}  // namespace

namespace {

// The placed models' fur layers: the named technique of the current scene
// slot (0 when none is open) begins as the open pass, and the fur vector goes
// to that pass's "FurParam"; an unknown name opens nothing.
TEST_F(MaterialPasses, FurTechniqueOpensThePassItsVectorGoesTo) {
  std::string params = kSceneParams;
  params += "float4 FurParam;\n";
  testfiles::WriteFile("pshaders/shdrs.psh", Effect(params.c_str(), {"MRTStaticMeshInterpolatedNormalFur"}));
  LoadSceneEffects();
  ASSERT_NE(SceneEffectSet.effects[0], nullptr);
  BeginSceneEffectTechnique("MRTStaticMeshInterpolatedNormalFur");
  EXPECT_EQ(PassCache.slot, 0);
  EXPECT_EQ(PassCache.technique, 154);
  EXPECT_EQ(PassCounts.begins, 1u);
  const D3DXVECTOR4 layer(0.3f, 0.25f, 0.5f, 0.0f);
  SetSceneEffectVector(layer);
  EXPECT_EQ(Vector(0, 57), layer);
  EXPECT_EQ(EndEffectPass(PassCache.slot), D3D_OK);
  EXPECT_EQ(PassCounts.ends, 1u);
  BeginSceneEffectTechnique("NoSuchTechnique");
  EXPECT_EQ(PassCache.slot, -1);
  SetSceneEffectVector(D3DXVECTOR4(9, 9, 9, 9));  // no open pass: nothing set
  EXPECT_EQ(Vector(0, 57), layer);
}

// The depth techniques of the deferred effect's slot 0: the alpha-tested one
// with its reference in the z of "SpecAlphaBumpParam"; switching ends the
// open pass on the deferred effect.
TEST_F(MaterialPasses, DepthTechniquesRunOnTheDeferredEffect) {
  testfiles::WriteFile("pshaders/deffered.psh",
                       Effect(kSceneParams, {"ShadowMapDrawAti", "ShadowMapDrawAtiAlpha"}));
  const uint8_t savedDeferred = cv::deffered;
  cv::deffered = 1;
  LoadDeferredEffects();
  ASSERT_NE(DeferredEffectSet.effects[0], nullptr);
  BeginDepthTechnique(true, 0.5f);
  EXPECT_EQ(PassCache.slot, 0);
  EXPECT_EQ(PassCache.array, 2);
  EXPECT_EQ(PassCache.technique, 96);
  D3DXVECTOR4 v(-9, -9, -9, -9);
  DeferredEffectSet.effects[0]->GetValue(DeferredEffectSet.handles[0][kHSpecAlphaBumpParam], &v, sizeof v);
  EXPECT_EQ(v, D3DXVECTOR4(0, 0, 0.5f, 0));
  BeginDepthTechnique(false, 0.0f);
  EXPECT_EQ(PassCache.technique, 94);
  EXPECT_EQ(PassCounts.begins, 2u);
  EXPECT_EQ(PassCounts.ends, 1u);
  EndEffectPass(PassCache.slot);
  EXPECT_EQ(PassCounts.ends, 2u);
  ClearEffectSet(DeferredEffectSet);
  cv::deffered = savedDeferred;
}

// The parallax switch the placed models' draw sets per instance: their
// per-pixel pass takes the parallax parameters only while it is on (and the
// parallax setting); a person's pass does not look at it.
TEST_F(MaterialPasses, ParallaxSwitchGovernsThePlacedModelsOnly) {
  LoadScene();
  ParallaxMapping = 1;
  ModelRecord& m = Model(1);
  m.materials[0].textures.secondSlot = 3;  // a height map
  const D3DXVECTOR4 lo(0xA5 / 255.0f, 0xA5 / 255.0f, 0xA5 / 255.0f, 0.0f);
  struct Case {
    bool mapModel, on;
    bool parallax;
  } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.mapModel ? "placed model" : "person") << " switch " << c.on);
    LoadScene();  // fresh parameters
    SetParallaxSwitch(c.on);
    const int32_t slot = c.mapModel ? BeginMapModelPerPixelPass(kModel, 0) : BeginPerPixelMaterialPass(kModel, 0, false, false);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(Vector(slot, kHParallaxLoColor) == lo, c.parallax);
    EndEffectPass(slot);
  }
  SetParallaxSwitch(true);
  ParallaxMapping = 0;
}

}  // namespace

namespace {

// The map pass's effect matrices: the view and projection set on the device,
// the camera's eye and the identity world reach every loaded scene slot.
TEST_F(MaterialPasses, MapPassMatricesComeFromTheDevice) {
  LoadScene();
  D3DXMATRIX view, projection;
  const D3DXVECTOR3 eye(10, 20, -30), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 1.0f, 100.0f);
  null_.device->SetTransform(D3DTS_VIEW, &view);
  null_.device->SetTransform(D3DTS_PROJECTION, &projection);
  const float savedEye[3] = {CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]};
  CameraState.eye[0] = 10;
  CameraState.eye[1] = 20;
  CameraState.eye[2] = -30;
  PassState.farDistance = 100;
  SetEffectMatrices();
  const D3DXMATRIX viewProj = view * projection;
  for (int slot : {0, 2, 11}) {
    SCOPED_TRACE(slot);
    D3DXMATRIX wvp;
    SceneEffectSet.effects[slot]->GetValue(SceneEffectSet.handles[slot][kHWorldViewProj], &wvp, sizeof wvp);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(wvp.m[i / 4][i % 4], viewProj.m[i / 4][i % 4], 1e-5f) << i;
    EXPECT_EQ(Vector(slot, kHEyeVector), D3DXVECTOR4(10, 20, -30, 0.01f));
  }
  for (int k = 0; k < 3; ++k) CameraState.eye[k] = savedEye[k];
}

// The placed models' stream declarations: the skinned layout, and the packed
// and plain layouts with 4-byte colours in stream 1; none for other numbers.
TEST_F(MaterialPasses, PlacedModelDeclarationsCarryTheColourStream) {
  struct Case {
    int which;
    bool colours;
  } cases[] = {{0, false}, {1, true}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    IDirect3DVertexDeclaration9* decl = MapModelDeclaration(c.which);
    ASSERT_NE(decl, nullptr);
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    UINT count = MAXD3DDECLLENGTH + 1;
    ASSERT_EQ(decl->GetDeclaration(elements, &count), D3D_OK);
    bool colour = false;
    for (UINT i = 0; i < count; ++i)
      colour |= elements[i].Stream == 1 && elements[i].Usage == D3DDECLUSAGE_COLOR &&
                elements[i].Type == D3DDECLTYPE_D3DCOLOR && elements[i].Offset == 0;
    EXPECT_EQ(colour, c.colours);
  }
  EXPECT_EQ(MapModelDeclaration(3), nullptr);
  ForgetModelVertexDeclarations();
}

}  // namespace
