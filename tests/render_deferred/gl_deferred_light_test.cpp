// The demo level drawn by the shader path's frame in the deferred mode on gl,
// checked on read-back pixels: a point light of the demo level lights the
// floor under it through the chain's light passes - most under the lamp,
// less with distance as its attenuation and incidence say, nothing beyond
// its radius - over the baked light maps; a spot light lights its cone
// only; the G-buffer's depth gives back the world point; the lit composite
// with its exposure and fog; nothing in a menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DemoLevelGame.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/DeferredEffects.h"
#include "device/RenderDevice.h"
#include "scene/DeferredPasses.h"
#include "device/EffectSets.h"
#include "scene/FixedFrame.h"
#include "scene/LevelPass.h"
#include "device/surfaces/RenderSurfaces.h"
#include "scene/ShaderFrame.h"
#include "device/TextureTables.h"
#include "world/WorldLights.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/LevelText.h"
#include "world/TriggerActions.h"

namespace {

// One device and one load of the demo level for the whole suite (the
// level loads once: the cases only move the camera and the lights).
class DeferredDemo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo = new DemoLevelGame;
    ready = Open();
  }
  static void TearDownTestSuite() {
    delete demo;
    demo = nullptr;
  }
  void SetUp() override {
    if (!ready) GTEST_SKIP() << (demo && !demo->device ? GlTestDevice::kNoGL : "no set-up");
    device = demo->device;
    DemoLevelGame::FrameStates();
    // The scene goes to the scene target and the final composite brings it
    // over the back buffer, as in the game.
    ScenePostprocessing = 1;
  }
  void TearDown() override { MenuState = 0; }

  static bool Open() {
    if (!demo->Open(64, 48) || !demo->device) return false;
    if (!demo->WriteLevel({"shdrs.psh", "level.fxh", "grass.fxh", "deffered.psh"})) return false;
    cv::deffered = 1;
    LoadLevel("levels/demo.txt", 1);
    DemoLevelGame::FrameStates();
    // The test folder has no texture files: the materials get a mid-grey
    // one, so that the pixels show the light alone and do not saturate.
    return demo->CreateFrameObjects() && demo->SolidMaterials(0xFF808080u);
  }
  static DemoLevelGame* demo;
  static bool ready;

  // One frame looking straight down at (x, z) of the floor from 300 above;
  // the pixel in the middle of the view.
  uint32_t FloorPixel(float x, float z) {
    const uint32_t pixel = demo->FloorPixel(x, z);
    Keep();
    return pixel;
  }
  // The last frame's pixels in the fixture's own.
  void Keep() {
    pixels = demo->pixels;
    width = demo->width;
    height = demo->height;
  }
  // The demo light at `position` in the world-light list.
  static WorldLight* LightAt(const std::array<float, 3>& position) {
    for (auto& l : WorldLightList())
      if (l && l->Position[0] == position[0] && l->Position[1] == position[1] && l->Position[2] == position[2])
        return l.get();
    return nullptr;
  }

  // Renders one frame with the camera at `eye` looking at `target`.
  void Frame(const float eye[3], const float target[3]) {
    demo->Frame(eye, target);
    Keep();
  }
  uint32_t Centre() const { return width == 64u && pixels.size() >= 64u * 48u ? pixels[24u * width + 32u] : 0u; }
  // The four floats of a deferred buffer's texel.
  bool BufferTexel(int buffer, UINT x, UINT y, float out[4]) {
    IDirect3DSurface9* source = nullptr;
    IDirect3DSurface9* copy = nullptr;
    if (!DeferredBuffers[buffer] || FAILED(DeferredBuffers[buffer]->GetSurfaceLevel(0, &source))) return false;
    D3DSURFACE_DESC desc{};
    source->GetDesc(&desc);
    bool ok = SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                            D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
              SUCCEEDED(device->GetRenderTargetData(source, copy));
    // Float buffers of one or four channels; the channels it lacks read 0.
    const UINT channels = desc.Format == D3DFMT_R32F ? 1 : desc.Format == D3DFMT_A32B32G32R32F ? 4 : 0;
    ok = ok && channels > 0;
    D3DLOCKED_RECT lr{};
    if (ok && SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
      for (int k = 0; k < 4; ++k) out[k] = 0.0f;
      std::memcpy(out, static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4 * channels, 4 * channels);
      copy->UnlockRect();
    } else {
      ok = false;
    }
    SafeRelease(copy);
    SafeRelease(source);
    return ok;
  }

  IDirect3DDevice9* device = nullptr;
  std::vector<uint32_t> pixels;
  UINT width = 0, height = 0;
};

