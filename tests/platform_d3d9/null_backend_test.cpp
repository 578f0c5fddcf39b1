// The Direct3D 9 layer on its null backend: the simulated adapter answers as
// the test describes it, device creation fails the way the platform did, and
// the device keeps resources and state and records its calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"

namespace {

// An arbitrary non-null handle stands in for a real window. Device creation here succeeds with it,
// so the tests open no window of their own.
HWND FakeWindow() { return reinterpret_cast<HWND>(0x1234); }

// Holds the interface and the device that a test works on. Create installs an adapter description
// and then makes the interface; CreateWindowedDevice builds on whatever interface is there, or
// makes one on the default adapter. Both pointers start null and are released after the test, so a
// test that gives up the last reference itself has to null the member.
class NullD3D9 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable has to be set before Direct3DCreate9 runs, because the backend is picked from
    // it.
    setenv("ENGINE_RENDERER", "null", 1);
    // The adapter description outlives a single test, so it is put back to the default here;
    // otherwise a failure switch or a short mode list set by one test would reach the next.
    d3d9::SetNullAdapter(d3d9::DefaultNullAdapter());
  }
  void TearDown() override {
    // The device goes before the interface that created it, the reverse of the order of creation.
    SafeRelease(device);
    SafeRelease(d3d);
    unsetenv("ENGINE_RENDERER");
  }
  // The description is installed first because the interface answers from it. The result is handed
  // over through the member rather than returned, since gtest's ASSERT macros need a function that
  // returns void.
  void Create(const d3d9::AdapterDesc& adapter) {
    d3d9::SetNullAdapter(adapter);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
  }
  // Gives a set of parameters that the default adapter accepts, from which tests change single
  // fields. Fields not named here are zero: this matters for the refresh rate, as a windowed
  // device with a rate of 60 is refused in CreateDeviceResults.
  static D3DPRESENT_PARAMETERS Windowed(UINT w, UINT h) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = FakeWindow();
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return pp;
  }
  void CreateWindowedDevice(UINT w = 800, UINT h = 600) {
    // An interface made earlier by Create is kept, so a test can describe its own adapter first
    // and then still use this helper for the device.
    if (!d3d) Create(d3d9::DefaultNullAdapter());
    D3DPRESENT_PARAMETERS pp = Windowed(w, h);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(),
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    ASSERT_NE(device, nullptr);
  }
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
};

// The variable is changed several times within one process and the answers follow, so the choice
// must not be cached at the first call. An unknown backend name gives a null interface instead of
// falling back to another backend.
TEST_F(NullD3D9, BackendIsChosenByEnvironment) {
  EXPECT_STREQ(D3D9BackendName(), "null");
  setenv("ENGINE_RENDERER", "", 1);
  EXPECT_STREQ(D3D9BackendName(), "gl");
  setenv("ENGINE_RENDERER", "vulkan", 1);
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
  // Back to the valid name first, so that the null result below can come from the SDK version
  // alone and not from the unknown backend above.
  setenv("ENGINE_RENDERER", "null", 1);
  EXPECT_EQ(Direct3DCreate9(31), nullptr);  // wrong SDK version
}

// Calls Direct3DCreate9 directly, because the fixture's Create asserts that an interface comes
// back.
TEST_F(NullD3D9, AdapterThatFailsGivesNoObject) {
  d3d9::AdapterDesc a = d3d9::DefaultNullAdapter();
  a.createFails = true;
  d3d9::SetNullAdapter(a);
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
}

TEST_F(NullD3D9, ModesAreListedPerFormatInAdapterOrder) {
  d3d9::AdapterDesc a = d3d9::DefaultNullAdapter();
  // The two 32-bit modes are deliberately not neighbours: the index passed to EnumAdapterModes
  // counts within one format, so index 1 of X8R8G8B8 must skip the 16-bit entry and give 1024x768
  // at 75 Hz.
  a.modes = {{1280, 1024, 60, D3DFMT_X8R8G8B8},
             {800, 600, 60, D3DFMT_R5G6B5},
             {1024, 768, 75, D3DFMT_X8R8G8B8}};
  Create(a);
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X1R5G5B5), 0u);
  // An adapter number that does not exist gives a count of zero, as a count has no room for an
  // error code.
  EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 0u);
  D3DDISPLAYMODE m{};
  ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &m), D3D_OK);
  EXPECT_EQ(m.Width, 1024u);
  EXPECT_EQ(m.RefreshRate, 75u);
  // Two different errors: an index past the end of a format that has modes (valid are 0 and 1) is
  // an invalid call, while a format without modes is reported as not available even for index 0.
  EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &m), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X1R5G5B5, 0, &m), D3DERR_NOTAVAILABLE);
}

