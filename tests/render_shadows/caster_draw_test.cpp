// The caster draw of the placed map models on the null device, as the rain
// occlusion pass calls it (depth only): which instances are drawn, the
// cached list, the split flags and the occlusion-query cache.
#include "NullTestDevice.h"
#include "ShadowsFixture.h"
#include "persons/models/MapModelData.h"
#include "platform/d3d9/d3d9_testing.h"
#include "scene/visibility/MapCells.h"
#include "device/ViewFrustum.h"
#include "scene/WorldDraw.h"

namespace shadowtest {
namespace {

class CasterDraw : public ShadowsTest {
 protected:
  void SetUp() override {
    ShadowsTest::SetUp();
    ASSERT_EQ(null.Open(NullTestDevice::Params(640, 480, false)), D3D_OK);
    RenderDevice.device = null.device;
    null.device->SetFVF(D3DFVF_XYZ);
    FrameViewFrustum = ViewFrustum{};
    DepthPassMode = 1;
    // Every model slot draws one material of one triangle.
    for (int i = 0; i < kModelCount; ++i) {
      MapModelModelData* d = MakeMapModelData(kFirstModel + i);
      d->vertexCount = 3;
      d->polygonCount = 1;
      d->vertexStride = 12;
      d->boneCount = 1;
      null.device->CreateVertexBuffer(36, 0, 0, D3DPOOL_MANAGED, &d->vertexBuffer, nullptr);
      MapModelMaterialData mat;
      null.device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &mat.indexBuffer, nullptr);
      mat.triangleCount = 1;
      d->materials = {mat};
    }
  }
  void TearDown() override {
    for (MapModelModelData& d : MapModelModels) {
      SafeRelease(d.vertexBuffer);
      for (MapModelMaterialData& mat : d.materials) SafeRelease(mat.indexBuffer);
    }
    MapModelModels.clear();
    DepthPassMode = 0;
    FrameViewFrustum = ViewFrustum{};
    d3d9::SetNullAdapter(d3d9::DefaultNullAdapter());
    ShadowsTest::TearDown();
    RenderDevice.device = nullptr;
    null.Close();
  }
  int Draws() const { return d3d9::DeviceRecord(null.device).drawCount; }
  void ResetDraws() { d3d9::ClearDeviceRecord(null.device); }

  // Six instances: three casters in view (0, 2, 4), one hidden, one whose
  // model casts no shadow, one behind the camera.
  void PlaceInstances() {
    SetShadowTraits(kFirstModel + 3).CastsNoShadow = 1;
    AddInstance(D3DXVECTOR3(0, 0, 500), 50, 500);
    AddInstance(D3DXVECTOR3(0, 0, 600), 50, 600).stored.enabled = 0;
    AddInstance(D3DXVECTOR3(100, 0, 700), 50, 700, 1);
    AddInstance(D3DXVECTOR3(0, 0, 800), 50, 800, 3);
    AddInstance(D3DXVECTOR3(0, 0, 900), 50, 900, 2);
    AddInstance(D3DXVECTOR3(0, 0, -900), 50, 900);
    D3DXMATRIX view, projection, vp;
    const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 4.0f / 3.0f, 1, 5000);
    D3DXMatrixMultiply(&vp, &view, &projection);
    FrameViewFrustum.SetFromMatrix(vp);
  }

  NullTestDevice null;
};

TEST_F(CasterDraw, DrawsShownShadowCastersInView) {
  PlaceInstances();
  EXPECT_EQ(DrawMapModelCasters(Map(), D3DCULL_CW, nullptr, nullptr, false, false), 3u);
  EXPECT_EQ(Draws(), 3);
  DWORD cull = 0;
  null.device->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, DWORD(D3DCULL_CW));
}

