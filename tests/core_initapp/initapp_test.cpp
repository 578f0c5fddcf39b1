// The application set-up against the simulated adapter of the null device
// layer (every fall-back and edge case of device creation), and once on the
// gl backend to see that the device it makes presents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "InitAppTestState.h"
#include "core/Config.h"
#include "app/GameWorker.h"
#include "core/DeviceSetup.h"
#include "app/InitApp.h"
#include "core/ProgramModes.h"
#include "core/LoopState.h"
#include "app/SettingsDialogProc.h"
#include "base/log/StartupLog.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "device/RenderDevice.h"

// The tests of this suite read and write "config.cfg" and the start-up log
// in the user data folder; ctest runs them as parallel processes, so each
// process gets a folder of its own (before the engine's static objects use it).
__attribute__((constructor(102))) static void OwnUserDataFolder() {
  // A constructor with a priority runs before the ordinary static constructors, so the engine's
  // own statics already see the new folder. Without XDG_DATA_HOME, process 4321 would use
  // /tmp/p4321.
  const char* base = std::getenv("XDG_DATA_HOME");
  std::string folder = std::string(base ? base : "/tmp") + "/p" + std::to_string(getpid());
  mkdir(folder.c_str(), 0755);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

namespace {

std::string StartupLogText() {
  std::ifstream in(StartupLogPath());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Just the end of the row is anchored, by either kind of line ending. "CreateDevice ok" is thus
// found behind a prefix too, but not where more text follows on the same row.
bool HasLine(const std::string& log, const std::string& line) {
  return log.find(line + "\n") != std::string::npos || log.find(line + "\r\n") != std::string::npos;
}

// Gives each test a fresh simulated adapter, cleared switches and a new start-up log. Tests that
// loop over cases call SetUp and TearDown by hand around each case, in addition to the calls gtest
// makes around the whole body, so both have to tolerate being run again. The usual order is to
// alter the adapter, write the settings and then call Run.
class InitAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ENGINE_RENDERER", "null", 1);
    // Tests change this copy freely; the device layer does not see it until Run hands it over.
    adapter = d3d9::DefaultNullAdapter();
    ResetInitAppSwitches();
    // Both flags are cleared because the windowed test expects InitApp itself to raise them to 1.
    MainThreadEvents.workerStartRequest = 0;
    MainThreadEvents.multithreadedDevice = 0;
    CreateStartupLog();
  }
  void TearDown() override {
    ReleaseInitAppState();
    unsetenv("ENGINE_RENDERER");
    // The settings file outlives the test otherwise, and the next test in this process would load
    // it.
    std::remove((GetUserDataFolderPath() + "config.cfg").c_str());
  }
  // Defined further down, after the header that declares GetUserDataFolder has been included.
  static std::string GetUserDataFolderPath();
  // Writes the settings file with the given changes (as the last run left it).
  void WriteSettings(const std::function<void()>& change) {
    // The defaults are restored before the change, so the file differs from them only in what the
    // test sets. They are restored again after saving, so that InitApp can get the changed values
    // only by loading the file.
    ResetConfigDefaults();
    change();
    SaveConfig(1);
    ResetConfigDefaults();
  }
  int Run() {
    // The adapter has to be in place before InitApp creates its Direct3D object, so changes made
    // to it after Run have no effect on that run.
    d3d9::SetNullAdapter(adapter);
    return InitApp(nullptr, SW_SHOW);
  }
  const std::vector<d3d9::CreateDeviceAttempt>& Attempts() {
    // The attempts are looked up by the Direct3D object, so they must be read before TearDown
    // releases the state, and not after a run that never made the object.
    return d3d9::CreateDeviceAttempts(RenderDevice.d3d);
  }
  d3d9::AdapterDesc adapter;
};

}  // namespace

#include "base/files/UserDataFolder.h"

std::string InitAppTest::GetUserDataFolderPath() { return GetUserDataFolder(); }