TEST_F(NullD3D9, CapsIdentifierAndDisplayModeComeFromTheAdapter) {
  d3d9::AdapterDesc a = d3d9::DefaultNullAdapter();
  // The version macro packs the major number into bits 8 to 15 and the minor into bits 0 to 7, so
  // 1.4 ends in 0x0104 and the two extraction macros below must give 1 and 4 back.
  a.caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
  a.caps.MaxAnisotropy = 4;
  a.caps.MaxSimultaneousTextures = 2;
  std::strcpy(a.identifier.Description, "Test card 9000");
  a.desktop = {1280, 1024, 75, D3DFMT_X8R8G8B8};
  Create(a);
  D3DCAPS9 caps{};
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 4));
  EXPECT_EQ(D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion), 1u);
  EXPECT_EQ(D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion), 4u);
  EXPECT_EQ(caps.MaxAnisotropy, 4u);
  EXPECT_EQ(caps.MaxSimultaneousTextures, 2u);
  // The missing reference device and the missing adapter give different codes: the first is a
  // valid question answered with no, the second a wrong argument.
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
  D3DADAPTER_IDENTIFIER9 id{};
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_STREQ(id.Description, "Test card 9000");
  D3DDISPLAYMODE m{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &m), D3D_OK);
  EXPECT_EQ(m.Width, 1280u);
  // AdapterOf reaches the description behind a live interface, so a call that has just succeeded
  // can be made to fail without creating a new interface.
  d3d9::AdapterOf(d3d)->displayModeFails = true;
  EXPECT_TRUE(FAILED(d3d->GetAdapterDisplayMode(0, &m)));
}

TEST_F(NullD3D9, FormatChecksFollowTheAdapter) {
  d3d9::AdapterDesc a = d3d9::DefaultNullAdapter();
  // An entry names a format, a bit mask of the resource types it can be used for and the usages it
  // allows. A8R8G8B8 may be a texture and a render target, DXT1 a plain texture, and D16 a depth
  // surface.
  a.formats = {{D3DFMT_A8R8G8B8, d3d9::RTypeBit(D3DRTYPE_TEXTURE), D3DUSAGE_RENDERTARGET},
               {D3DFMT_DXT1, d3d9::RTypeBit(D3DRTYPE_TEXTURE), 0},
               {D3DFMT_D16, d3d9::RTypeBit(D3DRTYPE_SURFACE), D3DUSAGE_DEPTHSTENCIL}};
  a.depthStencilMatches = {{D3DFMT_R5G6B5, D3DFMT_D16}};
  // Bit n of the mask stands for n samples, so bits 2 and 4 allow two and four samples. R5G6B5 has
  // no entry and therefore supports no multisampling.
  a.multiSample = {{D3DFMT_X8R8G8B8, (1u << 2) | (1u << 4), 0}};
  Create(a);
  // The rows vary one condition at a time. DXT1 fails as a render target because its usage mask is
  // empty, and as a cube texture because just the texture bit is set; P8 is not listed at all. The
  // filter query on DXT1 still succeeds, so that flag must not be looked up in the usage mask.
  struct Case {
    D3DFORMAT adapter;
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
  } cases[] = {
      {D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
      {D3DFMT_X8R8G8B8, 0, D3DRTYPE_CUBETEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
      {D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_P8, D3DERR_NOTAVAILABLE},
      {D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
      // A back-buffer format with alpha is no adapter (display) format.
      {D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, c.adapter, c.usage, c.type, c.format),
              c.expected)
        << "format " << c.format << " usage " << c.usage;

  // Only the listed pair of R5G6B5 and D16 matches. The next two checks change the colour formats
  // and then the depth format, and either change alone is enough for a refusal.
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16),
            D3D_OK);
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
                                        D3DFMT_D16),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5,
                                        D3DFMT_D24S8),
            D3DERR_NOTAVAILABLE);

  // Starts at a value that cannot be the answer, so the check below proves that the call has
  // written the number of quality levels.
  DWORD quality = 99;
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE,
                                            D3DMULTISAMPLE_NONE, &quality),
            D3D_OK);
  EXPECT_EQ(quality, 1u);
  // Runs through the sample counts 2 to 16, whose enum values equal the counts. Value 1 is left
  // out because it is the non-maskable type and not a number of samples. The null pointer shows
  // that the quality result is optional.
  for (DWORD samples = 2; samples <= 16; ++samples) {
    HRESULT expected = (samples == 2 || samples == 4) ? D3D_OK : D3DERR_NOTAVAILABLE;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE,
                                              static_cast<D3DMULTISAMPLE_TYPE>(samples), nullptr),
              expected)
        << samples;
  }
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, FALSE,
                                            D3DMULTISAMPLE_2_SAMPLES, nullptr),
            D3DERR_NOTAVAILABLE);
}