DemoLevelGame* DeferredDemo::demo = nullptr;
bool DeferredDemo::ready = false;

int Channel(uint32_t c, int i) { return int((c >> (16 - 8 * i)) & 255); }

TEST_F(DeferredDemo, PointLightLightsTheFloorUnderItWithItsAttenuation) {
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  ASSERT_NE(DeferredEffectSet.effects[0], nullptr) << "the demo's deferred effect did not load";
  const demolevel::PointLight lamp = demolevel::PointLights()[0];  // the warm lamp, first room
  WorldLight* light = LightAt(lamp.position);
  ASSERT_NE(light, nullptr);
  ASSERT_FLOAT_EQ(light->AttenStart, lamp.nearDistance);
  ASSERT_FLOAT_EQ(light->AttenEnd, lamp.farDistance);

  // Floor points at growing distances from the point under the lamp (towards
  // the room's middle, away from the other lamp), the last beyond the radius.
  const float offsets[] = {0, 100, 200, 300};
  std::vector<float> added;
  for (float r : offsets) {
    SCOPED_TRACE(r);
    const float x = lamp.position[0] + r * 0.6f, z = lamp.position[2] - r * 0.8f;
    const uint32_t lit = FloorPixel(x, z);
    EXPECT_EQ(light->VisibleThisFrame, 1);
    light->Enabled = 0;  // a switched-off light takes no pass
    const uint32_t unlit = FloorPixel(x, z);
    EXPECT_EQ(light->VisibleThisFrame, 0);
    light->Enabled = 1;

    // What the pass adds: grey x colour x cosine x attenuation.
    const float dx = lamp.position[0] - x, dy = lamp.position[1], dz = lamp.position[2] - z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float factor = (dy / dist) * LightPassAttenuation(*light, dist);
    for (int i = 0; i < 3; ++i) {
      const float want = 128.0f / 255.0f * light->CurrentColour[i] * factor * 255.0f;
      EXPECT_NEAR(Channel(lit, i) - Channel(unlit, i), want, 6.0f)
          << "channel " << i << std::hex << " lit " << lit << " unlit " << unlit;
    }
    added.push_back(float(Channel(lit, 0) - Channel(unlit, 0)));
  }
  // Brightest under the lamp, falling off, nothing beyond the radius.
  EXPECT_GT(added[0], 60.0f);
  EXPECT_GT(added[0], added[1] + 10);
  EXPECT_GT(added[1], added[2] + 10);
  EXPECT_NEAR(added[3], 0.0f, 2.0f);
}

// A spot light pointing straight down at the floor of the first room lights
// a disc under it (its cone) and nothing outside; the demo lamps stay as
// they are and are taken out by comparing with the spot switched off.
TEST_F(DeferredDemo, SpotLightLightsInsideItsConeOnly) {
  ASSERT_NE(DeferredBuffers[1], nullptr) << "no G-buffer";
  ASSERT_NE(DeferredEffectSet.handles[0][92], nullptr) << "no spot technique";
  auto owned = std::make_unique<WorldLight>(ZeroWorldLight());
  WorldLight* spot = owned.get();
  spot->Enabled = 1;
  spot->LightKind = 2;
  spot->Position[0] = -250.0f;
  spot->Position[1] = 200.0f;
  spot->Position[2] = 250.0f;
  spot->Direction[1] = 1.0f;  // stored reversed: it looks down
  spot->CosOuter = std::cos(30.0f * 3.14159265f / 180.0f);
  spot->CosInner = std::cos(20.0f * 3.14159265f / 180.0f);
  spot->AttenEnd = spot->InitialAttenEnd = 600.0f;
  spot->Multiplier = 1.0f;
  spot->EffectKind = -1;  // steady
  for (int i = 0; i < 3; ++i) spot->BaseColour[i] = spot->CurrentColour[i] = 0.6f;
  WorldLightList().push_back(std::move(owned));
  // The cone meets the floor 200 below in a disc of radius 200 tan 30 = 115
  // (full light up to 200 tan 20 = 73).
  struct Case {
    float offset;
    bool lit;
  };
  for (const Case c : {Case{0, true}, Case{50, true}, Case{160, false}, Case{260, false}}) {
    SCOPED_TRACE(c.offset);
    const uint32_t with = FloorPixel(spot->Position[0] + c.offset, spot->Position[2]);
    EXPECT_EQ(spot->VisibleThisFrame, 1);
    spot->Enabled = 0;
    const uint32_t without = FloorPixel(spot->Position[0] + c.offset, spot->Position[2]);
    spot->Enabled = 1;
    const int added = Channel(with, 1) - Channel(without, 1);
    if (c.lit) {
      // grey x colour x cosine (straight down: 1).
      EXPECT_NEAR(added, 128.0f * 0.6f, 6.0f) << std::hex << with << " " << without;
    } else {
      EXPECT_NEAR(added, 0, 2);
    }
  }
  WorldLightList().pop_back();
}

