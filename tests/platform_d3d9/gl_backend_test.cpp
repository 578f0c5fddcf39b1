// The Direct3D 9 layer on its gl backend (OpenGL 3.3 core under SDL's
// offscreen driver, Mesa's llvmpipe): real caps and modes, clears that reach
// the pixels, presents, and resets to a new back-buffer size.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "GlTestDevice.h"

namespace {

// SetUp starts only the window and the Direct3D object. Each test creates its own device, as the
// back-buffer sizes and sample counts differ.
class GLD3D9 : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs, so Close is also
    // called after a Start that failed.
    if (!gl.Start(320, 240)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.window, nullptr);
  }
  void TearDown() override { gl.Close(); }
  D3DPRESENT_PARAMETERS Params(UINT w, UINT h, D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE) {
    D3DPRESENT_PARAMETERS pp = gl.Params(w, h);
    pp.MultiSampleType = samples;
    // With this flag the depth contents are not kept across a present, so a test has to clear
    // depth again before relying on it.
    pp.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    return pp;
  }
  static int CountColour(const std::vector<uint32_t>& pixels, uint32_t colour) {
    int n = 0;
    // All 32 bits are compared. D3DCOLOR_XRGB sets alpha to 255, so a pixel with the right colour
    // but another alpha does not count.
    for (uint32_t p : pixels) n += p == colour;
    return n;
  }
  GlTestDevice gl;
  // These references are bound to members of gl, so they must be declared after it. CreateDevice
  // writes through device into gl.device; the tests do not release the device themselves and leave
  // that to Close.
  IDirect3D9*& d3d = gl.d3d;
  IDirect3DDevice9*& device = gl.device;
  HWND& hwnd = gl.hwnd;
};

TEST_F(GLD3D9, ReportsShaderModel3AndGLLimits) {
  D3DCAPS9 caps{};
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(3, 0));
  EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(3, 0));
  EXPECT_GE(caps.MaxTextureWidth, 2048u);  // GL 3.3 guarantees at least 1024; llvmpipe has more
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_GE(caps.MaxSimultaneousTextures, 8u);
  EXPECT_GE(caps.MaxUserClipPlanes, 5u);
  EXPECT_GE(caps.MaxAnisotropy, 1u);
  D3DADAPTER_IDENTIFIER9 id{};
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_NE(id.Description[0], '\0');
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                   D3DFMT_A8R8G8B8),
            D3D_OK);
  // The second query uses a palettised format and must be refused, which shows that the answer
  // depends on the format asked for.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                   D3DFMT_P8),
            D3DERR_NOTAVAILABLE);
}

TEST_F(GLD3D9, ListsModesInAscendingOrder) {
  UINT n = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
  ASSERT_GT(n, 0u);
  D3DDISPLAYMODE prev{}, m{};
  bool has1024 = false;
  for (UINT i = 0; i < n; ++i) {
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m), D3D_OK);
    if (i > 0) {
      // The order is strict by width, then height, then refresh rate: 800 x 600 at 75 Hz may
      // follow 60 Hz, but a mode listed twice fails as well.
      bool ascending = m.Width > prev.Width || (m.Width == prev.Width && m.Height > prev.Height) ||
                       (m.Width == prev.Width && m.Height == prev.Height &&
                        m.RefreshRate > prev.RefreshRate);
      EXPECT_TRUE(ascending) << i;
    }
    has1024 = has1024 || (m.Width == 1024 && m.Height == 768);
    // The first mode has nothing before it, so the comparison starts at index 1 with the value
    // saved here.
    prev = m;
  }
  EXPECT_TRUE(has1024);
  D3DDISPLAYMODE desktop{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
}

TEST_F(GLD3D9, ClearThenPresentShowsTheColour) {
  D3DPRESENT_PARAMETERS pp = Params(64, 48);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd,
                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp,
                              &device),
            D3D_OK);
  // No rectangles means the whole viewport, which on a new device is the full back buffer. Depth
  // and stencil are cleared in the same call and must not disturb the colour.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                          D3DCOLOR_XRGB(200, 30, 90), 1.0f, 0),
            D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  std::vector<uint32_t> pixels;
  UINT w = 0, h = 0;
  // The read comes after Present, so it must still give the image that was shown.
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &w, &h));
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 48u);
  // Each of the 3072 pixels must match exactly; one missed row or column would show in the count.
  EXPECT_EQ(CountColour(pixels, D3DCOLOR_XRGB(200, 30, 90)), 64 * 48);
}

