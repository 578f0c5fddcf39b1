// The world-view-projection constants of the emitter and water shaders:
// transposed into c0-c3 and the eye in model space into c9, only while
// "bump" or "vshaders" is on; inside a mirror view the saved main view.
#include "../support/NullTestDevice.h"
#include "effects/EffectPasses.h"
#include "device/RenderDevice.h"
#include "scene/visibility/FrameVisibility.h"
#include "visibility_test_util.h"

namespace {

class WorldViewProjConstants : public VisibilityTest {
 protected:
  void SetUp() override {
    VisibilityTest::SetUp();
    ASSERT_EQ(null.Open(NullTestDevice::Params(640, 480, false)), D3D_OK);
    saved_ = RenderDevice.device;
    RenderDevice.device = null.device;
    savedBump_ = cv::bump;
    savedVs_ = cv::vshaders;
  }
  void TearDown() override {
    RenderDevice.device = saved_;
    cv::bump = savedBump_;
    cv::vshaders = savedVs_;
    null.Close();
    VisibilityTest::TearDown();
  }
  NullTestDevice null;
  IDirect3DDevice9* saved_ = nullptr;
  int32_t savedBump_ = 0, savedVs_ = 0;
};

TEST_F(WorldViewProjConstants, TransposedMatrixAndEyeInModelSpace) {
  IDirect3DDevice9* d = null.device;
  Look(D3DXVECTOR3(10, 20, 30), D3DXVECTOR3(10, 20, 100));
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, 5, 0, 0);
  d->SetTransform(D3DTS_WORLD, &world);
  const float marker[4] = {-7, -7, -7, -7};
  for (UINT r : {0u, 9u}) d->SetVertexShaderConstantF(r, marker, 1);

  cv::bump = 0;
  cv::vshaders = 0;
  UploadWorldViewProjConstants();
  float c[4];
  d->GetVertexShaderConstantF(0, c, 1);
  EXPECT_EQ(c[0], -7.0f);  // off: nothing written

  cv::vshaders = 1;
  UploadWorldViewProjConstants();
  D3DXMATRIX projection, wvp;
  FrameProjection(&projection);
  wvp = world * FrameViewMatrix * projection;
  float rows[16];
  d->GetVertexShaderConstantF(0, rows, 4);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(rows[4 * r + k], wvp.m[k][r], 1e-4f) << r << " " << k;
  d->GetVertexShaderConstantF(9, c, 1);
  EXPECT_FLOAT_EQ(c[0], 5.0f);  // the eye (10, 20, 30) less the world's translation
  EXPECT_FLOAT_EQ(c[1], 20.0f);
  EXPECT_FLOAT_EQ(c[2], 30.0f);

  // Inside a mirror view the saved main view is used.
  const D3DXMATRIX savedMain = PassState.mainView;
  const D3DXVECTOR3 other(0, 0, 0), at(1, 0, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&PassState.mainView, &other, &at, &up);
  MainPassFlag = 0;
  cv::vshaders = 0;
  cv::bump = 1;
  UploadWorldViewProjConstants();
  wvp = world * PassState.mainView * projection;
  d->GetVertexShaderConstantF(0, rows, 4);
  EXPECT_NEAR(rows[0], wvp.m[0][0], 1e-4f);
  EXPECT_NEAR(rows[2], wvp.m[2][0], 1e-4f);
  PassState.mainView = savedMain;
}

}  // namespace
