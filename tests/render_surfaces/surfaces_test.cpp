// The renderer's main objects and their release and restore, on the null
// device: target sizes for the screen sizes that matter, which objects exist
// for which settings, buffer contents, the target clear, and the lost-device
// round trip (a reset only succeeds once every default-pool object is gone).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "base/log/StartupLog.h"
#include "device/surfaces/SurfacesModelBuffer.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "device/DeviceObjects.h"
#include "world/LevelMapFile.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "app/ServiceBindings.h"
#include "device/surfaces/SurfacesEffects.h"
#include "device/surfaces/SurfacesShadows.h"
#include "device/TextureTables.h"

namespace {

// Reads the whole log from disk and drops carriage returns, so tests can compare against plain
// newlines. A log that cannot be opened gives an empty string.
std::string StartupLogText() {
  std::ifstream in(StartupLogPath());
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// A non-null handle with no real window behind it, which is enough for the null device.
HWND FakeWindow() { return reinterpret_cast<HWND>(0x5151); }

// Lets a width and height be compared in one check, so a failure reports both at once.
struct Size {
  UINT w, h;
  bool operator==(const Size& o) const { return w == o.w && h == o.h; }
};
// GoogleTest prints values through this operator, so a failure reads 340x192 instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.w << "x" << s.h; }

// A missing texture gives 0x0, which no real target has, so a size check fails cleanly instead of
// crashing.
Size SizeOf(IDirect3DTexture9* texture) {
  if (!texture) return {0, 0};
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  return {desc.Width, desc.Height};
}

// A null texture leaves the zeroed description, whose format is D3DFMT_UNKNOWN.
D3DFORMAT FormatOf(IDirect3DTexture9* texture) {
  D3DSURFACE_DESC desc{};
  if (texture) texture->GetLevelDesc(0, &desc);
  return desc.Format;
}

// Returns 0 for a missing buffer, so one size check also proves that the buffer exists.
UINT BytesOf(IDirect3DVertexBuffer9* buffer) {
  if (!buffer) return 0;
  D3DVERTEXBUFFER_DESC desc{};
  buffer->GetDesc(&desc);
  return desc.Size;
}

// The level-0 surface kept beside a target is the target's own surface.
bool SurfaceOf(IDirect3DTexture9* texture, IDirect3DSurface9* kept) {
  // Two nulls do not count as a match, so callers need no separate existence check.
  if (!texture || !kept) return false;
  IDirect3DSurface9* level0 = nullptr;
  texture->GetSurfaceLevel(0, &level0);
  const bool same = level0 == kept;
  // GetSurfaceLevel adds a reference; without this release the surface would stay alive and upset
  // the live counts and the device reset.
  SafeRelease(level0);
  return same;
}

// SetUp only prepares globals, and each test calls MakeDevice itself. That leaves room to change
// the adapter, the screen size or the buffer sizes before anything is created.
class Surfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be in place before MakeDevice creates the Direct3D object; TearDown removes it again.
    setenv("ENGINE_RENDERER", "null", 1);
    CreateStartupLog();
    BindCoreServices();
    // Taken afresh for each test, since a test may strip format support from its copy.
    adapter = d3d9::DefaultNullAdapter();
    ScreenWidth = 1024.0f;
    ScreenHeight = 768.0f;
    // These settings are globals that outlive a test, and CreateMainObjects changes some of them,
    // such as HdrEffects and OffscreenFrame, so each test starts from the same values.
    ScreenSizedTargets = 1;
    ScenePostprocessing = 1;
    NewRendererSwitch = 1;
    HdrEffects = 1;
    cv::hdr = 1;
    cv::hal_emt = 1;
    // Starts at 1 so that the switch to 0 made when the scene target exists can be seen.
    OffscreenFrame = 1;
    VertexBufferUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    DefaultLockFlags = D3DLOCK_DISCARD;
    DeviceMaxAnisotropy = 16;
    // Tests that want the model and map buffers set these sizes before creating the objects.
    ModelVertexBufferSize = 0;
    MapPositionBufferSize = 0;
  }
  // Objects go before the device and the device before Direct3D. It also runs after tests that
  // already released everything, so each step has to cope with empty slots.
  void TearDown() override {
    ReleaseDynamicLightBuffers();
    SafeRelease(RenderDevice.device);
    SafeRelease(RenderDevice.d3d);
    unsetenv("ENGINE_RENDERER");
  }
  // Creates the device for the current adapter and notes how many resources it holds by itself. A
  // failed ASSERT in here leaves only this helper, not the test.
  void MakeDevice(UINT w = 1024, UINT h = 768) {
    // The adapter must be handed over before Direct3D is created, or changes to its formats would
    // come too late.
    d3d9::SetNullAdapter(adapter);
    RenderDevice.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(RenderDevice.d3d, nullptr);
    pp = D3DPRESENT_PARAMETERS{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = FakeWindow();
    pp.Windowed = TRUE;
    // Gives the device its own depth surface, which the clearing test later expects to find bound
    // again.
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(RenderDevice.d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(),
                                             D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                             &pp, &RenderDevice.device),
              D3D_OK);
    device = RenderDevice.device;
    // Later leak checks compare with this count rather than with 0, because the device may own
    // resources before any test object exists.
    baseline = d3d9::LiveResourceCount(device);
  }
  d3d9::AdapterDesc adapter;
  // Kept as the master copy for the resets, which are given a copy.
  D3DPRESENT_PARAMETERS pp{};
  IDirect3DDevice9* device = nullptr;
  int baseline = 0;
};

