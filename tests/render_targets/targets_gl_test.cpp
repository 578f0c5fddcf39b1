// On gl, read back: the portal display of the "portals" console variable
// (1 draws nothing, 2 draws the portals in view through the geometry, 3
// depth-tested against it) and the zoom capture (the finished frame copied
// at half size while the zoom view asks for it, then shown in a rectangle of
// the target by the camera-view widget's draw).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FrameTestDevice.h"
#include "core/ConsoleVars.h"
#include "scene/ZoomView.h"
#include "scene/visibility/PortalQuads.h"
#include "device/ViewFrustum.h"
#include "scene/WorldDraw.h"
#include "scene/ZoomCapture.h"
#include "world/LevelMapFile.h"

namespace {

constexpr uint32_t kRed = 0xFF0000u, kBlue = 0x0000FFu, kGreen = 0x00FF00u, kWhite = 0xFFFFFFu, kBlack = 0u;

class TargetsGl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    d = gl.device;
    savedPortals = cv::portals;
  }
  void TearDown() override {
    ReleaseZoomCaptureSurface();
    ZoomCaptureFlag = 0;
    MapPortals.clear();
    MapPortalCount = 0;
    cv::portals = savedPortals;
    gl.Close();
  }
  uint32_t Rgb(int x, int y) const { return gl.Pixel(x, y) & 0xFFFFFFu; }
  void FillRect(LONG x1, LONG y1, LONG x2, LONG y2, D3DCOLOR colour) {
    const D3DRECT r{x1, y1, x2, y2};
    d->Clear(1, &r, D3DCLEAR_TARGET, colour, 1.0f, 0);
  }

  FrameTestDevice gl;
  IDirect3DDevice9* d = nullptr;
  uint8_t savedPortals = 1;
};

// Looking down +z from the origin: a red wall at z = 100 over the left half
// of the view, and a portal at z = 200 across the middle. Pixel (16, 24)
// sees the portal behind the wall, pixel (48, 24) sees it in the open.
TEST_F(TargetsGl, PortalDisplayByConsoleValue) {
  struct Case {
    const char* name;
    uint8_t portals;
    uint8_t excluded;
    uint32_t behindWall, open;
  };
  const Case cases[] = {
      {"portals 1 draws nothing", 1, 0, kRed, kBlack},
      {"portals 2 draws through the geometry", 2, 0, kWhite, kWhite},
      {"portals 3 is depth-tested", 3, 0, kRed, kWhite},
      {"a disabled portal is not shown", 2, 1, kRed, kBlack},
  };
  const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
  D3DXMatrixLookAtLH(&FrameViewMatrix, &eye, &at, &up);
  D3DXMATRIX projection, viewProjection, identity;
  D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 64.0f / 48.0f, 1.0f, 1000.0f);
  viewProjection = FrameViewMatrix * projection;
  FrameViewFrustum.SetFromMatrix(viewProjection);
  D3DXMatrixIdentity(&identity);

  MapPortal portal{};
  const float corners[4][3] = {{-300, -150, 200}, {300, -150, 200}, {300, 150, 200}, {-300, 150, 200}};
  std::memcpy(portal.corners, corners, sizeof corners);
  struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
  };
  const Vertex wall[4] = {{-200, -200, 100, 0xFFFF0000u}, {0, -200, 100, 0xFFFF0000u}, {0, 200, 100, 0xFFFF0000u},
                          {-200, 200, 100, 0xFFFF0000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    portal.excluded = c.excluded;
    MapPortals = {portal};
    MapPortalCount = 1;
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    d->SetTransform(D3DTS_VIEW, &FrameViewMatrix);
    d->SetTransform(D3DTS_WORLD, &identity);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTexture(0, nullptr);
    d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, wall, sizeof(Vertex));
    // The portal colour replaces what is under it.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    cv::portals = c.portals;
    DrawPortalDisplay();
    d->EndScene();
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Rgb(16, 24), c.behindWall);
    EXPECT_EQ(Rgb(48, 24), c.open);
    EXPECT_EQ(Rgb(32, 2), kBlack) << "outside the portal";
    if (c.portals > 1) {
      DWORD value = 0;
      d->GetRenderState(D3DRS_COLORWRITEENABLE, &value);
      EXPECT_EQ(value, 0xFu);
      d->GetRenderState(D3DRS_ZFUNC, &value);
      EXPECT_EQ(value, DWORD(D3DCMP_LESSEQUAL));
    }
  }
}

// The frame (left half red, right half blue) is captured at half size; the
// camera-view widget's draw stretches it into the top-right quarter of a
// green target.
TEST_F(TargetsGl, ZoomCaptureShowsTheCapturedFrameInTheRectangle) {
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  FillRect(0, 0, 32, 48, 0xFFFF0000u);
  FillRect(32, 0, 64, 48, 0xFF0000FFu);
  CopyZoomCapture();
  EXPECT_EQ(ZoomCaptureSurface, nullptr) << "nothing is captured while the zoom view does not ask";
  ZoomCaptureFlag = 1;
  CopyZoomCapture();
  ASSERT_NE(ZoomCaptureSurface, nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(ZoomCaptureSurface->GetDesc(&desc), D3D_OK);
  EXPECT_GE(desc.Width, 32u);
  EXPECT_GE(desc.Height, 24u);
  // A later frame while the flag is clear leaves the capture as it was.
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
  ZoomCaptureFlag = 0;
  CopyZoomCapture();

  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
  DrawZoomCapture(RECT{32, 0, 64, 24});
  d->EndScene();
  ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(Rgb(36, 12), kRed);
  EXPECT_EQ(Rgb(60, 12), kBlue);
  EXPECT_EQ(Rgb(36, 2), kRed);
  EXPECT_EQ(Rgb(60, 21), kBlue);
  EXPECT_EQ(Rgb(10, 12), kGreen) << "left of the rectangle";
  EXPECT_EQ(Rgb(48, 36), kGreen) << "below the rectangle";
}

}  // namespace