TEST_F(CasterDraw, CachedListIsBuiltOnceThenDrawnWithTheDistanceRules) {
  PlaceInstances();
  std::vector<uint32_t> list;
  CasterListFlags flags;
  flags.rebuild = 1;
  EXPECT_EQ(DrawMapModelCasters(Map(), D3DCULL_CCW, &list, &flags, false, false), 3u);
  EXPECT_EQ(list, (std::vector<uint32_t>{0, 2, 4}));
  EXPECT_EQ(flags.valid, 1);
  EXPECT_EQ(flags.rebuild, 0);
  // The list stands even when the view changes; the size rule still applies.
  FrameViewFrustum = ViewFrustum{};
  Map().mapModels[2].distance = 3500;  // radius 50 past 3000
  ResetDraws();
  EXPECT_EQ(DrawMapModelCasters(Map(), D3DCULL_CCW, &list, &flags, false, false), 2u);
  EXPECT_EQ(Draws(), 2);
}

TEST_F(CasterDraw, SplitModeDrawsTheSplitsFlaggedInstances) {
  PlaceInstances();
  Deferred_Dir_Light.InstanceSplitCasters.assign(Map().mapModels.size() * kMaxShadowSplits, 0);
  Deferred_Dir_Light.InstanceSplitCasters[1 * kMaxShadowSplits + 2] = 1;  // hidden, yet flagged
  Deferred_Dir_Light.InstanceSplitCasters[5 * kMaxShadowSplits + 2] = 1;
  Deferred_Dir_Light.InstanceSplitCasters[0 * kMaxShadowSplits + 1] = 1;
  Deferred_Dir_Light.CurrentSplit = 2;
  cv::multicore = 1;
  EXPECT_EQ(DrawMapModelCasters(Map(), D3DCULL_CW, nullptr, nullptr, false, true), 2u);
  // Without "multicore" the flags are not used.
  cv::multicore = 0;
  EXPECT_EQ(DrawMapModelCasters(Map(), D3DCULL_CW, nullptr, nullptr, false, true), 3u);
}

TEST_F(CasterDraw, OcclusionCacheSkipsHiddenInstancesAndLearnsVisibleOnes) {
  PlaceInstances();
  cv::psmcashe = 1;
  InitCasterCaches(Map());
  std::vector<uint8_t>& cache = Deferred_Dir_Light.InstanceCache;
  cache[2 * kCasterCacheRecordBytes] = 1;  // bytes 0 and 1 set: left out
  // No pixels pass: the records keep byte 1.
  IDirect3D9* d3d = nullptr;
  null.device->GetDirect3D(&d3d);
  d3d9::AdapterDesc* adapter = d3d9::AdapterOf(d3d);
  ASSERT_NE(adapter, nullptr);
  adapter->occlusionResult = 0;
  EXPECT_EQ(DrawMapModelCasters(Map(), D3DCULL_CW, nullptr, nullptr, true, false), 2u);
  EXPECT_EQ(Draws(), 4);  // two casters, then each again inside its query
  EXPECT_EQ(cache[0 * kCasterCacheRecordBytes + 1], 1);
  // Pixels pass: byte 1 of the drawn ones is cleared.
  adapter->occlusionResult = 20;
  ResetDraws();
  DrawMapModelCasters(Map(), D3DCULL_CW, nullptr, nullptr, true, false);
  EXPECT_EQ(cache[0 * kCasterCacheRecordBytes + 1], 0);
  EXPECT_EQ(cache[4 * kCasterCacheRecordBytes + 1], 0);
  EXPECT_EQ(cache[2 * kCasterCacheRecordBytes + 1], 1);
  DWORD zwrite = 0;
  null.device->GetRenderState(D3DRS_ZWRITEENABLE, &zwrite);
  EXPECT_EQ(zwrite, DWORD(TRUE));
  // Without the caster-cache setting the cache is not used at all.
  cv::psmcashe = 0;
  ResetDraws();
  EXPECT_EQ(DrawMapModelCasters(Map(), D3DCULL_CW, nullptr, nullptr, true, false), 3u);
  EXPECT_EQ(Draws(), 3);
  if (d3d) d3d->Release();
}

}  // namespace
}  // namespace shadowtest
