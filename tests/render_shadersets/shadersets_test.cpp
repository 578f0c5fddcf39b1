// The shader sets: which slots fill at which shader level, missing and
// broken files leaving null slots, the switches turned off, the log lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "base/log/StartupLog.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/RenderDevice.h"
#include "device/ShaderSets.h"
#include "device/surfaces/SurfacesShaderSlots.h"
#include "device/Text2dShaderSlots.h"

namespace {

using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

const char* kVS11 = "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n";
const char* kPS11 = "ps_1_1\ntex t0\nmul r0, t0, v0\n";
const char* kPS20 = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, c0\nmov oC0, r0\n";
const char* kPS30 = "ps_3_0\ndcl_texcoord0 v0.xy\ndcl_2d s0\ntexld r0, v0, s0\nmov oC0, r0\n";

template <class T, size_t N>
void ReleaseAll(T* (&table)[N]) {
  for (T*& p : table) SafeRelease(p);
}

class ShaderSets : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ENGINE_RENDERER", "null", 1);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir = cwd;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    mkdir("vshader", 0755);
    mkdir("pshaders", 0755);
    // A few files of each list, in the letter case content uses.
    WriteFile("vshader/lightmap.vsh", kVS11);
    WriteFile("vshader/particle.vsh", kVS11);
    WriteFile("vshader/lerp_direct_omni_spot_1ps2.vsh", kVS11);
    WriteFile("vshader/dot3bumpspecular_direct_omni_spot_1ps2.vsh", kVS11);
    WriteFile("vshader/grass1.vsh", kVS11);
    WriteFile("pshaders/bumpcubeps11.psh", kPS11);
    WriteFile("pshaders/dot3bumpspecular1lightworld.psh", kPS11);
    WriteFile("pshaders/dot3bumpspecular1lightworld_ps20.psh", kPS20);
    WriteFile("pshaders/fill_tex.psh", kPS20);
    WriteFile("pshaders/txt.psh", kPS20);
    WriteFile("pshaders/tex.psh", kPS20);
    WriteFile("pshaders/overlay.psh", kPS20);
    WriteFile("pshaders/overlayps3.psh", kPS30);
    WriteFile("pshaders/ebm_height.psh", "ps_1_1\nbogus r0\n");  // does not assemble
    WriteFile("pshaders/dot3bumpspecular1light.psh", kPS11);
    WriteFile("pshaders/dot3bumpspecular1light_ps14.psh", "ps_1_4\ntexld r0, t0\nmov r0, r0\n");
    WriteFile("pshaders/dot3bumpspecular1light_ps20.psh", kPS20);
    WriteFile("pshaders/dot3bumpdiffusespec.txt", kPS11);
    WriteFile("pshaders/dot3bumpdiffuse1light.psh", kPS20);
    CreateStartupLog();
    PixelShadersAvailable = 1;
    VegetationAnimation = 1;
    ScenePostprocessing = 1;
    HdrEffects = 1;
    OffscreenFrame2 = 1;
    cv::bump = 0;
    cv::deffered = 0;
    cv::hal_emt = 1;
  }
  void TearDown() override {
    ReleaseTables();
    if (!oldDir.empty()) {
      EXPECT_EQ(chdir(oldDir.c_str()), 0);
    }
    unsetenv("ENGINE_RENDERER");
  }
  void ReleaseTables() {
    ReleaseAll(VertexDeclTable);
    ReleaseAll(VertexShaderTable);
    ReleaseAll(PixelShaderTable);
    ReleaseAll(BumpVertexDeclTable);
    ReleaseAll(BumpVertexShaderTable);
    ReleaseAll(BumpPixelShaderTable);
    for (auto** d : {&AuxDecl1, &AuxDecl2, &AuxDecl3, &AuxDecl4, &AuxDecl5, &AuxDecl6}) SafeRelease(*d);
    for (auto** m : {&UnitBoxMesh, &UnitCylinderMesh, &UnitSphereMesh, &UnitSphereMesh2}) SafeRelease(*m);
    SafeRelease(RenderDevice.device);
    SafeRelease(RenderDevice.d3d);
  }
  // A device with pixel shader version psMajor.psMinor; level and base
  // level as device set-up would leave them.
  void Init(int level, DWORD psVersion) {
    d3d9::AdapterDesc adapter = d3d9::DefaultNullAdapter();
    adapter.caps.PixelShaderVersion = psVersion;
    d3d9::SetNullAdapter(adapter);
    RenderDevice.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(RenderDevice.d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    ASSERT_EQ(RenderDevice.d3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(1),
                                             D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                             &RenderDevice.device),
              D3D_OK);
    cv::ps = level;
    ShaderModelB = level == 14 ? 11 : level;
    InitShaders();
  }
  // The source a bump pixel shader slot was assembled from.
  static std::string TokensOf(IDirect3DPixelShader9* s) {
    if (!s) return "";
    UINT size = 0;
    s->GetFunction(nullptr, &size);
    std::vector<DWORD> t(size / 4);
    s->GetFunction(t.data(), &size);
    return t.empty() ? "" : std::to_string(t[0]);
  }
  TempDir dir;
  std::string oldDir;
};