TEST_F(GLD3D9, ClearKeepsToViewportAndRectangles) {
  D3DPRESENT_PARAMETERS pp = Params(40, 30);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                              &device),
            D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
  // Viewport rows 10..19 (top-down, as the platform counts them).
  D3DVIEWPORT9 vp{0, 10, 40, 10, 0.0f, 1.0f};
  // The fields are x, y, width and height, so the end row is 10 + 10 = 20, exclusive. With 30 rows
  // this band lies in the middle and would look the same upside down; only the rectangle below can
  // show swapped rows.
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0);
  // A rectangle partly outside the viewport is cut to it.
  D3DRECT r{30, 0, 40, 15};
  // The rectangle gives edges, not sizes: x 30 to 40 and y 0 to 15. Cut to the viewport it leaves
  // columns 30 to 39 in rows 10 to 14.
  device->Clear(1, &r, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.0f, 0);
  std::vector<uint32_t> pixels;
  UINT w = 0, h = 0;
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &w, &h));
  // The pixels are stored row by row from the top, with w pixels to a row.
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; };
  EXPECT_EQ(at(0, 0), D3DCOLOR_XRGB(0, 0, 0));
  EXPECT_EQ(at(0, 9), D3DCOLOR_XRGB(0, 0, 0));
  EXPECT_EQ(at(0, 10), D3DCOLOR_XRGB(255, 0, 0));
  EXPECT_EQ(at(29, 19), D3DCOLOR_XRGB(255, 0, 0));
  EXPECT_EQ(at(0, 20), D3DCOLOR_XRGB(0, 0, 0));
  // Inside the rectangle but above the viewport: stays black.
  EXPECT_EQ(at(35, 5), D3DCOLOR_XRGB(0, 0, 0));
  EXPECT_EQ(at(35, 12), D3DCOLOR_XRGB(0, 255, 0));
  // Inside the viewport but below the rectangle: stays red. Counted from the bottom, the rectangle
  // would have landed on rows 15 to 19 and covered this pixel.
  EXPECT_EQ(at(35, 16), D3DCOLOR_XRGB(255, 0, 0));
}

TEST_F(GLD3D9, ResetChangesTheBackBufferSize) {
  D3DPRESENT_PARAMETERS pp = Params(32, 32);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                              &device),
            D3D_OK);
  // The small back buffer is drawn and presented first, so that Reset replaces one already in use.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(1, 2, 3), 1.0f, 0);
  device->Present(nullptr, nullptr, nullptr, nullptr);
  D3DPRESENT_PARAMETERS bigger = Params(80, 50);
  ASSERT_EQ(device->Reset(&bigger), D3D_OK);
  // Depth is cleared along with colour, so the depth buffer must have been made again to fit the
  // new size.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                          D3DCOLOR_XRGB(10, 220, 40), 1.0f, 0),
            D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  std::vector<uint32_t> pixels;
  UINT w = 0, h = 0;
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &w, &h));
  EXPECT_EQ(w, 80u);
  EXPECT_EQ(h, 50u);
  // 4000 pixels are expected; a clear still bound to the old 32 x 32 size could reach 1024 at
  // most.
  EXPECT_EQ(CountColour(pixels, D3DCOLOR_XRGB(10, 220, 40)), 80 * 50);
}

TEST_F(GLD3D9, MultisampledBackBufferResolves) {
  D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
  // The first supported count is taken, trying 4, then 2, then 8. If none is supported the test
  // skips, as there is nothing to resolve.
  for (int n : {4, 2, 8})
    if (d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE,
                                        static_cast<D3DMULTISAMPLE_TYPE>(n), nullptr) == D3D_OK) {
      samples = static_cast<D3DMULTISAMPLE_TYPE>(n);
      break;
    }
  if (samples == D3DMULTISAMPLE_NONE) GTEST_SKIP() << "no multisampling";
  D3DPRESENT_PARAMETERS pp = Params(24, 24, samples);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                              &device),
            D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, nullptr, nullptr));
  // All samples of a pixel hold the same blue, so their average is exactly that colour and no
  // tolerance is needed.
  EXPECT_EQ(CountColour(pixels, D3DCOLOR_XRGB(0, 0, 255)), 24 * 24);
}

TEST_F(GLD3D9, RenderTargetSurfaceCanBeClearedAndBackBufferKept) {
  D3DPRESENT_PARAMETERS pp = Params(16, 16);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                              &device),
            D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(9, 9, 9), 1.0f, 0);
  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* target = nullptr;
  // GetRenderTarget adds a reference to the surface, which the Release below gives back.
  ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
  ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                       &target, nullptr),
            D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
  // The white clear is to reach the 8 x 8 target only, so the depth surface that belongs to the
  // back buffer is unbound.
  ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 255, 255), 1.0f, 0),
            D3D_OK);
  // The back buffer is bound again before target loses its reference, and ReadBackBuffer then
  // reads with the usual target in place.
  device->SetRenderTarget(0, back);
  back->Release();
  target->Release();
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, nullptr, nullptr));
  // All 256 pixels keep the first clear; any white would mean the second clear went to the wrong
  // surface.
  EXPECT_EQ(CountColour(pixels, D3DCOLOR_XRGB(9, 9, 9)), 16 * 16);
}

}  // namespace