// The back buffer has to agree with the display format except for alpha: A8R8G8B8 goes with
// X8R8G8B8, but R5G6B5 does not, windowed or full-screen. A display format with alpha is rejected
// as an invalid call before any question of support.
TEST_F(NullD3D9, DeviceTypesWindowedAndFullScreen) {
  Create(d3d9::DefaultNullAdapter());
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, TRUE),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, FALSE),
            D3DERR_INVALIDCALL);
}

// Device creation answers the way the Parts' fall-back sequences expect.
TEST_F(NullD3D9, CreateDeviceResults) {
  // The order of the rows matters: the attempt list checked at the end is indexed by row, 3 being
  // the listed mode at 85 Hz and 5 the rate that is not listed. A row inserted before them shifts
  // those numbers.
  struct Case {
    const char* name;
    bool windowed;
    D3DFORMAT backBuffer;
    D3DFORMAT depth;
    UINT width, height, refresh;
    D3DMULTISAMPLE_TYPE samples;
    DWORD flags;
    HRESULT expected;
  } cases[] = {
      {"windowed 32-bit", true, D3DFMT_A8R8G8B8, D3DFMT_D24S8, 800, 600, 0, D3DMULTISAMPLE_NONE,
       D3DCREATE_HARDWARE_VERTEXPROCESSING, D3D_OK},
      {"windowed 16-bit on a 32-bit desktop", true, D3DFMT_R5G6B5, D3DFMT_D16, 800, 600, 0,
       D3DMULTISAMPLE_NONE, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_NOTAVAILABLE},
      {"windowed with a refresh rate", true, D3DFMT_A8R8G8B8, D3DFMT_D24S8, 800, 600, 60,
       D3DMULTISAMPLE_NONE, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
      {"full-screen listed mode", false, D3DFMT_A8R8G8B8, D3DFMT_D24S8, 1024, 768, 85,
       D3DMULTISAMPLE_NONE, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3D_OK},
      {"full-screen default rate", false, D3DFMT_R5G6B5, D3DFMT_D16, 1024, 768, 0,
       D3DMULTISAMPLE_NONE, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
      {"full-screen rate not listed", false, D3DFMT_A8R8G8B8, D3DFMT_D24S8, 1024, 768, 140,
       D3DMULTISAMPLE_NONE, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
      {"full-screen size not listed", false, D3DFMT_A8R8G8B8, D3DFMT_D24S8, 1000, 700, 0,
       D3DMULTISAMPLE_NONE, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
      {"full-screen 15-bit without modes", false, D3DFMT_X1R5G5B5, D3DFMT_D16, 1024, 768, 0,
       D3DMULTISAMPLE_NONE, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
      {"unsupported samples", false, D3DFMT_A8R8G8B8, D3DFMT_D24S8, 1024, 768, 0,
       D3DMULTISAMPLE_3_SAMPLES, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_NOTAVAILABLE},
      {"four samples", false, D3DFMT_A8R8G8B8, D3DFMT_D24S8, 1024, 768, 0,
       D3DMULTISAMPLE_4_SAMPLES, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3D_OK},
      {"no vertex processing flag", true, D3DFMT_A8R8G8B8, D3DFMT_D24S8, 800, 600, 0,
       D3DMULTISAMPLE_NONE, D3DCREATE_MULTITHREADED, D3DERR_INVALIDCALL},
      {"depth format that is none", true, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 800, 600, 0,
       D3DMULTISAMPLE_NONE, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
  };
  Create(d3d9::DefaultNullAdapter());
  for (const Case& c : cases) {
    // Built anew for each row, so that nothing a row or CreateDevice changes in the structure
    // carries over to the next one.
    D3DPRESENT_PARAMETERS pp = Windowed(c.width, c.height);
    pp.Windowed = c.windowed;
    pp.BackBufferFormat = c.backBuffer;
    pp.AutoDepthStencilFormat = c.depth;
    // Zero asks for the default rate, which full-screen rows may use with any listed size; a
    // non-zero rate has to be listed together with the size.
    pp.FullScreen_RefreshRateInHz = c.refresh;
    pp.MultiSampleType = c.samples;
    // A non-null dummy that is never dereferenced: a failing CreateDevice has to overwrite it with
    // null, which a pointer that started as null could not show.
    IDirect3DDevice9* dev = reinterpret_cast<IDirect3DDevice9*>(1);
    HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), c.flags, &pp, &dev);
    EXPECT_EQ(hr, c.expected) << c.name;
    if (SUCCEEDED(hr)) {
      ASSERT_NE(dev, nullptr);
      // A return of zero means that nothing else counts as a holder of the new device; its own
      // back buffer and depth buffer must not keep it alive.
      EXPECT_EQ(dev->Release(), 0u) << c.name;
    } else {
      EXPECT_EQ(dev, nullptr) << c.name;
    }
  }
  // Refused attempts are logged as well as successful ones, so the list is as long as the table.
  const auto& attempts = d3d9::CreateDeviceAttempts(d3d);
  ASSERT_EQ(attempts.size(), sizeof(cases) / sizeof(cases[0]));
  EXPECT_EQ(attempts[3].params.FullScreen_RefreshRateInHz, 85u);
  EXPECT_EQ(attempts[5].result, D3DERR_INVALIDCALL);
}

TEST_F(NullD3D9, HardwareProcessingNeedsTheCap) {
  d3d9::AdapterDesc a = d3d9::DefaultNullAdapter();
  // Clears this one capability bit and leaves the others, so the refusal below can be traced to
  // hardware vertex processing. Software processing on the same adapter still works.
  a.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  Create(a);
  D3DPRESENT_PARAMETERS pp = Windowed(640, 480);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                              &pp, &device),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                              &pp, &device),
            D3D_OK);
}

TEST_F(NullD3D9, DriverRefusalFilterFailsCreation) {
  d3d9::AdapterDesc a = d3d9::DefaultNullAdapter();
  // The filter sees the presentation parameters and the creation flags, and an error it returns
  // becomes the result of CreateDevice. Refusing D24S8 and accepting D16 lets the second attempt
  // below succeed, like a caller falling back to a smaller depth format.
  a.createDeviceFilter = [](const D3DPRESENT_PARAMETERS& pp, DWORD) {
    return pp.AutoDepthStencilFormat == D3DFMT_D24S8 ? D3DERR_OUTOFVIDEOMEMORY : D3D_OK;
  };
  Create(a);
  D3DPRESENT_PARAMETERS pp = Windowed(640, 480);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                              &pp, &device),
            D3DERR_OUTOFVIDEOMEMORY);
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                              &pp, &device),
            D3D_OK);
}

