// The distortion target on the recording device: the sources are drawn into
// the cleared screen-sized target over the scene's depth, the level objects
// of the distortion mode draw as on the fixed-function path ("deffered" is 0
// for them and comes back afterwards), and render target 0 and the depth
// surface are the frame's again when it ends; the target goes with the other
// default-pool objects before a device reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NullTestDevice.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelTable.h"
#include "base/winapi/d3dx_math.h"
#include "device/DeviceObjects.h"
#include "effects/DistortionTarget.h"
#include "device/RenderDevice.h"
#include "app/ServiceBindings.h"
#include "world/NakModel.h"

namespace {

constexpr int kModelSlot = 910;

class DistortionTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(null_.Open(NullTestDevice::Params(64, 48)), D3D_OK);
    device_ = null_.device;
    RenderDevice.device = device_;
    BindCoreServices();
    savedWidth_ = ScreenWidth;
    savedHeight_ = ScreenHeight;
    savedDeffered_ = cv::deffered;
    savedDraw_ = cv::drawnakmd;
    ScreenWidth = 64;
    ScreenHeight = 48;
    cv::drawnakmd = 1;
    // A depth surface of the scene other than the one bound when the chain
    // calls in, so that both binds can be told apart.
    ASSERT_EQ(device_->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                 &MainDepthStencilSurface, nullptr),
              D3D_OK);
    NakModels.rows.clear();
    NakModels.buffers.clear();
    NakModels.order.clear();
  }
  void TearDown() override {
    ReleaseDistortionTarget();
    NakModels.rows.clear();
    NakModels.buffers.clear();
    NakModels.order.clear();
    NakModels.count = 0;
    if (ModelRecord* m = ModelTable[kModelSlot]) {
      delete m;
      ModelTable[kModelSlot] = nullptr;
    }
    SafeRelease(MainDepthStencilSurface);
    ScreenWidth = savedWidth_;
    ScreenHeight = savedHeight_;
    cv::deffered = savedDeffered_;
    cv::drawnakmd = savedDraw_;
    ModelDrawCalls.clear();
    RenderDevice.device = nullptr;
  }

  // A visible level object of the late (distortion) pass with a model of
  // two bones (a skinned model asks for the deferred draw when "deffered"
  // is on).
  void AddDistortionObject() {
    auto* m = new ModelRecord();
    m->Loaded = 1;
    m->boneNames = {"Bip01", "Bip02"};
    ModelTable[kModelSlot] = m;
    NakModels.rows.emplace_back();
    NakModel& o = NakModels.rows.back();
    o.model = kModelSlot;
    o.active = o.visible = o.modelReady = 1;
    o.visibleNow = 1;
    o.latePass = 1;
    o.scale[0] = o.scale[1] = o.scale[2] = 1.0f;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    std::memcpy(o.worldMatrix, &identity, sizeof o.worldMatrix);
    NakModels.buffers.resize(1);
    NakModels.order = {0};
    NakModels.count = 1;
  }

  NullTestDevice null_;
  IDirect3DDevice9* device_ = nullptr;
  float savedWidth_ = 0, savedHeight_ = 0;
  uint8_t savedDeffered_ = 0, savedDraw_ = 0;
};