TEST_F(ShaderSets, SlotsByShaderLevel) {
  struct Case {
    int level;
    DWORD version;
    bool vs27, vs32, vs66, ps89, ps72, ps79;
    uint8_t halEmt;
    int32_t offscreen2;
  } cases[] = {
      {11, D3DPS_VERSION(1, 1), false, false, false, false, false, false, 0, 0},
      {14, D3DPS_VERSION(1, 4), false, false, false, false, false, false, 0, 0},
      {20, D3DPS_VERSION(2, 0), true, true, true, true, true, true, 1, 1},
      {30, D3DPS_VERSION(3, 0), true, true, true, true, true, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    OffscreenFrame2 = 1;
    Init(c.level, c.version);
    EXPECT_NE(VertexShaderTable[0], nullptr);
    EXPECT_EQ(VertexShaderTable[27] != nullptr, c.vs27);
    EXPECT_EQ(VertexShaderTable[32] != nullptr, c.vs32);
    EXPECT_EQ(VertexShaderTable[66] != nullptr, c.vs66);
    EXPECT_EQ(PixelShaderTable[89] != nullptr, c.ps89);
    EXPECT_EQ(PixelShaderTable[72] != nullptr, c.ps72);
    EXPECT_EQ(PixelShaderTable[79] != nullptr, c.ps79);
    EXPECT_EQ(Text2dTextPixelShader(), PixelShaderTable[89]);
    EXPECT_EQ(SurfacesFillTexPixelShader(), PixelShaderTable[72]);
    EXPECT_EQ(cv::hal_emt, c.halEmt);
    EXPECT_EQ(OffscreenFrame2, c.offscreen2);
    // Missing files and the slot that always stays empty.
    EXPECT_EQ(VertexShaderTable[1], nullptr);
    EXPECT_EQ(PixelShaderTable[7], nullptr);
    // Declarations do not depend on files.
    for (int i = 0; i <= 36; ++i) EXPECT_NE(VertexDeclTable[i], nullptr) << i;
    EXPECT_EQ(VertexDeclTable[37], nullptr);
    for (auto* d : {AuxDecl1, AuxDecl2, AuxDecl3, AuxDecl4, AuxDecl5, AuxDecl6}) EXPECT_NE(d, nullptr);
    EXPECT_NE(UnitBoxMesh, nullptr);
    EXPECT_NE(UnitSphereMesh2, nullptr);
    ReleaseTables();
  }
}

TEST_F(ShaderSets, Level11SwitchesAndFallbacks) {
  Init(11, D3DPS_VERSION(1, 1));
  // ps_1_1 world shader at levels other than 20; grass1_fog.vsh missing
  // switches vegetation animation off.
  EXPECT_NE(PixelShaderTable[2], nullptr);
  EXPECT_NE(PixelShaderTable[0], nullptr);
  EXPECT_EQ(VegetationAnimation, 0);
  // A file that does not assemble leaves its slot null.
  EXPECT_EQ(PixelShaderTable[77], nullptr);
  EXPECT_NE(BumpVertexShaderTable[0], nullptr);
  EXPECT_NE(BumpPixelShaderTable[0], nullptr);  // dot3bumpdiffusespec.txt
  EXPECT_EQ(BumpPixelShaderTable[1], nullptr);  // bump off
  for (int i : {0, 1, 6, 7, 9, 10}) EXPECT_NE(BumpVertexDeclTable[i], nullptr) << i;
  EXPECT_EQ(BumpVertexDeclTable[3], nullptr);
  D3DMATERIAL9 m{};
  RenderDevice.device->GetMaterial(&m);
  EXPECT_EQ(m.Diffuse.r, 1.0f);
  EXPECT_EQ(m.Ambient.a, 1.0f);
  EXPECT_EQ(m.Specular.r, 0.0f);
}

TEST_F(ShaderSets, DeviceRefusalStillLogsAndLeavesNull) {
  // Level 30 asked of a device that only runs ps_2_0: overlayps3.psh is
  // refused, its slot stays null, and the line is written anyway.
  Init(30, D3DPS_VERSION(2, 0));
  EXPECT_EQ(PixelShaderTable[79], nullptr);
  EXPECT_NE(PixelShaderTable[89], nullptr);
  std::string log = ReadFile(StartupLogPath());
  size_t at = log.find("pshaders/overlayps3.psh\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.compare(at + 24, 21, "CreatePixelShader ok\n"), 0);
  // A missing file: the path and "File not found", no "ok" line.
  at = log.find("CreateShader\npshaders/black.psh\nFile not found\npshaders/black.psh\n");
  EXPECT_NE(at, std::string::npos);
  EXPECT_NE(log.find("vshader/lightmap.vsh\nCreateVertexShader ok\n"), std::string::npos);
  EXPECT_NE(log.find("vshader/grass1.vsh\nCreateShader ok\n"), std::string::npos);
  EXPECT_EQ(MapBufferMultiplier, 7);
}

TEST_F(ShaderSets, BumpShadersFollowTheLevel) {
  const struct {
    int level;
    DWORD version;
    DWORD bump1Version;  // version token of bump pixel shader 1
  } cases[] = {{11, D3DPS_VERSION(1, 1), 0xFFFF0101},
               {14, D3DPS_VERSION(1, 4), 0xFFFF0104},
               {30, D3DPS_VERSION(3, 0), 0xFFFF0200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    cv::bump = 1;
    Init(c.level, c.version);
    EXPECT_EQ(TokensOf(BumpPixelShaderTable[1]), std::to_string(c.bump1Version));
    // dot3bumpdiffuse1light.psh (ps_2_0 here) replaces the step-4 shader;
    // a device without ps_2_0 refuses it and the slot ends null.
    EXPECT_EQ(TokensOf(BumpPixelShaderTable[0]),
              c.level >= 20 ? std::to_string(0xFFFF0200u) : std::string());
    for (int i : {2, 3, 4, 5, 8}) EXPECT_NE(BumpVertexDeclTable[i], nullptr) << i;
    if (c.level == 14) {
      EXPECT_EQ(VertexShaderTable[32], nullptr);  // base level 11
    }
    ReleaseTables();
  }
}

}  // namespace
