// An animated volumetric level object is posed at its own animation frame
// (bones blended between the two key frames around it) and skinned before
// it is drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tools/MeshWriter.h"
#include "GameDir.h"
#include "base/log/LogMgr.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "persons/models/ModelTable.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3dx/d3dx_effect.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "scene/lights/VolumetricLights.h"
#include "world/WorldLights.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"

namespace {

// Only one technique is needed, because the object's model has kind 2 and this is what that kind
// is drawn with when no normal map is used.
const char* kEffect = R"(
float4x4 WorldViewProj;
float4 VFogColor;
float4 VS(float4 p : POSITION) : POSITION { return mul(p, WorldViewProj); }
float4 PS() : COLOR { return VFogColor; }
technique VolLightBackFacesOnePass { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)";

TEST(VolumetricPose, AnimatedObjectIsPosedAtItsFrame) {
  // The model is written and loaded by a relative path, so the directory has to be entered before
  // either step.
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.entered());
  LogMgr log(dir / "log.html");
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  RenderDevice.device = null.device;

  // A box on a root bone that rises 10 units from the first frame to the
  // second, and a second bone so that the model is skinned.
  meshwriter::Mesh beam = meshwriter::RigidBox(5.0f);
  // Two keys of three floats each, (0, 0, 0) and (0, 10, 0). The root bone uses key 0 in the first
  // frame and key 1 in the second.
  beam.frames = 2;
  beam.positionKeys = {0, 0, 0, 0, 10, 0};
  beam.bones[0].positionKeys = {0, 1};
  beam.bones.emplace_back("tip", "Bip01");
  beam.volumetricKind = 2;
  ASSERT_EQ(system("mkdir -p models"), 0);
  ASSERT_TRUE(testfiles::WriteFile("models/beam.msh", [&] {
    const std::vector<uint8_t> b = meshwriter::Write(beam);
    return std::string(b.begin(), b.end());
  }()));
  const int model = LoadModel("models/beam.msh", 0, 0, 0);
  ASSERT_GE(model, 0);
  ModelRecord* m = GetModel(model);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->BoneCount, 2u);

  const std::string source(kEffect);
  ID3DXEffect* fx = nullptr;
  ASSERT_EQ(D3DXCreateEffect(null.device, source.data(), UINT(source.size()), nullptr, nullptr, 0, nullptr, &fx,
                             nullptr),
            D3D_OK);
  // Both slots share one reference, released once at the end.
  MiscEffectSet.effects[0] = MiscEffectSet.effects[1] = fx;
  FreeLevelMapContents(LevelMaps[0]);
  WorldLightList().clear();
  NakModels.rows.clear();
  NakModels.rows.emplace_back();
  NakModel& o = NakModels.rows.back();
  o.model = model;
  o.active = o.visible = o.modelReady = o.visibleNow = 1;
  o.scale[0] = o.scale[1] = o.scale[2] = 1.0f;
  // Halfway between frames 0 and 1, so the root should stand at 0 + 0.5 * 10 = 5 on y.
  o.animFrame = 0.5f;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  std::memcpy(o.worldMatrix, &identity, sizeof o.worldMatrix);

  d3d9::ClearDeviceRecord(null.device);
  DrawVolumetricLightModels(LevelMaps[0]);
  EXPECT_EQ(d3d9::DeviceRecord(null.device).draws.size(), 1u);
  // Makes sure that one whole matrix is there before element 13 is read.
  ASSERT_GE(m->Pose.BoneWorldMatrices.size(), 16u);
  // Element 13 is row 3, column 1 of the first bone's matrix, its movement on y. A value of 0 or
  // 10 would mean that a key frame was taken without blending.
  EXPECT_NEAR(m->Pose.BoneWorldMatrices[13], 5.0f, 1e-4);  // halfway up

  // The object goes before the model it names, and the models are cleared while the device is
  // still open.
  NakModels.rows.clear();
  MiscEffectSet.effects[0] = MiscEffectSet.effects[1] = nullptr;
  fx->Release();
  ClearSceneModels();
  RenderDevice.device = nullptr;
  null.Close();
  EXPECT_TRUE(dir.Leave());
}

}  // namespace