// The depth of deferred buffer 1 times the screen quad's view ray, from the
// eye, is the world point the pixel shows: a floor point (y 0) seen at a
// slant.
TEST_F(DeferredDemo, GBufferDepthGivesBackTheWorldPoint) {
  ASSERT_NE(DeferredBuffers[1], nullptr) << "no G-buffer";
  struct Case {
    float eye[3], target[3];
  };
  const Case cases[] = {{{-250, 300, 250}, {-250, 0, 250}}, {{-450, 250, 100}, {-200, 0, 300}},
                        {{200, 120, 100}, {300, 0, 400}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eye[0]);
    Frame(c.eye, c.target);
    float texel[4];
    ASSERT_TRUE(BufferTexel(1, 32, 24, texel));
    ASSERT_GT(texel[0], 0.0f);
    // The ray through the middle of pixel (32, 24): the quad's corner rays
    // blended by the pixel centre's place on the screen.
    const float u = 32.5f / 64.0f, v = 24.5f / 48.0f;
    const DeferredQuadVertex* q = DeferredScreenQuad;  // corners 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right
    float point[3];
    for (int k = 0; k < 3; ++k) {
      const float top = q[1].ray[k] + (q[2].ray[k] - q[1].ray[k]) * u;
      const float bottom = q[0].ray[k] + (q[3].ray[k] - q[0].ray[k]) * u;
      point[k] = c.eye[k] + (top + (bottom - top) * v) * texel[0];
    }
    // The quad's rays meet the pixel half a pixel off its centre (the corner
    // rays belong to the pixel edges): within that of the floor, and within
    // a few pixels' footprint of the aimed point.
    EXPECT_NEAR(point[1], 0.0f, 6.0f);
    EXPECT_NEAR(point[0], c.target[0], 15.0f);
    EXPECT_NEAR(point[2], c.target[2], 15.0f);
  }
}

// The HDR setting on, with the luminance targets it brings, for one test;
// the composite's console variables back to their defaults afterwards.
struct HdrComposite {
  HdrComposite() {
    saved = HdrEffects;
    HdrEffects = 1;
    cv::hdr = 1;
    CreateMainObjects();
  }
  ~HdrComposite() {
    HdrEffects = saved;
    cv::hdr_coeff = 1.0f;
    cv::fog_def = 0;
    cv::fog_end = -1.0f;
    cv::fog_start = 0.0f;
    LevelSettings.fogColor = 0;
  }
  uint8_t saved = 0;
};

// The lit composite "HDR_Scene" puts the lit colour on the back buffer with
// the exposure: at the default coefficient the picture is the plain one, at
// half of it half as bright.
TEST_F(DeferredDemo, HdrSceneComposesTheLevelWithItsExposure) {
  HdrComposite hdr;
  ASSERT_NE(LuminanceTargets[0], nullptr);
  const float eye[3] = {-250, 300, 250}, target[3] = {-250, 0, 250};
  HdrEffects = 0;
  Frame(eye, target);
  const uint32_t plain = Centre();
  ASSERT_GT(Channel(plain, 1), 40) << "the plain frame is black";
  HdrEffects = 1;
  Frame(eye, target);
  const uint32_t composed = Centre();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Channel(composed, i), Channel(plain, i), 3) << std::hex << composed;
  cv::hdr_coeff = 0.5f;
  Frame(eye, target);
  const uint32_t darker = Centre();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Channel(darker, i), Channel(plain, i) / 2.0f, 4) << std::hex << darker;
}