// Reads the defaults before anything is set. Sampler and stage numbers other than zero are
// included because stage 0 starts with MODULATE while stage 2 starts disabled.
TEST_F(NullD3D9, DefaultStatesAndRecordedSets) {
  CreateWindowedDevice();
  DWORD v = 0;
  device->GetRenderState(D3DRS_ZENABLE, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DZB_TRUE));
  device->GetRenderState(D3DRS_LIGHTING, &v);
  EXPECT_EQ(v, 1u);
  device->GetSamplerState(3, D3DSAMP_MINFILTER, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
  device->GetTextureStageState(0, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
  device->GetTextureStageState(2, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));

  EXPECT_EQ(device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
  EXPECT_EQ(device->SetSamplerState(7, D3DSAMP_MIPFILTER, D3DTEXF_POINT), D3D_OK);
  EXPECT_EQ(device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEXTURE), D3D_OK);
  // The first index past the end is tried for samplers (16) and for stages (8), and a number far
  // outside the render states. Refused calls must also stay out of the record, which is why the
  // lists below hold one entry each.
  EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_MIPFILTER, D3DTEXF_POINT), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_DISABLE), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(500), 1), D3DERR_INVALIDCALL);
  device->GetRenderState(D3DRS_LIGHTING, &v);
  EXPECT_EQ(v, 0u);
  // The record is a reference into the device, so it must not be used after the device is
  // released. The defaults read above do not appear in it, as it holds calls and not state.
  const d3d9::CallRecord& r = d3d9::DeviceRecord(device);
  ASSERT_EQ(r.renderStates.size(), 1u);
  EXPECT_EQ(r.renderStates[0].type, static_cast<DWORD>(D3DRS_LIGHTING));
  ASSERT_EQ(r.samplerStates.size(), 1u);
  EXPECT_EQ(r.samplerStates[0].index, 7u);
  ASSERT_EQ(r.stageStates.size(), 1u);
  EXPECT_EQ(r.stageStates[0].value, D3DTA_TEXTURE);
}