// ---------------------------------------------------------------------------
// Sizes

struct SizeCase {
  const char* name;
  float screenW, screenH;
  uint8_t screenSized;
  // The full target size: the screen's own size, or in square mode a power of two that holds the
  // longer side, such as 2048 for 1280x1024.
  float tw, th;
  // The same size rounded down to a multiple of 8, so that quarter and eighth sizes come out
  // whole: 1366 becomes 1360, then 340 and 170.
  int32_t w8, h8;
  // The share of the texture that the screen covers: 1280 / 2048 = 0.625 and 1024 / 2048 = 0.5.
  float scaleX, scaleY;
  // The bright and eighthBorder sizes add one texel on every side, so 320x256 becomes 322x258.
  Size quarter, bright, eighth, eighthBorder;
};

// Recreates the objects for each screen size and compares the published size globals as well as
// the real textures, since either could be wrong alone.
TEST_F(Surfaces, TargetSizesFollowTheScreen) {
  const SizeCase cases[] = {
      {"1280x1024 screen-sized", 1280, 1024, 1, 1280, 1024, 1280, 1024, 1.0f, 1.0f,
       {320, 256}, {322, 258}, {160, 128}, {162, 130}},
      {"1280x1024 square", 1280, 1024, 0, 2048, 2048, 2048, 2048, 0.625f, 0.5f,
       {512, 512}, {514, 514}, {256, 256}, {258, 258}},
      {"1366x768 screen-sized", 1366, 768, 1, 1366, 768, 1360, 768, 1.0f, 1.0f,
       {340, 192}, {342, 194}, {170, 96}, {172, 98}},
      {"1024x768 screen-sized", 1024, 768, 1, 1024, 768, 1024, 768, 1.0f, 1.0f,
       {256, 192}, {258, 194}, {128, 96}, {130, 98}},
      {"1024x768 square", 1024, 768, 0, 1024, 1024, 1024, 1024, 1.0f, 0.75f,
       {256, 256}, {258, 258}, {128, 128}, {130, 130}},
  };
  // One device serves all the cases: its back buffer stays 1024x768 while the targets follow
  // ScreenWidth and ScreenHeight.
  MakeDevice();
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears out the previous case's objects, so no target of the old size can be measured by
    // mistake.
    ReleaseDynamicLightBuffers();
    ScreenWidth = c.screenW;
    ScreenHeight = c.screenH;
    ScreenSizedTargets = c.screenSized;
    CreateMainObjects();
    EXPECT_EQ(CopyTexWidth, c.tw);
    EXPECT_EQ(CopyTexHeight, c.th);
    EXPECT_EQ(GlowBaseWidth, c.w8);
    EXPECT_EQ(GlowBaseHeight, c.h8);
    EXPECT_FLOAT_EQ(CopyUMax, c.scaleX);
    EXPECT_FLOAT_EQ(CopyVMax, c.scaleY);
    const Size full{static_cast<UINT>(c.tw), static_cast<UINT>(c.th)};
    EXPECT_EQ(SizeOf(SceneTarget), full);
    EXPECT_EQ(SizeOf(ScreenCopyTexture), full);
    EXPECT_EQ(SizeOf(SceneScaledTarget), c.quarter);
    EXPECT_EQ(SizeOf(BrightPassTarget), c.bright);
    EXPECT_EQ(SizeOf(BrightBlurTarget), c.bright);
    EXPECT_EQ(SizeOf(BloomTargets[0]), c.eighth);
    EXPECT_EQ(SizeOf(BloomSourceTarget), c.eighthBorder);
    EXPECT_EQ(SizeOf(BloomTargets[1]), c.eighthBorder);
    EXPECT_EQ(SizeOf(BloomTargets[2]), c.eighthBorder);
    // From here on the sizes are fixed and must stay the same for every screen.
    EXPECT_EQ(SizeOf(AuxTargets[0]), (Size{128, 128}));
    EXPECT_EQ(SizeOf(AuxTargets[1]), (Size{128, 128}));
    EXPECT_EQ(SizeOf(LuminanceTargets[2]), (Size{1, 1}));
    EXPECT_EQ(SizeOf(LuminanceChain[3]), (Size{64, 64}));
  }
}

// The render code keeps a surface pointer beside each of these textures, so each pair must refer
// to the same memory. The formats and the settings that creation switches off are checked as well.
TEST_F(Surfaces, TargetsKeepTheirLevelZeroSurfacesAndFormats) {
  MakeDevice();
  CreateMainObjects();
  EXPECT_TRUE(SurfaceOf(ScreenCopyTexture, ScreenCopySurface));
  EXPECT_TRUE(SurfaceOf(SceneScaledTarget, SceneScaledSurface));
  EXPECT_TRUE(SurfaceOf(BrightPassTarget, BrightPassSurface));
  EXPECT_TRUE(SurfaceOf(BloomSourceTarget, BloomSourceSurface));
  EXPECT_TRUE(SurfaceOf(BrightBlurTarget, BrightBlurSurface));
  // Each step of the chain is four times as wide as the one before, so index 3 is the 64x64 end
  // and index 0 the single texel.
  static const UINT sides[4] = {1, 4, 16, 64};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(SurfaceOf(LuminanceTargets[i], LuminanceSurfaces[i]));
    EXPECT_EQ(FormatOf(LuminanceTargets[i]), D3DFMT_R32F);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(SurfaceOf(LuminanceChain[i], LuminanceChainSurfaces[i]));
    EXPECT_EQ(FormatOf(LuminanceChain[i]), D3DFMT_G16R16F);
    EXPECT_EQ(SizeOf(LuminanceChain[i]), (Size{sides[i], sides[i]}));
  }
  EXPECT_EQ(LuminanceFormat, D3DFMT_G16R16F);
  EXPECT_EQ(FormatOf(SceneTarget), D3DFMT_A8R8G8B8);
  // SetUp left this at 1, so creation itself turned it off.
  EXPECT_EQ(OffscreenFrame, 0);
  EXPECT_EQ(cv::occlude, 0);
}

