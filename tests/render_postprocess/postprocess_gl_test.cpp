// The post-processing passes drawn on gl with the demo's shipped effect: the
// chain runs as far as the device's pixel shader version allows, whatever
// the console's shader level ("ps") is; sepia tones the picture; the camera
// motion blur smears the picture along the camera's turn (and leaves
// a still camera's picture as it was), and night vision shapes the picture
// by the mask the scene set-up loaded; its grain texture, loaded at every
// level start, outlives the level change's texture release.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "../../tools/DemoEffects.h"
#include "EngineDevice.h"
#include "GlTestDevice.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "render/EffectSets.h"
#include "render/PostProcess.h"
#include "render/RenderDevice.h"
#include "render/RenderSurfaces.h"
#include "render/TextureTables.h"

namespace {

constexpr UINT kWidth = 64, kHeight = 48;

uint32_t Red(uint32_t argb) { return (argb >> 16) & 0xFF; }
uint32_t Green(uint32_t argb) { return (argb >> 8) & 0xFF; }

class PostPassesOnGl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(kWidth, kHeight)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    device = gl.device;
    SetEngineDevice(device, gl.params);
    char cwd[4096];
    oldDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    mkdir((dir.path() + "/pshaders").c_str(), 0755);
    ASSERT_TRUE(testfiles::WriteFile(
        dir.path() + "/pshaders/postprocess.psh",
        testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/pshaders/postprocess.psh")));
    LoadPostEffects();
    ASSERT_NE(PostEffectSet.effects[0], nullptr);
    ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &ScreenCopyTexture, nullptr),
              D3D_OK);
    PostProcess = PostProcessManager{};
    PostEffectParams.clear();
    // The console's shader level as a start leaves it; the device's version
    // as the device set-up records it for a pixel shader 3.0 device.
    savedPs = cv::ps;
    savedModel = ShaderModelA;
    cv::ps = 11;
    ShaderModelA = 30;
    cv::hdr = 1;
    cv::zfar = 1000.0f;
    HdrEffects = 1;
    NewRendererSwitch = 1;
    MotionBlur = 0;
    started = true;
  }
  void TearDown() override {
    if (!started) return;
    SafeRelease(ScreenCopyTexture);
    ClearEffectSet(PostEffectSet);
    PostProcess = PostProcessManager{};
    PostEffectParams.clear();
    NightVisionSwitches[0] = 0;
    HdrEffects = 0;
    NewRendererSwitch = 0;
    MotionBlur = 0;
    cv::ps = savedPs;
    ShaderModelA = savedModel;
    RenderDevice.device = nullptr;
    EXPECT_EQ(chdir(oldDir.c_str()), 0);
  }

  // The back buffer cleared to `background` with a full-height stripe of
  // `stripe` in columns 28 to 35.
  void DrawPicture(uint32_t background, uint32_t stripe) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0), D3D_OK);
    const D3DRECT band{28, 0, 36, static_cast<LONG>(kHeight)};
    ASSERT_EQ(device->Clear(1, &band, D3DCLEAR_TARGET, stripe, 1.0f, 0), D3D_OK);
  }

  std::vector<uint32_t> Row(int y) {
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    EXPECT_TRUE(gl.ReadBack(pixels, &w, &h));
    if (w != kWidth || h != kHeight) return {};
    return std::vector<uint32_t>(pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
  }

  GlTestDevice gl;
  IDirect3DDevice9* device = nullptr;
  testfiles::TempDir dir;
  std::string oldDir;
  bool started = false;
  int32_t savedPs = 0, savedModel = 0;
};

uint32_t Blue(uint32_t argb) { return argb & 0xFF; }