// Scenes must be strictly paired: EndScene without a scene fails, and so does a second BeginScene
// inside an open one. Refused calls do not count, so the record ends with one of each.
TEST_F(NullD3D9, ClearSceneAndPresentAreRecordedAndChecked) {
  CreateWindowedDevice();
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                          D3DCOLOR_XRGB(10, 20, 30), 1.0f, 0),
            D3D_OK);
  // A rectangle count of 1 with no rectangles is contradictory, and a depth of 2.0 lies outside
  // the range 0 to 1. Neither may leave an entry in the clear list.
  EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 2.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->EndScene(), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  const d3d9::CallRecord& r = d3d9::DeviceRecord(device);
  ASSERT_EQ(r.clears.size(), 1u);
  EXPECT_EQ(r.clears[0].color, D3DCOLOR_XRGB(10, 20, 30));
  // An entry also keeps the viewport in force at the time of the clear, here the full 800-pixel
  // width that a new device starts with.
  EXPECT_EQ(r.clears[0].viewport.Width, 800u);
  EXPECT_EQ(r.beginScenes, 1);
  EXPECT_EQ(r.endScenes, 1);
  EXPECT_EQ(r.presents, 1);

  // No depth buffer: depth and stencil clears are refused; D16 has no stencil.
  IDirect3DSurface9* ds = nullptr;
  ASSERT_EQ(device->CreateDepthStencilSurface(800, 600, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE,
                                              &ds, nullptr),
            D3D_OK);
  // Takes the place of the automatic D24S8 buffer, which is why the stencil clear that worked
  // above is now refused while the depth clear still succeeds.
  ASSERT_EQ(device->SetDepthStencilSurface(ds), D3D_OK);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  ds->Release();
}

TEST_F(NullD3D9, ViewportMustLieInTheTarget) {
  CreateWindowedDevice(1024, 768);
  D3DVIEWPORT9 vp{0, 96, 1024, 576, 0.0f, 1.0f};
  EXPECT_EQ(device->SetViewport(&vp), D3D_OK);
  D3DVIEWPORT9 got{};
  device->GetViewport(&got);
  EXPECT_EQ(got.Y, 96u);
  EXPECT_EQ(got.Height, 576u);
  // Starts at row 96 with the full height: 96 + 768 = 864 exceeds the 768 rows of the target. The
  // accepted viewport above ends at 96 + 576 = 672.
  D3DVIEWPORT9 tooTall{0, 96, 1024, 768, 0.0f, 1.0f};
  EXPECT_EQ(device->SetViewport(&tooTall), D3DERR_INVALIDCALL);
  // Small enough for the target, so the refusal comes from the depth range alone: its minimum 0.5
  // is above its maximum 0.25.
  D3DVIEWPORT9 badZ{0, 0, 10, 10, 0.5f, 0.25f};
  EXPECT_EQ(device->SetViewport(&badZ), D3DERR_INVALIDCALL);
}