// The distance fog of the composite: its end is "fog_end", or "zfar" when
// "fog_end" is -1; a floor beyond the end takes the level's fog colour.
TEST_F(DeferredDemo, DistanceFogEndsAtFogEndOrTheFarPlane) {
  HdrComposite hdr;
  ASSERT_NE(LuminanceTargets[0], nullptr);
  cv::fog_def = 1;
  cv::fog_start = 0.0f;
  LevelSettings.fogColor = 0xFF0000;
  ID3DXEffect* fog = DeferredEffectSet.effects[1];
  ASSERT_NE(fog, nullptr);
  const float eye[3] = {-250, 300, 250}, target[3] = {-250, 0, 250};
  struct Case {
    float fogEnd;
    bool red;
  };
  for (const Case c : {Case{-1.0f, false}, Case{100.0f, true}}) {
    SCOPED_TRACE(c.fogEnd);
    cv::fog_end = c.fogEnd;
    Frame(eye, target);
    const float end = c.fogEnd == -1.0f ? cv::zfar : c.fogEnd;
    float fogEnd = 0, fog1 = 0;
    EXPECT_EQ(fog->GetFloat("FogEnd", &fogEnd), D3D_OK);
    EXPECT_EQ(fog->GetFloat("Fog1", &fog1), D3D_OK);
    EXPECT_FLOAT_EQ(fogEnd, end);
    EXPECT_FLOAT_EQ(fog1, 1.0f / end);
    const uint32_t p = Centre();
    if (c.red) {
      EXPECT_GT(Channel(p, 0), 240) << std::hex << p;
      EXPECT_LT(Channel(p, 1), 10) << std::hex << p;
    } else {
      // 300 of the far distance: a tenth fogged at most.
      EXPECT_LT(Channel(p, 0) - Channel(p, 1), 60) << std::hex << p;
    }
  }
}

// In a menu the chain draws nothing: the target keeps what it held and the
// screen quad is not rewritten.
// Without a visible light the frame still shows the scene: the lit colour,
// as the world pass left it, comes over the back buffer (whatever it held
// before), and is the same picture as with the lights' passes taken away.
TEST_F(DeferredDemo, FrameWithoutVisibleLightsShowsTheScene) {
  std::vector<uint8_t> enabled;
  for (auto& l : WorldLightList()) {
    enabled.push_back(l ? l->Enabled : 0);
    if (l) l->Enabled = 0;
  }
  const float eye[3] = {-250, 300, 250}, target[3] = {-250, 0, 250};
  for (uint32_t marker : {0xFFFF00FFu, 0xFF00FF00u}) {
    SCOPED_TRACE(marker);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->ColorFill(back, nullptr, marker), D3D_OK);
    SafeRelease(back);
    Frame(eye, target);
    EXPECT_EQ(VisibleLights.omni + VisibleLights.spot, 0);
    ASSERT_EQ(pixels.size(), size_t(width) * height);
    EXPECT_NE(Centre() & 0xFFFFFFu, marker & 0xFFFFFFu);
    EXPECT_GT(Channel(Centre(), 1), 0);
  }
  const uint32_t first = Centre();
  Frame(eye, target);
  EXPECT_EQ(Centre(), first);
  size_t i = 0;
  for (auto& l : WorldLightList())
    if (l) l->Enabled = enabled[i++];
}

TEST_F(DeferredDemo, MenuDrawsNothing) {
  const float eye[3] = {-250, 300, 250}, target[3] = {-250, 0, 250};
  Frame(eye, target);
  MenuState = 1;
  DeferredQuadVertex before[4];
  std::memcpy(before, DeferredScreenQuad, sizeof before);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0), D3D_OK);
  RenderDeferredPasses();
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
  for (uint32_t p : pixels) ASSERT_EQ(p & 0xFFFFFFu, 0x123456u);
  EXPECT_EQ(std::memcmp(before, DeferredScreenQuad, sizeof before), 0);
  MenuState = 0;
}

}  // namespace