TEST_F(PostPassesOnGl, SepiaTonesThePictureOnDevicesOfPixelShaderTwoAndUp) {
  // The demo level script's sepia over a bluish grey picture: blue falls
  // below red. Below pixel shader 2.0 the chain stops after the inversion.
  struct Case {
    const char* what;
    int32_t deviceVersion;
    bool toned;
  } cases[] = {
      {"pixel shader 3.0", 30, true},
      {"pixel shader 2.0", 20, true},
      {"pixel shader 1.4", 14, false},
  };
  const float light[4] = {1, 1, 1, 1};
  const float dark[4] = {230 / 255.0f, 128 / 255.0f, 77 / 255.0f, 100 / 255.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShaderModelA = c.deviceVersion;
    DrawPicture(0xFF6080A0u, 0xFF6080A0u);
    SetSepia(0.8f, 0.75f, 1.0f, light, dark);
    DrawPostProcessPasses();
    const std::vector<uint32_t> row = Row(kHeight / 2);
    ASSERT_EQ(row.size(), size_t(kWidth));
    const uint32_t p = row[10];
    if (c.toned) {
      EXPECT_LT(Blue(p) * 10, Red(p) * 9) << std::hex << p;  // blue/red under 0.9 (1.67 drawn)
      EXPECT_GT(Red(p), 80u) << std::hex << p;
    } else {
      EXPECT_EQ(p & 0xFFFFFFu, 0x6080A0u) << std::hex << p;
    }
  }
}

TEST_F(PostPassesOnGl, TheLevelStartsBlackFadeDarkensThePicture) {
  // The level start's fade from black, half way: the picture at about half
  // its brightness (the fader is the chain's last pass).
  StartBlackToNormal(0.02f);
  PostProcess.Fader.FadeValue = 0.5f;
  DrawPicture(0xFFC0C0C0u, 0xFFC0C0C0u);
  DrawPostProcessPasses();
  const std::vector<uint32_t> row = Row(kHeight / 2);
  ASSERT_EQ(row.size(), size_t(kWidth));
  EXPECT_NEAR(double(Red(row[10])), 96.0, 4.0) << std::hex << row[10];
  // The fade moved on by the frame's ticks.
  EXPECT_GT(PostProcess.Fader.FadeValue, 0.5f);
}

D3DXMATRIX LookAlongZTurnedBy(float yaw) {
  D3DXMATRIX turn, view;
  D3DXMatrixRotationY(&turn, yaw);
  D3DXVECTOR3 eye(100, 50, -200), forward(0, 0, 1), up(0, 1, 0);
  D3DXVECTOR3 dir;
  D3DXVec3TransformNormal(&dir, &forward, &turn);
  const D3DXVECTOR3 at = eye + dir;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  return view;
}

// Lit columns (red above 16) of a row.
int LitColumns(const std::vector<uint32_t>& row) {
  int n = 0;
  for (uint32_t p : row) n += Red(p) > 16;
  return n;
}