TEST_F(NullD3D9, BuffersKeepTheirContents) {
  CreateWindowedDevice();
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                      nullptr),
            D3D_OK);
  void* p = nullptr;
  // Offset and size zero lock the whole buffer, 12 bytes or six 16-bit indices, which are filled
  // with 0, 3, 6, 9, 12 and 15.
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
  for (uint16_t i = 0; i < 6; ++i) static_cast<uint16_t*>(p)[i] = static_cast<uint16_t>(i * 3);
  ASSERT_EQ(ib->Unlock(), D3D_OK);
  // Offsets are in bytes, not indices: offset 4 is index 2, so the pointer must show 6 and then 9.
  ASSERT_EQ(ib->Lock(4, 4, &p, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<uint16_t*>(p)[0], 6);
  EXPECT_EQ(static_cast<uint16_t*>(p)[1], 9);
  ib->Unlock();
  // Bytes 8 to 16 run past the 12-byte buffer. The failed lock has to null the pointer and must
  // not count as a lock, so the Unlock that follows fails too.
  EXPECT_EQ(ib->Lock(8, 8, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(ib->Unlock(), D3DERR_INVALIDCALL);
  D3DINDEXBUFFER_DESC desc{};
  ib->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 12u);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
  ib->Release();

  IDirect3DVertexBuffer9* vb = nullptr;
  EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3DERR_INVALIDCALL);
  // A dynamic buffer cannot live in the managed pool; the same usage is accepted in the default
  // pool below.
  EXPECT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_DYNAMIC, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb,
                                       nullptr),
            D3DERR_INVALIDCALL);
  ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFVF_XYZ,
                                       D3DPOOL_DEFAULT, &vb, nullptr),
            D3D_OK);
  D3DVERTEXBUFFER_DESC vd{};
  vb->GetDesc(&vd);
  EXPECT_EQ(vd.FVF, D3DFVF_XYZ);
  EXPECT_EQ(vd.Usage, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC);
  vb->Release();
}

TEST_F(NullD3D9, ReferencesKeepTheDeviceAndBindingsKeepTheResource) {
  CreateWindowedDevice();
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  // Taken while the buffer is alive, so it includes the buffer; after the last tie is cut the
  // count must be one lower.
  int base = d3d9::LiveResourceCount(device);
  ASSERT_EQ(device->SetStreamSource(0, vb, 0, 16), D3D_OK);
  // The binding is not part of the count that Release returns: it reports zero although the stream
  // still keeps the buffer alive.
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(d3d9::LiveResourceCount(device), base);  // still bound
  device->SetStreamSource(0, nullptr, 0, 0);
  EXPECT_EQ(d3d9::LiveResourceCount(device), base - 1);

  ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  EXPECT_EQ(device->Release(), 1u);  // the buffer holds the device
  IDirect3DDevice9* again = nullptr;
  // GetDevice adds a reference, which again->Release() gives back; without that the buffer would
  // not be the last holder below.
  ASSERT_EQ(vb->GetDevice(&again), D3D_OK);
  EXPECT_EQ(again, device);
  again->Release();
  EXPECT_EQ(vb->Release(), 0u);  // the device goes with it
  // The device has died with the buffer, so the member is nulled to keep TearDown from releasing
  // it a second time.
  device = nullptr;
}

TEST_F(NullD3D9, ResetNeedsDefaultPoolResourcesReleased) {
  CreateWindowedDevice(800, 600);
  IDirect3DVertexBuffer9* managed = nullptr;
  IDirect3DVertexBuffer9* dynamic = nullptr;
  IDirect3DSurface9* backBuffer = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateVertexBuffer(16, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &dynamic, nullptr),
            D3D_OK);
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
  D3DPRESENT_PARAMETERS pp = Windowed(1024, 768);

  // Two things block this reset, the dynamic buffer in the default pool and the back-buffer
  // reference. They are released one at a time to show that the second alone is still enough to
  // refuse it, and the failed reset leaves the device in the not-reset state.
  EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  dynamic->Release();
  EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);  // the back-buffer reference
  backBuffer->Release();
  EXPECT_EQ(device->Reset(&pp), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
  D3DSURFACE_DESC d{};
  backBuffer->GetDesc(&d);
  EXPECT_EQ(d.Width, 1024u);
  EXPECT_EQ(d.Height, 768u);
  backBuffer->Release();
  D3DVIEWPORT9 vp{};
  // A successful reset also sets the viewport to the whole new back buffer.
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 1024u);
  void* p = nullptr;
  EXPECT_EQ(managed->Lock(0, 0, &p, 0), D3D_OK);  // the managed buffer survives
  managed->Unlock();
  managed->Release();
}