// ---------------------------------------------------------------------------
// Which objects exist

struct ExistCase {
  const char* name;
  int32_t postprocessing;
  uint8_t newRenderer;
  uint8_t hdrSetting;
  uint8_t hdrConsole;
  bool r32fTargets;  // the adapter makes R32F render-target textures
  bool glowChain;    // SceneTarget, ScreenCopyTexture, glow targets, HDR quad, shadow casters
  bool luminance;
  // The value that CreateMainObjects leaves in HdrEffects, which can differ from the setting it
  // was given.
  uint8_t hdrAfter;
  uint8_t offscreenAfter;
};

// Runs each combination of settings on its own device, since one case needs an adapter with fewer
// formats. The objects come in groups: always present, the glow chain, and the luminance targets.
TEST_F(Surfaces, ObjectsExistForTheSettings) {
  const ExistCase cases[] = {
      {"everything on", 1, 1, 1, 1, true, true, true, 1, 0},
      {"high-quality HDR", 1, 1, 2, 1, true, true, true, 2, 0},
      {"new renderer off: HDR block still runs", 1, 0, 1, 1, true, false, true, 1, 0},
      {"post-processing off", 0, 1, 1, 1, true, false, false, 1, 1},
      {"HDR setting off", 1, 1, 0, 1, true, true, false, 0, 0},
      {"console hdr off", 1, 1, 1, 0, true, true, false, 1, 0},
      {"no R32F targets switches HDR off", 1, 1, 1, 1, false, true, false, 0, 0},
  };
  for (const ExistCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the full adapter again, so stripped formats do not carry over into a later case.
    adapter = d3d9::DefaultNullAdapter();
    if (!c.r32fTargets)
      for (d3d9::FormatSupport& f : adapter.formats)
        if (f.format == D3DFMT_R32F) f.usages &= ~D3DUSAGE_RENDERTARGET;
    MakeDevice();
    ScenePostprocessing = c.postprocessing;
    NewRendererSwitch = c.newRenderer;
    HdrEffects = c.hdrSetting;
    cv::hdr = c.hdrConsole;
    // An earlier case may have set this to 0, which would hide whether this case does so.
    OffscreenFrame = 1;
    CreateMainObjects();

    // Always: the buffers and the auxiliary targets.
    EXPECT_EQ(BytesOf(PostQuadBuffer), kPostQuadBufferBytes);
    EXPECT_EQ(BytesOf(ScreenQuadBuffer), kScreenQuadBufferBytes);
    EXPECT_EQ(BytesOf(MapModelVertexBuffer), kMapModelVertexBufferBytes);
    EXPECT_EQ(BytesOf(EmitterVertexBuffer), kEmitterVertexBufferBytesHal);
    EXPECT_EQ(BytesOf(QuadUvStream), kQuadUvStreamBytes);
    EXPECT_EQ(BytesOf(EffectPositionBuffer), kEffectPositionBufferBytes);
    EXPECT_EQ(BytesOf(EffectVertexBuffer), kEffectVertexBufferBytes);
    EXPECT_EQ(BytesOf(InsetQuadUvStream), kInsetQuadUvStreamBytes);
    EXPECT_EQ(BytesOf(MirrorQuadBuffer), kMirrorQuadBufferBytes);
    EXPECT_EQ(BytesOf(CubeFaceBuffer), kCubeFaceBufferBytes);
    for (IDirect3DVertexBuffer9* face : FaceQuadBuffers) EXPECT_EQ(BytesOf(face), kFaceQuadBufferBytes);
    EXPECT_NE(AuxTargets[0], nullptr);
    EXPECT_NE(AuxTargets[1], nullptr);

    // The chain exists as a whole or not at all; a half-made chain fails on some entry.
    IDirect3DTexture9* chain[] = {SceneTarget,      ScreenCopyTexture, SceneScaledTarget, BrightPassTarget, BloomSourceTarget,
                                  BloomTargets[0],       BloomTargets[1],  BloomTargets[2], BrightBlurTarget};
    for (IDirect3DTexture9* t : chain) EXPECT_EQ(t != nullptr, c.glowChain);
    EXPECT_EQ(GlowQuadBuffer != nullptr, c.glowChain);
    EXPECT_EQ(ShadowCasters.buffer != nullptr, c.glowChain);
    // Luminance does not depend on the glow chain: with the new renderer off, these targets exist
    // while the chain does not.
    for (IDirect3DTexture9* t : LuminanceTargets) EXPECT_EQ(t != nullptr, c.luminance);
    for (IDirect3DTexture9* t : LuminanceChain) EXPECT_EQ(t != nullptr, c.luminance);
    EXPECT_EQ(HdrEffects, c.hdrAfter);
    EXPECT_EQ(OffscreenFrame, c.offscreenAfter);

    ReleaseDynamicLightBuffers();
    // Shows that every combination is fully released, including those where only some groups were
    // made.
    EXPECT_EQ(d3d9::LiveResourceCount(device), baseline);
    // MakeDevice overwrites both pointers, so without these releases the next pass would leak the
    // device and its Direct3D object.
    SafeRelease(RenderDevice.device);
    SafeRelease(RenderDevice.d3d);
  }
}