TEST_F(DistortionTargetTest, DrawsIntoTheClearedTargetAndRestoresTheFrame) {
  IDirect3DSurface9* frameTarget = nullptr;
  IDirect3DSurface9* frameDepth = nullptr;
  ASSERT_EQ(device_->GetRenderTarget(0, &frameTarget), D3D_OK);
  ASSERT_EQ(device_->GetDepthStencilSurface(&frameDepth), D3D_OK);
  ASSERT_NE(frameDepth, MainDepthStencilSurface);
  device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d3d9::ClearDeviceRecord(device_);

  RenderDistortionTarget();

  ASSERT_NE(DistortionTarget, nullptr);
  ASSERT_NE(DistortionTargetSurface, nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(DistortionTargetSurface->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(desc.Height, 48u);
  EXPECT_EQ(desc.Usage & D3DUSAGE_RENDERTARGET, DWORD(D3DUSAGE_RENDERTARGET));

  const d3d9::CallRecord& record = d3d9::DeviceRecord(device_);
  ASSERT_EQ(record.clears.size(), 1u);
  EXPECT_EQ(record.clears[0].target, DistortionTargetSurface);
  EXPECT_EQ(record.clears[0].flags, DWORD(D3DCLEAR_TARGET));
  EXPECT_EQ(record.clears[0].color, 0u);

  // The frame's target and depth are bound again and no reference stays.
  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* depth = nullptr;
  device_->GetRenderTarget(0, &target);
  device_->GetDepthStencilSurface(&depth);
  EXPECT_EQ(target, frameTarget);
  EXPECT_EQ(depth, frameDepth);
  SafeRelease(target);
  SafeRelease(depth);
  DWORD value = 0;
  device_->GetRenderState(D3DRS_COLORWRITEENABLE, &value);
  EXPECT_EQ(value, 0xFu);
  device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
  EXPECT_EQ(value, DWORD(FALSE));
  device_->GetRenderState(D3DRS_ZWRITEENABLE, &value);
  EXPECT_EQ(value, DWORD(FALSE));
  device_->GetRenderState(D3DRS_ZFUNC, &value);
  EXPECT_EQ(value, DWORD(D3DCMP_LESSEQUAL));
  device_->GetSamplerState(0, D3DSAMP_MIPFILTER, &value);
  EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR));
  const int live = d3d9::LiveResourceCount(device_);
  RenderDistortionTarget();
  EXPECT_EQ(d3d9::LiveResourceCount(device_), live) << "a second frame makes nothing new and keeps nothing";
  SafeRelease(frameTarget);
  SafeRelease(frameDepth);
}

// The level objects of the distortion mode draw with "deffered" 0 whatever
// its value; the value is back afterwards.
TEST_F(DistortionTargetTest, LevelObjectsDrawWithDefferedOffAndTheValueComesBack) {
  AddDistortionObject();
  for (uint8_t deffered : {uint8_t(1), uint8_t(2), uint8_t(0)}) {
    SCOPED_TRACE(int(deffered));
    cv::deffered = deffered;
    ModelDrawCalls.clear();
    RenderDistortionTarget();
    ASSERT_EQ(ModelDrawCalls.size(), 1u);
    EXPECT_EQ(ModelDrawCalls[0].model, kModelSlot);
    EXPECT_EQ(ModelDrawCalls[0].flags, 0) << "drawn as on the fixed-function path";
    EXPECT_EQ(ModelDrawCalls[0].state.latePassMark, 1);
    EXPECT_EQ(cv::deffered, deffered);
  }
}

TEST_F(DistortionTargetTest, TargetGoesBeforeADeviceReset) {
  RenderDistortionTarget();
  ASSERT_NE(DistortionTarget, nullptr);
  const int live = d3d9::LiveResourceCount(device_);
  ReleaseDynamicLightBuffers();
  EXPECT_EQ(DistortionTarget, nullptr);
  EXPECT_EQ(DistortionTargetSurface, nullptr);
  EXPECT_LT(d3d9::LiveResourceCount(device_), live);
  ASSERT_EQ(device_->Reset(&null_.params), D3D_OK);
  ASSERT_EQ(device_->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                               &MainDepthStencilSurface, nullptr),
            D3D_OK);
  RenderDistortionTarget();
  EXPECT_NE(DistortionTarget, nullptr) << "made again after the reset";
}

// Without a screen size (no device set up yet) the chain's call does nothing.
TEST_F(DistortionTargetTest, NoTargetWithoutAScreen) {
  ScreenWidth = ScreenHeight = 0;
  AddDistortionObject();
  d3d9::ClearDeviceRecord(device_);
  RenderDistortionTarget();
  EXPECT_EQ(DistortionTarget, nullptr);
  EXPECT_TRUE(d3d9::DeviceRecord(device_).clears.empty());
  EXPECT_TRUE(ModelDrawCalls.empty());
}

}  // namespace