namespace {

// Index 0 asks for the default rate, 1 for 60 Hz, 2 for 75 Hz, 3 for 85 Hz and 6 for 140 Hz, as
// the cases below show. Resolution index 0 is the first listed mode, which is 1024 x 768 on the
// default adapter.
void FullScreen(int32_t refreshIndex) {
  Windowed = 0;
  ScreenWidth = 1024.0f;
  ScreenHeight = 768.0f;
  ResolutionIndex = 0;
  RefreshRateIndex = refreshIndex;
}

TEST_F(InitAppTest, WindowedGameCreatesDeviceOnFirstTry) {
  WriteSettings([] {
    Windowed = 1;
    ResolutionIndex = 0;  // 1024 x 768, the first mode of at least that size
    Gamma = 0;
  });
  ASSERT_EQ(Run(), 0);
  ASSERT_NE(RenderDevice.device, nullptr);
  ASSERT_NE(MainWindow, nullptr);
  ASSERT_EQ(Attempts().size(), 1u);
  const auto& a = Attempts()[0];
  // Hardware vertex processing goes with the adapter's transform and lighting support, and the
  // multithreaded flag goes with the worker request checked further down.
  EXPECT_EQ(a.behaviorFlags, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
  EXPECT_EQ(a.window, MainWindow);
  EXPECT_TRUE(a.params.Windowed);
  // The client area of the window has the screen size.
  EXPECT_EQ(a.params.BackBufferWidth, 1024u);
  EXPECT_EQ(a.params.BackBufferHeight, 768u);
  EXPECT_EQ(a.params.BackBufferFormat, D3DFMT_A8R8G8B8);
  EXPECT_EQ(a.params.AutoDepthStencilFormat, D3DFMT_D24S8);
  EXPECT_EQ(a.params.BackBufferCount, 1u);
  EXPECT_EQ(a.params.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
  EXPECT_EQ(a.params.Flags, D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
  EXPECT_EQ(ScreenWidth, 1024.0f);
  EXPECT_EQ(ColorBits, 32);
  EXPECT_EQ(StencilBits, 8);
  EXPECT_EQ(AdapterFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(MainThreadEvents.workerStartRequest.load(), 1);
  EXPECT_EQ(MainThreadEvents.multithreadedDevice.load(), 1);
  EXPECT_EQ(HardwareTnL, 1);
  EXPECT_EQ(VertexBufferUsage, 0x208);
  EXPECT_EQ(DefaultLockFlags, static_cast<DWORD>(D3DLOCK_DISCARD));
  EXPECT_STREQ(AdapterDescription, "Null Direct3D 9 adapter");
  EXPECT_NE(MenuBackgroundSurface, nullptr);

  std::string log = StartupLogText();
  const char* lines[] = {"resolution 1024 x 768", "Null Direct3D 9 adapter", "CreateDevice start",
                         "CreateDevice ok", "CreateIndexBuffer QueryIndex start",
                         "CreateIndexBuffer QueryIndex ok", "CreateIndexBuffer QueryVBuv start",
                         "CreateIndexBuffer QueryVBuv ok", "CreateMainObjects Start",
                         "CreateMainObjects End", "VB IB  Init start", "VB IB  Init end",
                         "ScrShoot surface create start", "ScrShoot surface create end",
                         "SetGammaRamp Start", "SetGammaRamp End", "InitDSound Start",
                         "InitDSound End"};
  size_t pos = 0;
  // Each search starts at the previous hit, so the rows must come in this order, while other rows
  // may stand between them.
  for (const char* line : lines) {
    size_t at = log.find(line, pos);
    ASSERT_NE(at, std::string::npos) << line << " missing or out of order";
    pos = at;
  }
  // The start-up run leaves "not confirmed" in the settings file.
  ResetConfigDefaults();
  LoadConfig();
  EXPECT_EQ(SettingsConfirmed, 0);
}

// The fall-back sequence of device creation, full-screen and windowed.
TEST_F(InitAppTest, DeviceFallBackSequence) {
  // One card and one stored setting, with the number of CreateDevice calls expected and the
  // formats of the device that results. For a failing case the format, bit and rate fields are not
  // looked at.
  struct Case {
    const char* name;
    std::function<void(d3d9::AdapterDesc&)> card;
    std::function<void()> settings;
    int result;
    size_t attempts;
    D3DFORMAT backBuffer;
    D3DFORMAT depth;
    int32_t colorBits, stencilBits;
    UINT refresh;
  };
  // The only display mode is 16-bit and D24S8 is gone. The first three tries all ask for D24S8 and
  // fail, and the fourth, R5G6B5 with D16, succeeds.
  auto only16Bit = [](d3d9::AdapterDesc& a) {
    a.modes.clear();
    a.modes.push_back({1024, 768, 60, D3DFMT_R5G6B5});
    a.formats.erase(std::remove_if(a.formats.begin(), a.formats.end(),
                                   [](const d3d9::FormatSupport& f) {
                                     return f.format == D3DFMT_D24S8;
                                   }),
                    a.formats.end());
  };
  // D24S8 is still listed as a format, but D16 is the one depth format that matches X1R5G5B5. That
  // pair is the last row of the table, hence five tries.
  auto only15Bit = [](d3d9::AdapterDesc& a) {
    a.modes.clear();
    a.modes.push_back({1024, 768, 60, D3DFMT_X1R5G5B5});
    a.depthStencilMatches = {{D3DFMT_X1R5G5B5, D3DFMT_D16}};
  };
  // The filter refuses every device whatever is asked, so the whole sequence is walked to its end
  // and can be counted.
  auto refuseAll = [](d3d9::AdapterDesc& a) {
    a.createDeviceFilter = [](const D3DPRESENT_PARAMETERS&, DWORD) {
      return D3DERR_OUTOFVIDEOMEMORY;
    };
  };
  auto none = [](d3d9::AdapterDesc&) {};
  // A full-screen start makes five tries at the stored rate and five at rate 0. The 140 Hz case
  // therefore succeeds on the sixth try, the first format pair at the default rate.
  const Case cases[] = {
      {"32-bit at 85 Hz", none, [] { FullScreen(3); }, 0, 1, D3DFMT_A8R8G8B8, D3DFMT_D24S8, 32,
       8, 85},
      {"140 Hz unsupported: default rate, first format", none, [] { FullScreen(6); }, 0, 6,
       D3DFMT_A8R8G8B8, D3DFMT_D24S8, 32, 8, 0},
      {"16-bit card without D24S8", only16Bit, [] { FullScreen(0); }, 0, 4, D3DFMT_R5G6B5,
       D3DFMT_D16, 16, 0, 0},
      {"15-bit card", only15Bit, [] { FullScreen(0); }, 0, 5, D3DFMT_X1R5G5B5, D3DFMT_D16, 15, 0,
       0},
      // Ten full-screen tries, then five in a window of 1024 x 768.
      {"nothing works at 60 Hz", refuseAll, [] { FullScreen(1); }, static_cast<int>(E_FAIL), 15,
       D3DFMT_UNKNOWN, D3DFMT_UNKNOWN, 0, 0, 0},
      // Five in a window of 1024 x 768 (mode 0), which is also the fall-back.
      {"nothing works windowed", refuseAll, [] { Windowed = 1; }, static_cast<int>(E_FAIL), 5,
       D3DFMT_UNKNOWN, D3DFMT_UNKNOWN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    adapter = d3d9::DefaultNullAdapter();
    c.card(adapter);
    WriteSettings(c.settings);
    EXPECT_EQ(Run(), c.result);
    // Attempts needs the Direct3D object, which must exist even in the cases where no device could
    // be made.
    ASSERT_NE(RenderDevice.d3d, nullptr);
    EXPECT_EQ(Attempts().size(), c.attempts);
    std::string log = StartupLogText();
    EXPECT_TRUE(HasLine(log, "CreateDevice start"));
    if (c.result == 0) {
      ASSERT_NE(RenderDevice.device, nullptr);
      const D3DPRESENT_PARAMETERS& pp = d3d9::DevicePresentParameters(RenderDevice.device);
      EXPECT_EQ(pp.BackBufferFormat, c.backBuffer);
      EXPECT_EQ(pp.AutoDepthStencilFormat, c.depth);
      EXPECT_EQ(pp.FullScreen_RefreshRateInHz, c.refresh);
      EXPECT_EQ(ColorBits, c.colorBits);
      EXPECT_EQ(StencilBits, c.stencilBits);
      EXPECT_TRUE(HasLine(log, "CreateDevice ok"));
      // The display format has no alpha channel, so an A8R8G8B8 back buffer goes with an X8R8G8B8
      // adapter format. The 16-bit and 15-bit formats are the same on both sides.
      EXPECT_EQ(AdapterFormat, c.backBuffer == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : c.backBuffer);
    } else {
      EXPECT_EQ(RenderDevice.device, nullptr);
      EXPECT_TRUE(HasLine(log, "CreateDevice failed"));
      EXPECT_FALSE(HasLine(log, "CreateDevice ok"));
    }
    // The tries go through the table in order, at the requested rate first.
    const auto& at = Attempts();
    static const D3DFORMAT order[5][2] = {{D3DFMT_A8R8G8B8, D3DFMT_D24S8},
                                          {D3DFMT_R5G6B5, D3DFMT_D24S8},
                                          {D3DFMT_X1R5G5B5, D3DFMT_D24S8},
                                          {D3DFMT_R5G6B5, D3DFMT_D16},
                                          {D3DFMT_X1R5G5B5, D3DFMT_D16}};
    // The table has five rows and starts again for each round, so try 7 (counted from 0) uses row
    // 2, X1R5G5B5 with D24S8. From try 5 on the rate must be 0, in full screen and in the
    // fall-back window alike.
    for (size_t i = 0; i < at.size(); ++i) {
      EXPECT_EQ(at[i].params.BackBufferFormat, order[i % 5][0]) << i;
      EXPECT_EQ(at[i].params.AutoDepthStencilFormat, order[i % 5][1]) << i;
      if (i >= 5) {
        EXPECT_EQ(at[i].params.FullScreen_RefreshRateInHz, 0u) << i;
      }
    }
    TearDown();
  }
}

TEST_F(InitAppTest, FullScreenParameters) {
  WriteSettings([] { FullScreen(2); });
  ASSERT_EQ(Run(), 0);
  const auto& a = Attempts()[0];
  EXPECT_FALSE(a.params.Windowed);
  EXPECT_EQ(a.params.BackBufferWidth, 1024u);
  EXPECT_EQ(a.params.BackBufferHeight, 768u);
  EXPECT_EQ(a.params.FullScreen_RefreshRateInHz, 75u);
  // Triple buffering is forced on by the settings loader.
  EXPECT_EQ(a.params.BackBufferCount, 2u);
  EXPECT_EQ(a.params.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
  EXPECT_EQ(a.params.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(a.params.hDeviceWindow, MainWindow);
}

// The list keeps one entry per size in the adapter's order, whatever the rate or colour format,
// and ResolutionIndex counts entries of this shortened list. In the third case five modes shrink
// to three entries, so index 2 means 1600 x 1200.
TEST_F(InitAppTest, ModeListEdgeCases) {
  struct Case {
    const char* name;
    std::vector<D3DDISPLAYMODE> modes;
    int32_t resolutionIndex;
    std::vector<std::pair<uint32_t, uint32_t>> list;  // width, height
    float width, height;
  } cases[] = {
      {"largest mode 800 x 600: empty list, screen as configured",
       {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}},
       0,
       {},
       640.0f,
       480.0f},
      {"one entry for three rates",
       {{1024, 768, 60, D3DFMT_X8R8G8B8},
        {1024, 768, 75, D3DFMT_X8R8G8B8},
        {1024, 768, 85, D3DFMT_X8R8G8B8}},
       0,
       {{1024, 768}},
       1024.0f,
       768.0f},
      {"wide and short modes are skipped; order kept",
       {{1280, 1024, 60, D3DFMT_X8R8G8B8},
        {1280, 720, 60, D3DFMT_X8R8G8B8},
        {1024, 768, 60, D3DFMT_X8R8G8B8},
        {1024, 768, 60, D3DFMT_R5G6B5},
        {1600, 1200, 60, D3DFMT_X8R8G8B8}},
       2,
       {{1280, 1024}, {1024, 768}, {1600, 1200}},
       1600.0f,
       1200.0f},
      {"index beyond the list",
       {{1024, 768, 60, D3DFMT_X8R8G8B8}},
       5,
       {{1024, 768}},
       640.0f,
       480.0f},
      {"negative index from a damaged file",
       {{1024, 768, 60, D3DFMT_X8R8G8B8}},
       -1,
       {{1024, 768}},
       640.0f,
       480.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    adapter.modes = c.modes;
    // The screen size of the file stays when no entry is picked; the
    // windowed game takes it as the back-buffer size.
    int32_t index = c.resolutionIndex;
    // No screen size is set here, so the file holds the default one. That is where the expected
    // 640 x 480 comes from when the index picks no entry.
    WriteSettings([index] {
      Windowed = 1;
      ResolutionIndex = index;
    });
    ASSERT_EQ(Run(), 0);
    // The sizes must agree before the loop indexes the list by the expected entries.
    ASSERT_EQ(AdapterModeList.size(), c.list.size());
    for (size_t i = 0; i < c.list.size(); ++i) {
      EXPECT_EQ(AdapterModeList[i]->width, c.list[i].first);
      EXPECT_EQ(AdapterModeList[i]->height, c.list[i].second);
    }
    EXPECT_EQ(ScreenWidth, c.width);
    EXPECT_EQ(ScreenHeight, c.height);
    TearDown();
  }
}

// Indices 1 to 3 give 2, 4 and 8 samples. Index 4 ends without multisampling, and InitApp still
// succeeds.
TEST_F(InitAppTest, AntialiasingIndexPicksSupportedSampleCount) {
  struct Case {
    int32_t index;
    D3DMULTISAMPLE_TYPE expected;
  } cases[] = {{0, D3DMULTISAMPLE_NONE},
               {1, D3DMULTISAMPLE_2_SAMPLES},
               {2, D3DMULTISAMPLE_4_SAMPLES},
               {3, D3DMULTISAMPLE_8_SAMPLES},
               {4, D3DMULTISAMPLE_NONE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    SetUp();
    int32_t index = c.index;
    WriteSettings([index] {
      FullScreen(0);
      AntialiasingIndex = index;
      // Stored as 1, so that the 0 expected after the run is a change InitApp made and not the
      // stored value.
      OffscreenFrame = 1;
    });
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Attempts()[0].params.MultiSampleType, c.expected);
    EXPECT_EQ(RenderDevice.multiSampleType, c.expected);
    // Multisampling clears it in the set-up; the post-processing targets that
    // the settings force on clear it in every case when they are created.
    EXPECT_EQ(OffscreenFrame, 0);
    // The row has to be present exactly when samples are used: its absence matters as much for
    // indices 0 and 4.
    EXPECT_EQ(HasLine(StartupLogText(), "MultiSample used"), c.expected != D3DMULTISAMPLE_NONE);
    DWORD aa = 0;
    RenderDevice.device->GetRenderState(D3DRS_MULTISAMPLEANTIALIAS, &aa);
    EXPECT_EQ(aa, 1u);  // the device default, and switched on above index 1
    TearDown();
  }
}

// Gamma 0 is a straight line of i * 256, ending at 65280. The entries for gamma 50 agree with
// 65280 * sqrt(i / 255) cut to a whole number, which gives 46250 for entry 128. At gamma 100 entry
// 0 stays black while entry 1 is already at 65279.
TEST_F(InitAppTest, GammaRampTable) {
  struct Case {
    int32_t gamma;
    int entry;
    WORD value;
  } cases[] = {{0, 0, 0},       {0, 1, 256},     {0, 128, 32768},  {0, 255, 65280},
               {50, 1, 4087},   {50, 128, 46250}, {100, 0, 0},     {100, 1, 65279},
               {100, 254, 65279}, {100, 255, 65280}};
  for (const auto& c : cases) {
    D3DGAMMARAMP ramp{};
    BuildGammaRamp(c.gamma, &ramp);
    EXPECT_EQ(ramp.red[c.entry], c.value) << "gamma " << c.gamma << " entry " << c.entry;
    EXPECT_EQ(ramp.green[c.entry], c.value);
    EXPECT_EQ(ramp.blue[c.entry], c.value);
  }
  D3DGAMMARAMP linear{};
  BuildGammaRamp(0, &linear);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(linear.red[i], i * 256) << i;

  WriteSettings([] {
    Windowed = 1;
    Gamma = 50;
  });
  ASSERT_EQ(Run(), 0);
  const d3d9::CallRecord& r = d3d9::DeviceRecord(RenderDevice.device);
  // Exactly one ramp may have been set during start-up; the two lines below rely on that entry
  // being there.
  ASSERT_EQ(r.gammaRamps.size(), 1u);
  EXPECT_EQ(r.gammaFlags[0], D3DSGR_NO_CALIBRATION);
  EXPECT_EQ(r.gammaRamps[0].red[128], 46250);
}

// Pixel shader versions 3.0, 2.0 and 1.4 give levels 4, 3 and 2, and a card with 1.1 or no shaders
// at all gets level 1. The two shader models differ only in the 1.4 case, where A is 14 and B
// stays at 11.
TEST_F(InitAppTest, LevelsFromTheCaps) {
  struct Case {
    DWORD ps, vs;
    bool hwTnL;
    DWORD clipPlanes;
    int32_t level, modelA, modelB, psVersion, vsVersion;
  } cases[] = {
      {D3DPS_VERSION(3, 0), D3DVS_VERSION(3, 0), true, 6, 4, 30, 30, 3, 1},
      {D3DPS_VERSION(2, 0), D3DVS_VERSION(2, 0), true, 5, 3, 20, 20, 2, 1},
      {D3DPS_VERSION(1, 4), D3DVS_VERSION(1, 1), true, 4, 2, 14, 11, 1, 0},
      {D3DPS_VERSION(1, 1), D3DVS_VERSION(1, 1), false, 0, 1, 11, 11, 0, 0},
      {0, 0, false, 0, 1, 11, 11, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ps);
    SetUp();
    adapter.caps.PixelShaderVersion = c.ps;
    adapter.caps.VertexShaderVersion = c.vs;
    adapter.caps.MaxUserClipPlanes = c.clipPlanes;
    // The default adapter has this capability, so clearing the one bit leaves all its other device
    // capabilities as they were.
    if (!c.hwTnL) adapter.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    WriteSettings([] {
      Windowed = 1;
      TextureQuality = 2;
    });
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(PixelShaderLevel, c.level);
    EXPECT_EQ(ShaderModelA, c.modelA);
    EXPECT_EQ(ShaderModelB, c.modelB);
    EXPECT_EQ(PixelShaderVersion, c.psVersion);
    EXPECT_EQ(VertexShaderVersion, c.vsVersion);
    // Five clip planes are the least that count as enough: the cases with 6 and 5 give 1, the one
    // with 4 gives 0.
    EXPECT_EQ(ClipPlanesOk, c.clipPlanes >= 5 ? 1 : 0);
    EXPECT_EQ(HardwareTnL, c.hwTnL ? 1 : 0);
    EXPECT_EQ(VertexBufferUsage, c.hwTnL ? 0x208 : 8);
    // The mask leaves out the other creation flags, so this compares just the kind of vertex
    // processing. The flag has to change together with HardwareTnL and VertexBufferUsage, which
    // loses its 0x200 bit without the hardware.
    EXPECT_EQ(Attempts().back().behaviorFlags & (D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING),
              c.hwTnL ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    if (!c.hwTnL) {
      EXPECT_EQ(BumpMapping, 0);
      EXPECT_EQ(LevelBumpMapping, 0);
      EXPECT_EQ(ModelNormalMapSwitch, 0);
    }
    EXPECT_EQ(BumpMapQuality, 2);
    EXPECT_EQ(MapDetailSwitch, 1);
    EXPECT_EQ(SelfShadowing, 0);
    EXPECT_EQ(OffscreenFrame2, 0);
    TearDown();
  }
}

// Only DXT3 and A16B16G16R16 are taken away here, so the zeros for r8g8b8 and p8 reflect what the
// default adapter lacks. The floating-point a16b16g16r16f stays 1, which shows it is asked for
// separately from the integer format.
TEST_F(InitAppTest, TextureFormatFlagsFollowTheAdapter) {
  adapter.formats.erase(std::remove_if(adapter.formats.begin(), adapter.formats.end(),
                                       [](const d3d9::FormatSupport& f) {
                                         return f.format == D3DFMT_DXT3 ||
                                                f.format == D3DFMT_A16B16G16R16;
                                       }),
                        adapter.formats.end());
  WriteSettings([] { Windowed = 1; });
  ASSERT_EQ(Run(), 0);
  const TextureFormatFlags& f = TextureFormatSupport;
  EXPECT_EQ(f.dxt1, 1);
  EXPECT_EQ(f.dxt3, 0);
  EXPECT_EQ(f.dxt5, 1);
  EXPECT_EQ(f.a8r8g8b8, 1);
  EXPECT_EQ(f.r8g8b8, 0);
  EXPECT_EQ(f.a16b16g16r16, 0);
  EXPECT_EQ(f.a16b16g16r16f, 1);
  EXPECT_EQ(f.p8, 0);
}

TEST_F(InitAppTest, SharedBuffersAndDefaultState) {
  WriteSettings([] {
    Windowed = 1;
    TextureFiltering = 1;
  });
  // Assigned directly after the settings are written; the shadow viewport checked further down
  // must take its width of 512 from it.
  ShadowMapSize = 512.0f;
  ASSERT_EQ(Run(), 0);
  IDirect3DDevice9* d = RenderDevice.device;
  ASSERT_NE(QueryIndexBuffer, nullptr);
  ASSERT_NE(QueryUvBuffer, nullptr);
  D3DINDEXBUFFER_DESC ib{};
  QueryIndexBuffer->GetDesc(&ib);
  // 144 bytes are 72 indices of 16 bits.
  EXPECT_EQ(ib.Size, 144u);
  EXPECT_EQ(ib.Format, D3DFMT_INDEX16);
  EXPECT_EQ(ib.Pool, D3DPOOL_MANAGED);
  D3DVERTEXBUFFER_DESC vb{};
  QueryUvBuffer->GetDesc(&vb);
  // 96 bytes hold eight positions of three floats, 12 bytes each.
  EXPECT_EQ(vb.Size, 96u);
  EXPECT_EQ(vb.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(vb.FVF, D3DFVF_XYZ);
  EXPECT_EQ(vb.Usage, 0x208u);
  SmallVertexBuffer->GetDesc(&vb);
  EXPECT_EQ(vb.Size, 16u);

  // Both buffers split a quad into the same two triangles. The second triangle merely starts at
  // another corner: 2, 3, 1 is 1, 2, 3 rotated, so the winding is unchanged.
  struct QuadCase {
    IDirect3DIndexBuffer9* buffer;
    int order[6];
  } quads[] = {{QuadIndexBufferA, {0, 1, 2, 1, 2, 3}}, {QuadIndexBufferB, {0, 1, 2, 2, 3, 1}}};
  for (const auto& q : quads) {
    ASSERT_NE(q.buffer, nullptr);
    q.buffer->GetDesc(&ib);
    EXPECT_EQ(ib.Size, 400000u);
    EXPECT_EQ(ib.Format, D3DFMT_INDEX32);
    void* p = nullptr;
    ASSERT_EQ(q.buffer->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
    // Quad k uses vertices 4k to 4k + 3, so quad 1 of the first buffer reads 4, 5, 6, 5, 6, 7.
    // Quad 2777 is the last one filled and reaches vertex 11111, which is within the 100000
    // indices that 400000 bytes hold.
    const uint32_t* idx = static_cast<const uint32_t*>(p);
    for (int k : {0, 1, 2777})
      for (int i = 0; i < 6; ++i) EXPECT_EQ(idx[6 * k + i], static_cast<uint32_t>(4 * k + q.order[i]));
    EXPECT_EQ(idx[6 * 2778], 0u);  // past the filled quads
    q.buffer->Unlock();
  }

  DWORD v = 0;
  // These are values read back after InitApp has finished, so a stage set twice during start-up
  // shows its last value.
  struct SamplerCase {
    DWORD stage;
    D3DSAMPLERSTATETYPE type;
    DWORD value;
  } samplers[] = {
      // Stages 0, 1 and 7 are then set by the texture filtering (anisotropic here).
      {0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC}, {0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
      {0, D3DSAMP_MAXANISOTROPY, 16},              {1, D3DSAMP_MIPFILTER, D3DTEXF_NONE},
      {2, D3DSAMP_MIPFILTER, D3DTEXF_NONE},         {2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
      {3, D3DSAMP_MIPFILTER, D3DTEXF_POINT},        {6, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
      {7, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},       {1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
      {4, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},     {5, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
      {0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
  };
  for (const auto& s : samplers) {
    d->GetSamplerState(s.stage, s.type, &v);
    EXPECT_EQ(v, s.value) << "stage " << s.stage << " type " << s.type;
  }
  struct StateCase {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } states[] = {{D3DRS_DITHERENABLE, 1},     {D3DRS_LIGHTING, 0},          {D3DRS_ZENABLE, 1},
                {D3DRS_LOCALVIEWER, 0},      {D3DRS_NORMALIZENORMALS, 0}, {D3DRS_SPECULARENABLE, 0}};
  for (const auto& s : states) {
    d->GetRenderState(s.state, &v);
    EXPECT_EQ(v, s.value) << s.state;
  }
  // Disabling the colour operation of stage 2 ends the fixed-function texture cascade there,
  // leaving stages 0 and 1 usable.
  d->GetTextureStageState(2, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
  d->GetTextureStageState(2, D3DTSS_ALPHAOP, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));

  D3DVIEWPORT9 vp{};
  d->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 1024u);
  EXPECT_EQ(vp.Height, 768u);
  EXPECT_EQ(ShadowViewport.Width, 512u);
  EXPECT_EQ(ShadowViewport.MaxZ, 1.0f);
  EXPECT_EQ(ShadowTexBias[1][1], -0.5f);
  EXPECT_EQ(ShadowTexBias[3][2], 1.0f);
  EXPECT_EQ(DeviceCreationScreenWidth, 1024.0f);

  // The screen's target and depth surface are bound again after the
  // off-screen target's set-up.
  IDirect3DSurface9* bb = nullptr;
  IDirect3DSurface9* rt = nullptr;
  IDirect3DSurface9* ds = nullptr;
  d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  d->GetRenderTarget(0, &rt);
  // Comparing the pointers is enough, because the device hands out the same surface object for the
  // back buffer and for the bound target.
  EXPECT_EQ(rt, bb);
  EXPECT_EQ(d->GetDepthStencilSurface(&ds), D3D_OK);
  // GetBackBuffer, GetRenderTarget and GetDepthStencilSurface each add a reference, which has to
  // be given back before TearDown releases the device.
  SafeRelease(bb);
  SafeRelease(rt);
  SafeRelease(ds);

  D3DSURFACE_DESC sd{};
  MenuBackgroundSurface->GetDesc(&sd);
  EXPECT_EQ(sd.Width, 400u);
  EXPECT_EQ(sd.Height, 300u);
  EXPECT_EQ(sd.Format, D3DFMT_R5G6B5);
  EXPECT_EQ(sd.Pool, D3DPOOL_SYSTEMMEM);
}

TEST_F(InitAppTest, MenuBackgroundSurfaceIsRetriedOnce) {
  struct Case {
    int failures;
    bool made;
  } cases[] = {{1, true}, {2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failures);
    SetUp();
    // The adapter refuses this many off-screen surface requests. After one refusal the retry
    // succeeds; after two the menu background stays null, and the caller must cope with that
    // because InitApp still returns 0.
    adapter.failOffscreenSurfaceCreates = c.failures;
    WriteSettings([] { Windowed = 1; });
    ASSERT_EQ(Run(), 0);  // the run goes on either way
    EXPECT_EQ(MenuBackgroundSurface != nullptr, c.made);
    TearDown();
  }
}

TEST_F(InitAppTest, EarlyFailures) {
  struct Case {
    const char* name;
    std::function<void(d3d9::AdapterDesc&)> card;
    // Null where no particular log row is expected.
    const char* logLine;
  } cases[] = {
      {"no Direct3D object", [](d3d9::AdapterDesc& a) { a.createFails = true; }, nullptr},
      {"display mode unreadable", [](d3d9::AdapterDesc& a) { a.displayModeFails = true; },
       "GetAdapterDisplayMode failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.card(adapter);
    WriteSettings([] { Windowed = 1; });
    EXPECT_EQ(Run(), static_cast<int>(E_FAIL));
    EXPECT_EQ(RenderDevice.device, nullptr);
    std::string log = StartupLogText();
    if (c.logLine) {
      EXPECT_TRUE(HasLine(log, c.logLine));
    }
    // Both failures come before device creation begins, so not even its first row may be in the
    // log.
    EXPECT_FALSE(HasLine(log, "CreateDevice start"));
    TearDown();
  }
}

TEST_F(InitAppTest, SettingsDialogOutcomes) {
  // Settings-only mode: saved as confirmed, the run ends.
  WriteSettings([] { Windowed = 1; });
  SettingsOnlyMode = 1;
  EXPECT_EQ(Run(), static_cast<int>(E_FAIL));
  EXPECT_EQ(QuitRequested.load(), 1);
  EXPECT_EQ(RenderDevice.device, nullptr);
  // The variables are reset and loaded again, so the check sees what is on disk and not what
  // InitApp left in memory.
  ResetConfigDefaults();
  LoadConfig();
  EXPECT_EQ(SettingsConfirmed, 1);
  // Ends the first scenario by hand; the SetUp that follows starts the next one with fresh
  // switches and an empty log.
  TearDown();

  // A cancelled dialog ends the run without saving.
  SetUp();
  WriteSettings([] {
    Windowed = 1;
    Gamma = 42;
  });
  SettingsDialogCancelled = 1;
  EXPECT_EQ(Run(), static_cast<int>(E_FAIL));
  EXPECT_EQ(QuitRequested.load(), 1);
  ResetConfigDefaults();
  LoadConfig();
  // WriteSettings had stored the file as confirmed, while a run that goes on to make a device
  // leaves 0 there. The 1 and the unchanged gamma of 42 together show that the cancelled run wrote
  // nothing.
  EXPECT_EQ(SettingsConfirmed, 1);
  EXPECT_EQ(Gamma, 42);
  TearDown();

  // ... unless a benchmark was chosen.
  SetUp();
  WriteSettings([] { Windowed = 1; });
  SettingsDialogCancelled = 1;
  // With a benchmark chosen, the cancelled dialog no longer ends the run, and a device is made as
  // usual.
  BenchmarkState = 1;
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(RenderDevice.device, nullptr);
  // This is a global, so it is put back by hand for whatever runs next in the process.
  BenchmarkState = 0;
}

TEST_F(InitAppTest, ImportToolEndsTheRun) {
  for (uint8_t mode : {1, 2}) {
    SetUp();
    WriteSettings([] { Windowed = 1; });
    ImportToolMode = mode;
    EXPECT_EQ(Run(), static_cast<int>(E_FAIL));
    // The run stops after the window is created but before Direct3D is, so Attempts must not be
    // called here.
    EXPECT_EQ(RenderDevice.d3d, nullptr);
    EXPECT_NE(MainWindow, nullptr);
    EXPECT_EQ(NewRendererSwitch, 0);
    ImportToolMode = 0;
    TearDown();
  }
}

// With MapCompileMode on, InitApp makes a device with a 64-pixel-wide back buffer and software
// vertex processing. D24S8 is removed from the card, so a second attempt with D16 is needed, and
// no stencil bits remain.
TEST_F(InitAppTest, LevelCompilerGetsTheSmallToolDevice) {
  WriteSettings([] { Windowed = 1; });
  MapCompileMode = 1;
  adapter.formats.erase(std::remove_if(adapter.formats.begin(), adapter.formats.end(),
                                       [](const d3d9::FormatSupport& f) {
                                         return f.format == D3DFMT_D24S8;
                                       }),
                        adapter.formats.end());
  // An EXPECT and not an ASSERT: a failed ASSERT would leave the test before MapCompileMode is set
  // back.
  EXPECT_EQ(Run(), 0);
  MapCompileMode = 0;
  ASSERT_NE(RenderDevice.device, nullptr);
  ASSERT_EQ(Attempts().size(), 2u);
  const auto& a = Attempts()[1];
  EXPECT_EQ(a.behaviorFlags, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE);
  EXPECT_EQ(a.params.BackBufferWidth, 64u);
  EXPECT_EQ(a.params.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(a.params.AutoDepthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(StencilBits, 0);
  EXPECT_EQ(BumpMapping, 0);
  EXPECT_EQ(ShaderModelA, 20);
}

// On the gl backend the device InitApp makes clears and presents real frames.
TEST_F(InitAppTest, GlDevicePresents) {
  // Replaces the "null" that SetUp chose, and TearDown removes the variable again. InitApp is
  // called directly below because Run would first install the simulated adapter.
  setenv("ENGINE_RENDERER", "gl", 1);
  WriteSettings([] {
    Windowed = 1;
    // No mode list has that many entries here, so the index picks nothing and the 320 x 200 from
    // the file stays in force.
    ResolutionIndex = 99;  // keep the file's screen size
    ScreenWidth = 320.0f;
    ScreenHeight = 200.0f;
  });
  int result = InitApp(nullptr, SW_SHOW);
  // A machine without a usable OpenGL has no Direct3D object at all, which skips the test; with
  // the object present, a failing InitApp is a real failure.
  if (!RenderDevice.d3d) GTEST_SKIP() << "no OpenGL 3.3 core here";
  ASSERT_EQ(result, 0);
  IDirect3DDevice9* d = RenderDevice.device;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                     D3DCOLOR_XRGB(12, 34, 56), 1.0f, 0),
            D3D_OK);
  ASSERT_EQ(d->EndScene(), D3D_OK);
  ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  std::vector<uint32_t> pixels;
  UINT w = 0, h = 0;
  ASSERT_TRUE(d3d9::ReadBackBuffer(d, pixels, &w, &h));
  EXPECT_EQ(w, 320u);
  EXPECT_EQ(h, 200u);
  size_t match = 0;
  for (uint32_t p : pixels) match += p == D3DCOLOR_XRGB(12, 34, 56);
  // The clear covers the whole target, so all 320 x 200 pixels must have the colour. D3DCOLOR_XRGB
  // fills in full alpha, so the value compared is 0xFF0C2238.
  EXPECT_EQ(match, pixels.size());
}

}  // namespace

namespace {

// A full-screen game's window is shown and active once its device exists,
// so the main loop runs frames.
TEST_F(InitAppTest, FullScreenGameWindowIsShownAndActive) {
  WriteSettings([] { FullScreen(0); });
  ASSERT_EQ(Run(), 0);
  ASSERT_NE(MainWindow, nullptr);
  EXPECT_FALSE(d3d9::DevicePresentParameters(RenderDevice.device).Windowed);
  EXPECT_EQ(GetActiveWindow(), MainWindow);
  bool activated = false;
  MSG m;
  // Drains the queue completely, since the activation message may sit behind others. Both the
  // window and WA_ACTIVE have to match, so a deactivation does not count.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message == WM_ACTIVATE && m.hwnd == MainWindow && m.wParam == WA_ACTIVE) activated = true;
  EXPECT_TRUE(activated);
}

// Stored modes no device can have fall back to a window of a size the
// display offers, and the settings file keeps that mode.
TEST_F(InitAppTest, UnusableStoredModeFallsBackToAWindowTheDisplayOffers) {
  // Index 99 keeps the stored size from being replaced by a listed mode, so InitApp really tries
  // the unusable one.
  struct Case {
    const char* name;
    std::function<void()> settings;
  } cases[] = {
      {"full screen 20000 x 20000", [] {
         FullScreen(0);
         ResolutionIndex = 99;
         ScreenWidth = ScreenHeight = 20000.0f;
       }},
      {"window 20000 x 20000", [] {
         Windowed = 1;
         ResolutionIndex = 99;
         ScreenWidth = ScreenHeight = 20000.0f;
       }},
      {"full screen 1000 x 700 (not a mode)", [] {
         FullScreen(0);
         ResolutionIndex = 99;
         ScreenWidth = 1000.0f;
         ScreenHeight = 700.0f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    WriteSettings(c.settings);
    ASSERT_EQ(Run(), 0);
    ASSERT_NE(RenderDevice.device, nullptr);
    const D3DPRESENT_PARAMETERS& pp = d3d9::DevicePresentParameters(RenderDevice.device);
    EXPECT_TRUE(pp.Windowed);
    EXPECT_EQ(pp.BackBufferWidth, 1024u);
    EXPECT_EQ(pp.BackBufferHeight, 768u);
    EXPECT_EQ(GetActiveWindow(), MainWindow);
    const std::string log = StartupLogText();
    EXPECT_TRUE(HasLine(log, "CreateDevice ok"));
    // The stored mode got no device, yet the failure row must be missing: it belongs to a start
    // where the fall-back window fails as well.
    EXPECT_FALSE(HasLine(log, "CreateDevice failed"));
    EXPECT_EQ(InitAppFailure, StartupFailure::None);
    // The file on disk starts next time.
    ResetConfigDefaults();
    LoadConfig();
    // The fall-back itself is what gets stored here, so the next start goes straight to the window
    // without trying the bad mode again.
    EXPECT_EQ(Windowed, 1);
    EXPECT_EQ(ScreenWidth, 1024.0f);
    EXPECT_EQ(ScreenHeight, 768.0f);
    EXPECT_EQ(ResolutionIndex, 0);
    TearDown();
  }
}

// A 1024 x 768 client area needs 1032 x 795 with the frame. That desktop size just fits, while
// 1024 x 768 and 1280 x 740 are too small and lead to a window of 640 x 480.
TEST_F(InitAppTest, WindowThatCannotFitTheUsableDesktopFallsBack) {
  // The window is judged with the frame of an overlapped window (8 x 27)
  // around its client area; the settings hold 1024 x 768 (mode 0).
  struct Case {
    const char* name;
    int usableW, usableH;
    UINT onlyModeW, onlyModeH;  // the adapter's one mode (0: the usual list)
    UINT width, height;         // the back buffer made
    bool message;
  } cases[] = {
      {"800 x 600 desktop", 800, 600, 0, 0, 640, 480, true},
      {"1280 x 1024 desktop", 1280, 1024, 0, 0, 1024, 768, false},
      {"room for the window and its frame", 1032, 795, 0, 0, 1024, 768, false},
      {"no room for the frame", 1024, 768, 0, 0, 640, 480, true},
      {"a panel takes a few rows", 1280, 740, 0, 0, 640, 480, true},
      // A virtual screen offers only its own size as a mode: a window of
      // that size would not fit with its frame, the stored size does.
      {"1280 x 1024 screen, its only mode", 1280, 1024, 1280, 1024, 1024, 768, false},
      {"1920 x 1080 screen, its only mode", 1920, 1080, 1920, 1080, 1024, 768, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // A single mode replaces the usual list, so index 0 would now mean the full desktop size, yet
    // the stored 1024 x 768 is expected to win.
    if (c.onlyModeW != 0)
      adapter.modes = {D3DDISPLAYMODE{c.onlyModeW, c.onlyModeH, 60, D3DFMT_X8R8G8B8}};
    SetUsableDesktopAreaForTesting(c.usableW, c.usableH);
    WriteSettings([] {
      Windowed = 1;
      ResolutionIndex = 0;
      ScreenWidth = 1024.0f;
      ScreenHeight = 768.0f;
    });
    const int result = Run();
    // The override is lifted before the ASSERT, which leaves the test on failure and would
    // otherwise pass the small desktop on to later tests.
    SetUsableDesktopAreaForTesting(0, 0);
    ASSERT_EQ(result, 0);
    const D3DPRESENT_PARAMETERS& pp = d3d9::DevicePresentParameters(RenderDevice.device);
    EXPECT_TRUE(pp.Windowed);
    EXPECT_EQ(pp.BackBufferWidth, c.width);
    EXPECT_EQ(pp.BackBufferHeight, c.height);
    EXPECT_EQ(ScreenWidth, static_cast<float>(c.width));
    RECT rc{};
    GetClientRect(MainWindow, &rc);
    // A client rectangle starts at 0, so its right edge is the width. The real window must agree
    // with the back buffer, or presenting would scale the picture.
    EXPECT_EQ(static_cast<UINT>(rc.right), c.width);
    const std::string log = StartupLogText();
    const std::string text = "No window of 1024 x 768 (larger than the desktop's usable area of " +
                             std::to_string(c.usableW) + " x " + std::to_string(c.usableH) +
                             "): using a window of 640 x 480 for this run; the settings keep "
                             "1024 x 768";
    // The notice must appear exactly in the cases that shrink the window; finding it after a start
    // that kept the stored size is an error too.
    EXPECT_EQ(log.find(text) != std::string::npos, c.message) << log;
    // The window's size for this desktop is not the user's: the settings
    // written at the start and at a normal exit keep the stored mode.
    for (unsigned char confirmed : {0, 1}) {
      if (confirmed) SaveConfig(1);
      ResetConfigDefaults();
      LoadConfig();
      EXPECT_EQ(ScreenWidth, 1024.0f) << int(confirmed);
      EXPECT_EQ(ScreenHeight, 768.0f) << int(confirmed);
      EXPECT_EQ(ResolutionIndex, 0) << int(confirmed);
    }
    TearDown();
  }
}

TEST_F(InitAppTest, FallbackModeFitsTheDesktop) {
  // AdapterMode takes the height first: this entry is 1920 wide and 1080 high, the next 1024 wide
  // and 768 high.
  AdapterModeList.push_back(new AdapterMode{1080, 1920});
  AdapterModeList.push_back(new AdapterMode{768, 1024});
  int32_t index = -1;
  UINT w = 0, h = 0;
  D3DDISPLAYMODE desktop{1280, 1024, 60, D3DFMT_X8R8G8B8};
  // 1920 is wider than the 1280 of the desktop, so the first entry is passed over and index 1 is
  // chosen.
  EXPECT_TRUE(ChooseFallbackWindowMode(desktop, &index, &w, &h));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(h, 768u);
  desktop = D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8};
  // Neither entry fits 800 x 600. The function returns false but still fills in its outputs, a
  // size of 640 x 480 and index 0, so a caller can use them without another check.
  EXPECT_FALSE(ChooseFallbackWindowMode(desktop, &index, &w, &h));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
}

TEST_F(InitAppTest, FailuresSayWhatFailed) {
  struct Case {
    const char* name;
    std::function<void()> before;
    StartupFailure failure;
  } cases[] = {
      {"unknown renderer", [] { setenv("ENGINE_RENDERER", "software", 1); }, StartupFailure::UnknownRenderer},
      {"settings dialog cancelled", [] { SettingsDialogCancelled = 1; }, StartupFailure::SettingsCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    WriteSettings([] { Windowed = 1; });
    // Runs after SetUp and WriteSettings, because SetUp selects the null renderer and resets the
    // switches and would undo what the case prepares.
    c.before();
    EXPECT_EQ(Run(), static_cast<int>(E_FAIL));
    EXPECT_EQ(InitAppFailure, c.failure);
    TearDown();
  }
  // Nothing works: after the fallback the device failure is said.
  SetUp();
  adapter.createDeviceFilter = [](const D3DPRESENT_PARAMETERS&, DWORD) { return D3DERR_OUTOFVIDEOMEMORY; };
  WriteSettings([] { Windowed = 1; });
  EXPECT_EQ(Run(), static_cast<int>(E_FAIL));
  EXPECT_EQ(InitAppFailure, StartupFailure::NoDevice);
  // The detail must name the fall-back window as well, which shows that it was tried before the
  // failure was reported.
  EXPECT_NE(InitAppFailureDetail.find("1024 x 768 in a window"), std::string::npos) << InitAppFailureDetail;
}

}  // namespace