// ---------------------------------------------------------------------------
// Buffer usages and contents

TEST_F(Surfaces, BufferUsagesAndFormats) {
  struct Case {
    const char* name;
    // Points at the global slot rather than holding the buffer, so the table reads whatever is in
    // the slot at the time of the check.
    IDirect3DVertexBuffer9** slot;
    DWORD usage;
    // 0 means that the buffer was created without a fixed vertex format code.
    DWORD fvf;
  };
  MakeDevice();
  CreateMainObjects();
  // The same flags that SetUp puts in VertexBufferUsage; rows with D3DUSAGE_WRITEONLY alone are
  // the buffers that are not dynamic.
  const DWORD def = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
  const Case cases[] = {
      {"PostQuadBuffer", &PostQuadBuffer, def, 0},
      {"ScreenQuadBuffer", &ScreenQuadBuffer, D3DUSAGE_WRITEONLY, 0},
      {"MapModelVertexBuffer", &MapModelVertexBuffer, def, 0},
      {"EmitterVertexBuffer", &EmitterVertexBuffer, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0},
      {"EffectPositionBuffer", &EffectPositionBuffer, def, D3DFVF_XYZ},
      {"MirrorQuadBuffer", &MirrorQuadBuffer, def, D3DFVF_XYZ | D3DFVF_DIFFUSE},
      {"CubeFaceBuffer", &CubeFaceBuffer, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1},
      {"FaceQuadBuffers[2]", &FaceQuadBuffers[2], D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1},
      {"GlowQuadBuffer", &GlowQuadBuffer, D3DUSAGE_WRITEONLY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(*c.slot, nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    (*c.slot)->GetDesc(&desc);
    EXPECT_EQ(desc.Usage, c.usage);
    EXPECT_EQ(desc.FVF, c.fvf);
    // Default-pool buffers do not survive a reset, so each of these has to be covered by the
    // release.
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  }
}

// The setting is read when the buffer is made, so a change takes effect only after a release and a
// new creation: 512 KiB with it off, 2.25 MiB with it on.
TEST_F(Surfaces, EmitterBufferFollowsHalEmt) {
  MakeDevice();
  cv::hal_emt = 0;
  CreateMainObjects();
  EXPECT_EQ(BytesOf(EmitterVertexBuffer), 524288u);
  ReleaseDynamicLightBuffers();
  cv::hal_emt = 1;
  CreateMainObjects();
  EXPECT_EQ(BytesOf(EmitterVertexBuffer), 2359296u);
}

// Copies the whole buffer out as floats. A missing buffer or a failed lock gives an empty vector,
// so callers assert the size before they index.
std::vector<float> ReadFloats(IDirect3DVertexBuffer9* buffer) {
  std::vector<float> out;
  void* data = nullptr;
  if (!buffer || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) return out;
  out.resize(BytesOf(buffer) / sizeof(float));
  std::memcpy(out.data(), data, out.size() * sizeof(float));
  buffer->Unlock();
  return out;
}

// Reads back the buffers that are filled once at creation. The screen size is set first because
// the corner positions and texel offsets are worked out from it.
TEST_F(Surfaces, StaticBufferContents) {
  ScreenWidth = 1280.0f;
  ScreenHeight = 1024.0f;
  MakeDevice();
  CreateMainObjects();

  const std::vector<float> screen = ReadFloats(ScreenQuadBuffer);
  // Four vertices of six floats each, the last two being the texture coordinates.
  ASSERT_EQ(screen.size(), 24u);
  // Positions are shifted by half a pixel, from -0.5 to 1279.5 across, because Direct3D 9 places
  // pixel centres on whole numbers. Without the shift a full-screen copy would blur.
  const float expectScreen[24] = {-0.5f,   1023.5f, 0.5f, 0.5f, 0.0f, 1.0f, -0.5f,   -0.5f,
                                  0.5f,    0.5f,    0.0f, 0.0f, 1279.5f, -0.5f, 0.5f, 0.5f,
                                  1.0f,    0.0f,    1279.5f, 1023.5f, 0.5f, 0.5f, 1.0f, 1.0f};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(screen[i], expectScreen[i]) << i;

  const std::vector<float> uv = ReadFloats(QuadUvStream);
  // 131072 floats at 8 per quad make 16384 quads, so 16383 below is the last one.
  ASSERT_EQ(uv.size(), 131072u);
  const float quad[8] = {0, 0, 0, 1, 1, 0, 1, 1};
  // Samples both ends and the middle, which catches a fill that stops early or uses a wrong
  // stride.
  for (int q : {0, 1, 8191, 16383})
    for (int i = 0; i < 8; ++i) EXPECT_EQ(uv[q * 8 + i], quad[i]) << "quad " << q;

  const std::vector<float> inset = ReadFloats(InsetQuadUvStream);
  ASSERT_EQ(inset.size(), 2048u);
  // The values are 1/128 and 127/128, so the corners sit slightly inside the texture. u starts at
  // the high end, which flips the image left to right.
  const float insetQuad[8] = {0.9921875f, 0.0078125f, 0.0078125f, 0.0078125f,
                              0.9921875f, 0.9921875f, 0.0078125f, 0.9921875f};
  for (int q : {0, 249})
    for (int i = 0; i < 8; ++i) EXPECT_EQ(inset[q * 8 + i], insetQuad[i]) << "quad " << q;

  // The HDR chain's quad: u = {0, 0, s, s} + 0.5 / Tw, v = {t, 0, 0, t} + 0.5 / Th.
  const std::vector<float> glow = ReadFloats(GlowQuadBuffer);
  // Four vertices of five floats: a position and a texture coordinate.
  ASSERT_EQ(glow.size(), 20u);
  // Half a texel of the 1280x1024 target. The targets are screen-sized here, so s and t in the
  // formula above are both 1.
  const float du = 0.5f / 1280.0f, dv = 0.5f / 1024.0f;
  const float expectGlow[20] = {-1, -1, 0, du,        1 + dv, -1, 1, 0, du,        dv,
                                1,  1,  0, 1 + du,    dv,     1,  -1, 0, 1 + du,   1 + dv};
  // Compared with a small tolerance, as these numbers come from float division and addition; the
  // other buffers hold exact values.
  for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(glow[i], expectGlow[i]) << i;

  // The shadow casters: 512 quads of (index, corner u, corner v).
  const std::vector<float> casters = ReadFloats(ShadowCasters.buffer);
  // 512 quads of 4 vertices with 3 floats each make 6144, so the last quad starts at 511 * 12 =
  // 6132.
  ASSERT_EQ(casters.size(), 6144u);
  const float lastQuad[12] = {511, 0, 0, 511, 1, 0, 511, 0, 1, 511, 1, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(casters[6132 + i], lastQuad[i]) << i;
  // Counts vertices and not quads: 512 * 4.
  EXPECT_EQ(ShadowCasters.vertexCount, 2048u);
  EXPECT_EQ(ShadowCasters.ready, 1);
  EXPECT_EQ(ShadowCasters.ready2, 1);
}

// ---------------------------------------------------------------------------
// Clearing targets

TEST_F(Surfaces, NewTargetsAreClearedAndTheScreenTargetComesBack) {
  // Checks both the clears made during creation and that the device is left as it was found.
  MakeDevice();
  IDirect3DSurface9* backBuffer = nullptr;
  IDirect3DSurface9* depth = nullptr;
  // Both getters add a reference, which is why all four surfaces are released at the end.
  device->GetRenderTarget(0, &backBuffer);
  device->GetDepthStencilSurface(&depth);
  // Empties the record so that only clears made by CreateMainObjects are counted.
  d3d9::ClearDeviceRecord(device);
  CreateMainObjects();

  const auto& clears = d3d9::DeviceRecord(device).clears;
  // ScreenCopyTexture and the seven glow targets to 0, the three luminance
  // targets to mid grey; SceneTarget and the auxiliary targets are not cleared.
  ASSERT_EQ(clears.size(), 11u);
  IDirect3DTexture9* zeroed[] = {ScreenCopyTexture, SceneScaledTarget, BrightPassTarget, BloomSourceTarget,
                                 BloomTargets[0],   BloomTargets[1], BloomTargets[2], BrightBlurTarget};
  // The order is part of the check: entry i must match the i-th texture, with 8 to 10 mapped to
  // the luminance targets 0 to 2.
  for (size_t i = 0; i < clears.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(clears[i].flags, D3DCLEAR_TARGET);
    EXPECT_EQ(clears[i].z, 1.0f);
    EXPECT_EQ(clears[i].stencil, 0u);
    IDirect3DTexture9* texture = i < 8 ? zeroed[i] : LuminanceTargets[i - 8];
    EXPECT_TRUE(SurfaceOf(texture, clears[i].target));
    EXPECT_EQ(clears[i].color, i < 8 ? 0u : 0x80808080u);
  }

  // Each clear goes to a different target, so creation has to bind the back buffer and depth
  // surface again, or the next frame would draw into the last target cleared.
  IDirect3DSurface9* nowTarget = nullptr;
  IDirect3DSurface9* nowDepth = nullptr;
  device->GetRenderTarget(0, &nowTarget);
  device->GetDepthStencilSurface(&nowDepth);
  EXPECT_EQ(nowTarget, backBuffer);
  EXPECT_EQ(nowDepth, depth);
  SafeRelease(nowTarget);
  SafeRelease(nowDepth);
  SafeRelease(backBuffer);
  SafeRelease(depth);
}

// Both the clear and the fill must report a null texture through a message box and then return,
// leaving the device alone.
TEST_F(Surfaces, ClearingANullTextureOnlyWarns) {
  MakeDevice();
  d3d9::ClearDeviceRecord(device);
  // The checks use the increase from here, so boxes raised earlier do not matter.
  const int boxes = GetMessageBoxCount();
  ClearTextureTarget(nullptr, 0xFF00FF00u);
  EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
  EXPECT_STREQ(GetLastMessageBoxText(), "Нет surface");
  EXPECT_STREQ(GetLastMessageBoxCaption(), "Warning");
  // The device saw no clear, so the call returned before reaching it.
  EXPECT_TRUE(d3d9::DeviceRecord(device).clears.empty());
  const float colour[4] = {1, 0, 0, 1};
  FillTextureTarget(nullptr, colour);
  EXPECT_EQ(GetMessageBoxCount(), boxes + 2);
  EXPECT_STREQ(GetLastMessageBoxText(), "Нет surface");
}

// Compares the whole sequence of state changes, not just the end result, so a lost restore or a
// changed order shows up.
TEST_F(Surfaces, FillDrawsIntoTheTargetAndPutsTheStatesBack) {
  MakeDevice();
  CreateMainObjects();
  ASSERT_NE(AuxTargets[0], nullptr);
  IDirect3DSurface9* backBuffer = nullptr;
  device->GetRenderTarget(0, &backBuffer);
  // Has to follow the creation, whose own device calls would otherwise end up in the record.
  d3d9::ClearDeviceRecord(device);
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  FillTextureTarget(AuxTargets[0], colour);

  std::vector<std::pair<DWORD, DWORD>> states;
  // Turned into plain pairs so that one vector comparison covers every type, value and position.
  for (const d3d9::StateSet& s : d3d9::DeviceRecord(device).renderStates) states.push_back({s.type, s.value});
  // The fill's states, the full-screen quad's own around its draw, then the
  // fill's restore.
  const std::vector<std::pair<DWORD, DWORD>> expected = {
      {D3DRS_ZWRITEENABLE, FALSE}, {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ZFUNC, D3DCMP_ALWAYS},
      {D3DRS_ZFUNC, D3DCMP_ALWAYS}, {D3DRS_ZWRITEENABLE, FALSE}, {D3DRS_CULLMODE, D3DCULL_NONE},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ZWRITEENABLE, TRUE}};
  EXPECT_EQ(states, expected);
  // The fill colour travels in pixel shader constant 0, which still holds it after the draw.
  float constant[4] = {};
  device->GetPixelShaderConstantF(0, constant, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(constant[i], colour[i]);

  // The target that was bound before the fill has to be bound again after it.
  IDirect3DSurface9* now = nullptr;
  device->GetRenderTarget(0, &now);
  EXPECT_EQ(now, backBuffer);
  SafeRelease(now);
  SafeRelease(backBuffer);
}

// ---------------------------------------------------------------------------
// Release and restore

TEST_F(Surfaces, CreatingAgainNeverHoldsTwoObjectsForOneSlot) {
  // Calls create twice with no release between. An equal live count means that each old object was
  // let go before its slot was filled again; any left behind would raise the count.
  MakeDevice();
  CreateMainObjects();
  const int live = d3d9::LiveResourceCount(device);
  CreateMainObjects();
  EXPECT_EQ(d3d9::LiveResourceCount(device), live);
}

TEST_F(Surfaces, ReleaseLeavesNoDefaultPoolObject) {
  // With the sizes of 0 from SetUp there would be no such buffers to check, so both are given a
  // size here.
  ModelVertexBufferSize = 4096;
  MapPositionBufferSize = 1200;
  MakeDevice();
  // The application set-up's default-pool buffer.
  device->CreateVertexBuffer(96, VertexBufferUsage, D3DFVF_XYZ, D3DPOOL_DEFAULT, &QueryUvBuffer, nullptr);
  ASSERT_NE(QueryUvBuffer, nullptr);
  // Covers more than CreateMainObjects: it also fetches the depth and back buffer surfaces and
  // makes the sized model and map buffers.
  CreateDynamicLightBuffers();
  EXPECT_GT(d3d9::LiveResourceCount(device), baseline);
  EXPECT_NE(MainDepthStencilSurface, nullptr);
  EXPECT_NE(FrameBackBufferSurface, nullptr);
  // One surface under two names, so both pointers must be cleared by the release.
  EXPECT_EQ(FrameBackBufferSurface, BackBufferSurface2);
  EXPECT_EQ(BytesOf(ModelVertexBuffer), 4096u);
  EXPECT_EQ(BytesOf(MapPortalVertexBuffer), 1200u);

  ReleaseDynamicLightBuffers();
  // Back to the bare device's count, which takes in the buffer that this test created itself. A
  // single leaked object would make a later reset fail.
  EXPECT_EQ(d3d9::LiveResourceCount(device), baseline);
  // The count alone would not reveal a stale pointer, so slots from each group are checked for
  // null too.
  EXPECT_EQ(SceneTarget, nullptr);
  EXPECT_EQ(LuminanceSurfaces[0], nullptr);
  EXPECT_EQ(QuadUvStream, nullptr);
  EXPECT_EQ(GlowQuadBuffer, nullptr);
  EXPECT_EQ(ShadowCasters.buffer, nullptr);
  EXPECT_EQ(ModelVertexBuffer, nullptr);
  EXPECT_EQ(MapPortalVertexBuffer, nullptr);
  EXPECT_EQ(MainDepthStencilSurface, nullptr);
  EXPECT_EQ(FrameBackBufferSurface, nullptr);
  EXPECT_EQ(BackBufferSurface2, nullptr);
  EXPECT_EQ(QueryUvBuffer, nullptr);

  // A second release finds every slot empty.
  ReleaseDynamicLightBuffers();
  EXPECT_EQ(d3d9::LiveResourceCount(device), baseline);
}

// Plays through the full cycle: lost, ready for reset, refused while objects are held, released,
// reset, recreated. Sizes and the live count are noted before and compared afterwards.
TEST_F(Surfaces, LostDeviceRoundTrip) {
  ScreenWidth = 1366.0f;
  ScreenHeight = 768.0f;
  ModelVertexBufferSize = 8192;
  // The back buffer matches the screen globals here, as it would in a real run at this size.
  MakeDevice(1366, 768);
  CreateDynamicLightBuffers();
  // Stored as values, because the textures themselves are gone by the time they are compared.
  const Size scene = SizeOf(SceneTarget), quarter = SizeOf(SceneScaledTarget), eighth = SizeOf(BloomTargets[2]);
  const UINT emitter = BytesOf(EmitterVertexBuffer);
  const int live = d3d9::LiveResourceCount(device);

  // The device is lost, then ready to be reset.
  d3d9::SimulateDeviceState(device, D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  d3d9::SimulateDeviceState(device, D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

  // A reset fails while default-pool objects are held.
  D3DPRESENT_PARAMETERS params = pp;
  EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);

  ReleaseDynamicLightBuffers();
  // Copied again because Reset may write to the structure it is given, and the failed call above
  // already had it.
  params = pp;
  ASSERT_EQ(device->Reset(&params), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  CreateDynamicLightBuffers();

  // The same count as before the loss: nothing is missing and nothing was made twice.
  EXPECT_EQ(d3d9::LiveResourceCount(device), live);
  EXPECT_EQ(SizeOf(SceneTarget), scene);
  EXPECT_EQ(SizeOf(SceneTarget), (Size{1366, 768}));
  EXPECT_EQ(SizeOf(SceneScaledTarget), quarter);
  EXPECT_EQ(SizeOf(BloomTargets[2]), eighth);
  EXPECT_EQ(BytesOf(EmitterVertexBuffer), emitter);
  EXPECT_EQ(BytesOf(ModelVertexBuffer), 8192u);
  // This test never created the buffer, so the restore makes it by itself, at 96 bytes.
  EXPECT_EQ(BytesOf(QueryUvBuffer), 96u);
  EXPECT_NE(MainDepthStencilSurface, nullptr);

  // The restored device resets again the same way.
  d3d9::SimulateDeviceState(device, D3DERR_DEVICENOTRESET);
  // The release must come first again, since the restore has filled the default pool.
  ReleaseDynamicLightBuffers();
  params = pp;
  EXPECT_EQ(device->Reset(&params), D3D_OK);
}

// A render-target model texture (a slot of the model-texture table with its
// registered record) goes with the release, lets the reset through and comes
// back at its size in its slot; a slot that was emptied meanwhile stays empty.
TEST_F(Surfaces, RenderTargetModelTexturesFollowTheReset) {
  // Two slots are used: one goes through the whole cycle, the other is emptied by hand while its
  // record stays in the list.
  MakeDevice();
  const int32_t slots[2] = {kModelTextureTableSize - 2, kModelTextureTableSize - 1};
  for (int32_t slot : slots) {
    ModelTextureRecord& r = ModelTextureTable[slot];
    // Wipes the slot first, so nothing left in the table can affect the result.
    r = ModelTextureRecord{};
    ASSERT_EQ(device->CreateTexture(96, 48, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &r.texture,
                                    nullptr),
              D3D_OK);
    r.renderTarget = 1;
    // Registration takes the size and surface from the slot's texture, so the texture has to be in
    // the table before this call.
    r.renderTargetRecord = RegisterRenderTargetTexture(slot);
    ASSERT_NE(r.renderTargetRecord->surface, nullptr);
    EXPECT_EQ(r.renderTargetRecord->width, 96u);
    EXPECT_EQ(r.renderTargetRecord->height, 48u);
  }
  CreateDynamicLightBuffers();
  // The second slot is emptied (its record stays registered).
  RenderTargetTextureRecord* orphan = ModelTextureTable[slots[1]].renderTargetRecord;
  // The surface belongs to the texture and holds a reference to it, so both must go or the texture
  // would block the reset.
  SafeRelease(orphan->surface);
  SafeRelease(ModelTextureTable[slots[1]].texture);
  ModelTextureTable[slots[1]].renderTarget = 0;
  // The list still leads to this record, but the slot no longer does. That is the state that
  // release and restore have to cope with.
  ModelTextureTable[slots[1]].renderTargetRecord = nullptr;

  d3d9::SimulateDeviceState(device, D3DERR_DEVICENOTRESET);
  ReleaseDynamicLightBuffers();
  EXPECT_EQ(ModelTextureTable[slots[0]].texture, nullptr);
  // The record itself outlives the release; it keeps the 96x48 size from which the texture is made
  // again.
  EXPECT_EQ(ModelTextureTable[slots[0]].renderTargetRecord->surface, nullptr);
  // Neither slot may leave anything behind, or the reset below would be refused.
  EXPECT_EQ(d3d9::LiveResourceCount(device), baseline);
  D3DPRESENT_PARAMETERS params = pp;
  ASSERT_EQ(device->Reset(&params), D3D_OK);
  CreateDynamicLightBuffers();

  // Looked up again after the restore, since the texture is a new object in the same slot.
  ModelTextureRecord& back = ModelTextureTable[slots[0]];
  ASSERT_NE(back.texture, nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(back.texture->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 96u);
  EXPECT_EQ(desc.Height, 48u);
  // Usage may carry other bits, so only the render-target bit is compared.
  EXPECT_EQ(desc.Usage & D3DUSAGE_RENDERTARGET, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
  EXPECT_NE(back.renderTargetRecord->surface, nullptr);
  EXPECT_EQ(ModelTextureTable[slots[1]].texture, nullptr);
  EXPECT_EQ(orphan->surface, nullptr);

  // Has to come before the slots are wiped, or the pointers to the live textures would be lost.
  ReleaseDynamicLightBuffers();
  EXPECT_EQ(d3d9::LiveResourceCount(device), baseline);
  for (int32_t slot : slots) ModelTextureTable[slot] = ModelTextureRecord{};
  // The records are held by raw pointer and the list still has both, including the one without a
  // slot. Clearing it afterwards keeps later tests from meeting freed records.
  for (RenderTargetTextureRecord* record : RenderTargetTextures) delete record;
  RenderTargetTextures.clear();
}

// Sets unusual sampler values, runs the restore and checks which ones it replaced and which it
// left alone.
TEST_F(Surfaces, RestoreSetsTheSamplerDefaults) {
  struct Case {
    DWORD stage;
    DWORD mip;
    // False means that the restore leaves the address modes alone, so the MIRROR set below must
    // still be there.
    bool clamp;
  };
  const Case cases[] = {{0, D3DTEXF_NONE, false},  {1, D3DTEXF_NONE, true},   {2, D3DTEXF_NONE, true},
                        {3, D3DTEXF_POINT, true},  {4, D3DTEXF_POINT, true},  {5, D3DTEXF_POINT, false},
                        {6, D3DTEXF_POINT, false}, {7, D3DTEXF_POINT, false}};
  MakeDevice();
  // MIRROR and POINT differ from what the restore writes, so an untouched value and a written one
  // can be told apart.
  for (DWORD s = 0; s < 8; ++s) {
    device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  }
  // Differs from the 16 in SetUp, which shows that the restore uses the current value.
  DeviceMaxAnisotropy = 8;
  CreateDynamicLightBuffers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    DWORD v = 0;
    device->GetSamplerState(c.stage, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_LINEAR));
    device->GetSamplerState(c.stage, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_LINEAR));
    device->GetSamplerState(c.stage, D3DSAMP_MIPFILTER, &v);
    EXPECT_EQ(v, c.mip);
    // Stages 1 to 4 are clamped; stages 0 and 5 to 7 keep their address modes.
    const DWORD address = c.clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_MIRROR;
    device->GetSamplerState(c.stage, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, address);
    device->GetSamplerState(c.stage, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(v, address);
  }
  DWORD anisotropy = 0;
  device->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &anisotropy);
  EXPECT_EQ(anisotropy, 8u);
}

// ---------------------------------------------------------------------------
// Dynamic-light index buffer

TEST_F(Surfaces, DynamicLightIndices) {
  // Each quad uses four vertices and six indices, as two triangles that share the edge between its
  // second and third vertex.
  std::vector<uint16_t> indices(kDynamicLightQuads * 6);
  WriteDynamicLightIndices(indices.data(), kDynamicLightQuads);
  const uint16_t first[6] = {0, 1, 2, 2, 1, 3};
  // Quad 3999 starts at vertex 3999 * 4 = 15996. The highest index, 15999, fits easily in 16 bits.
  const uint16_t last[6] = {15996, 15997, 15998, 15998, 15997, 15999};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(indices[i], first[i]);
    EXPECT_EQ(indices[3999 * 6 + i], last[i]);
  }
  // Ties the byte constant to the quad count, so changing one without the other fails here.
  EXPECT_EQ(indices.size() * sizeof(uint16_t), kDynamicLightIndexBytes);

  MakeDevice();
  // Starts the log again after the device exists, so the text compared below holds only the index
  // buffer's lines.
  CreateStartupLog();
  IDirect3DIndexBuffer9* buffer = CreateDynamicLightIndexBuffer(device);
  ASSERT_NE(buffer, nullptr);
  // An exact match, so the order of the steps and their wording are both fixed.
  EXPECT_EQ(StartupLogText(),
            "CreateIndexBuffer DLight Start\nCreateIndexBuffer DLight Ok\nLock IndexBufDLight\n"
            "Fill IndexBufDLight Start\nFill IndexBufDLight Ok\nUnlock IndexBufDLight\n");
  D3DINDEXBUFFER_DESC desc{};
  buffer->GetDesc(&desc);
  EXPECT_EQ(desc.Size, kDynamicLightIndexBytes);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
  EXPECT_EQ(desc.Usage, D3DUSAGE_WRITEONLY);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  // The buffer on the device must match the array checked above byte for byte.
  EXPECT_EQ(std::memcmp(data, indices.data(), kDynamicLightIndexBytes), 0);
  buffer->Unlock();
  // The caller owns the returned buffer, so the test releases it itself before counting.
  SafeRelease(buffer);
  EXPECT_EQ(d3d9::LiveResourceCount(device), baseline);
}

}  // namespace