TEST_F(PostPassesOnGl, CameraMotionBlurSmearsThePictureAlongTheCamerasTurn) {
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, float(kWidth) / float(kHeight), 10.0f, 1000.0f);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  const D3DXMATRIX now = LookAlongZTurnedBy(0.0f);
  device->SetTransform(D3DTS_VIEW, &now);
  struct Case {
    const char* what;
    uint8_t setting;     // the motion-blur setting
    float previousYaw;   // the camera's heading a frame ago
    bool smeared;
  } cases[] = {
      {"still camera", 1, 0.0f, false},
      {"turned camera", 1, 0.12f, true},
      {"turned camera, setting off", 0, 0.12f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionBlur = c.setting;
    CameraBlurVertex unused[4];
    const D3DXMATRIX previous =
        CameraBlurQuad(LookAlongZTurnedBy(c.previousYaw), projection, kWidth, kHeight, 1, 1, 0, 0, unused);
    std::copy(&previous._11, &previous._11 + 16, PostProcess.PrevViewProj);
    DrawPicture(0xFF000000u, 0xFFFFFFFFu);
    DrawPostProcessPasses();
    const std::vector<uint32_t> row = Row(kHeight / 2);
    ASSERT_EQ(row.size(), size_t(kWidth));
    // The stripe's middle stays white; the picture far from it stays black.
    EXPECT_GT(Red(row[31]), 200u);
    EXPECT_LT(Red(row[4]), 8u);
    EXPECT_LT(Red(row[60]), 8u);
    if (c.smeared)
      EXPECT_GT(LitColumns(row), 10) << "the stripe is spread beside itself";
    else
      EXPECT_EQ(LitColumns(row), 8) << "the stripe is as it was drawn";
  }
  // The frame's turn-only view-projection is the next frame's previous one.
  MotionBlur = 1;
  DrawPicture(0xFF000000u, 0xFFFFFFFFu);
  DrawPostProcessPasses();
  CameraBlurVertex quad[4];
  const D3DXMATRIX current = CameraBlurQuad(now, projection, kWidth, kHeight, 1, 1, 0.5f / kWidth, 0.5f / kHeight, quad);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(PostProcess.PrevViewProj[i], (&current._11)[i]) << i;
  // The quad's corners, through that matrix, are the screen's corners.
  const float want[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (int i = 0; i < 4; ++i) {
    D3DXVECTOR3 clip;
    const D3DXVECTOR3 p(quad[i].x, quad[i].y, quad[i].z);
    D3DXVec3TransformCoord(&clip, &p, &current);
    EXPECT_NEAR(clip.x, want[i][0], 1e-4f) << i;
    EXPECT_NEAR(clip.y, want[i][1], 1e-4f) << i;
  }
}

TEST_F(PostPassesOnGl, NightVisionShapesThePictureByItsMask) {
  // The mask: black on the left half, white on the right.
  IDirect3DTexture9* mask = gl.Texture(2, 1, {0xFF000000u, 0xFFFFFFFFu});
  ASSERT_NE(mask, nullptr);
  const int32_t slot = kModelTextureTableSize - 1;
  ModelTextureRecord& r = ModelTextureTable[slot];
  const ModelTextureRecord saved = r;
  r.texture = mask;
  r.resident = 1;
  r.onDemand = 0;
  const int32_t savedMaskSlot = InterfaceTextureIndices[kNightVisionMaskSlot];
  InterfaceTextureIndices[kNightVisionMaskSlot] = slot;

  DrawPicture(0xFFFFFFFFu, 0xFFFFFFFFu);
  SetPostEffectParam("NightVis", 1.0f);
  DrawPostProcessPasses();
  const std::vector<uint32_t> row = Row(kHeight / 2);
  ASSERT_EQ(row.size(), size_t(kWidth));
  // Masked off on the left; green on the right.
  EXPECT_LT(Green(row[4]), 8u);
  EXPECT_GT(Green(row[58]), 150u);
  EXPECT_GT(Green(row[58]), Red(row[58]) + 60);

  r = saved;
  InterfaceTextureIndices[kNightVisionMaskSlot] = savedMaskSlot;
  SafeRelease(mask);
}

// The level start loads the night-vision grain before the level change
// releases the level's textures: the slot is kept through that release and
// the next level start finds it again (no second slot, no stale index).
TEST_F(PostPassesOnGl, NightGrainOutlivesTheLevelChangeAndIsFoundAgain) {
  mkdir((dir.path() + "/textures").c_str(), 0755);
  mkdir((dir.path() + "/textures/eff").c_str(), 0755);
  const std::vector<uint8_t> bmp =
      demoeffects::Bmp(8, 8, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x * 30), uint8_t(y * 30), 0}; });
  ASSERT_TRUE(testfiles::WriteFile(dir.path() + "/textures/eff/night1.bmp", std::string(bmp.begin(), bmp.end())));
  InitPostProcess();
  const int32_t first = PostProcess.NightTexture;
  ASSERT_NE(first, -1);
  ReleaseLevelTextures();
  int w = 0, h = 0;
  EXPECT_TRUE(GetMdlTextureSize(first, &w, &h));
  EXPECT_EQ(w, 8);
  InitPostProcess();
  EXPECT_EQ(PostProcess.NightTexture, first);
  ModelTextureTable[first].keep = 0;
  ReleaseModelTexture(first);
  PostProcess.NightTexture = -1;
}

}  // namespace