TEST_F(NullD3D9, LostDeviceReportsUntilReset) {
  CreateWindowedDevice();
  // While the device is lost, even Reset fails; it works once the state has moved on to not-reset,
  // which the test sets by hand. A caller therefore has to poll TestCooperativeLevel before it
  // tries to reset.
  d3d9::SimulateDeviceState(device, D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS pp = Windowed(800, 600);
  EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
  d3d9::SimulateDeviceState(device, D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->Reset(&pp), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(NullD3D9, RenderTargetsSwapAndRestore) {
  CreateWindowedDevice();
  IDirect3DSurface9* rt = nullptr;
  IDirect3DSurface9* ds = nullptr;
  // Both getters add a reference, so the original surfaces survive being unbound and can be put
  // back later; the two releases near the end balance this.
  ASSERT_EQ(device->GetRenderTarget(0, &rt), D3D_OK);
  ASSERT_EQ(device->GetDepthStencilSurface(&ds), D3D_OK);
  EXPECT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
  IDirect3DSurface9* none = reinterpret_cast<IDirect3DSurface9*>(1);
  EXPECT_EQ(device->GetDepthStencilSurface(&none), D3DERR_NOTFOUND);
  EXPECT_EQ(none, nullptr);
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(256, 128, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                       &target, nullptr),
            D3D_OK);
  // Setting the target also fits the viewport to it: 256 wide here and 800 again after the
  // original is restored. Slot 0 can be neither emptied nor given a depth surface.
  EXPECT_EQ(device->SetRenderTarget(0, target), D3D_OK);
  D3DVIEWPORT9 vp{};
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 256u);
  EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderTarget(0, ds), D3DERR_INVALIDCALL);
  // Released while still bound, so the device's binding alone keeps the surface until the original
  // target replaces it.
  target->Release();
  EXPECT_EQ(device->SetRenderTarget(0, rt), D3D_OK);
  EXPECT_EQ(device->SetDepthStencilSurface(ds), D3D_OK);
  rt->Release();
  ds->Release();
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 800u);
}

TEST_F(NullD3D9, OffscreenSurfacesLockAndFailOnRequest) {
  d3d9::AdapterDesc a = d3d9::DefaultNullAdapter();
  // A count of failures to come, not a switch: the first creation fails and nulls the pointer, the
  // second succeeds with the same arguments.
  a.failOffscreenSurfaceCreates = 1;
  Create(a);
  CreateWindowedDevice();
  IDirect3DSurface9* s = nullptr;
  EXPECT_EQ(device->CreateOffscreenPlainSurface(400, 300, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &s,
                                                nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(device->CreateOffscreenPlainSurface(400, 300, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &s,
                                                nullptr),
            D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
  // 400 pixels of two bytes each, with no padding. The write below relies on that when it counts
  // 400 pixels per row to reach the last pixel, column 399 of row 299.
  EXPECT_EQ(lr.Pitch, 800);
  static_cast<uint16_t*>(lr.pBits)[400 * 299 + 399] = 0xF800;
  EXPECT_EQ(s->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  s->UnlockRect();
  // Right and bottom are exclusive, so this is the single last pixel. The returned pointer starts
  // at the rectangle and not at the surface, hence the plain dereference.
  RECT r{399, 299, 400, 300};
  ASSERT_EQ(s->LockRect(&lr, &r, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(*static_cast<uint16_t*>(lr.pBits), 0xF800);
  s->UnlockRect();
  s->Release();
}

TEST_F(NullD3D9, GammaRampIsKept) {
  CreateWindowedDevice();
  D3DGAMMARAMP ramp{};
  // The steps of 256 spread the ramp over the 16-bit range: entry 255 is 65280, which still fits a
  // WORD, and entry 1 is 256.
  for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(i * 256);
  device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
  D3DGAMMARAMP got{};
  device->GetGammaRamp(0, &got);
  EXPECT_EQ(got.red[255], 65280);
  const d3d9::CallRecord& r = d3d9::DeviceRecord(device);
  ASSERT_EQ(r.gammaRamps.size(), 1u);
  EXPECT_EQ(r.gammaFlags[0], D3DSGR_NO_CALIBRATION);
  EXPECT_EQ(r.gammaRamps[0].blue[1], 256);
}

}  // namespace
