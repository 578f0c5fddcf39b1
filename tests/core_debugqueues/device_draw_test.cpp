// The debug queues drawn on the null device: the line pass's states, one line
// primitive per queued line in its own colour, texts through the console font.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "TestFiles.h"
#include "core/DebugQueues.h"
#include "device/DebugQueuesDraw.h"
#include "NullTestDevice.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/Font.h"
#include "device/RenderDevice.h"

namespace {

// The text test copies this font into a temporary folder, so it depends on the file being
// installed at this path.
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Opens a null device of 800 x 600, publishes it through the global RenderDevice and installs the
// device renderer, so that DrawDebugQueues ends up as draw calls in the device's record.
class DeviceDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(null.Open(NullTestDevice::Params(800, 600)), D3D_OK);
    device = null.device;
    RenderDevice.device = device;
    SetDebugQueueRenderer(GetDeviceDebugQueueRenderer());
    // Taking the entries out empties the queues without drawing, so nothing from an earlier test
    // gets into the record.
    DebugLineList.TakeAll();
    DebugTextList.TakeAll();
    // Cleared last, so that the record starts with the test's own calls.
    d3d9::ClearDeviceRecord(device);
  }
  void TearDown() override {
    // The font was set up on this device, so it is deleted while the device is still open. Tests
    // without a font delete a null pointer, which does nothing.
    delete MainFont;
    MainFont = nullptr;
    RenderDevice.device = nullptr;
    null.Close();
  }
  const d3d9::CallRecord& Record() { return d3d9::DeviceRecord(device); }

  NullTestDevice null;
  IDirect3DDevice9* device = nullptr;  // null.device
};

}  // namespace

TEST_F(DeviceDrawTest, EachLineIsOneLinePrimitiveInItsColourWithTheLineStates) {
  // Blending and culling are set against what the line pass needs, so the checks below show that
  // the pass sets these states itself instead of relying on what it finds.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  DrawVector2Point(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(4, 5, 6), 0xFFFF0000u);
  DrawVector2Point(D3DXVECTOR3(7, 8, 9), D3DXVECTOR3(10, 11, 12), 0xFF0000FFu);
  DrawDebugQueues();
  const d3d9::CallRecord& r = Record();
  ASSERT_EQ(r.draws.size(), 2u);
  const DWORD colours[2] = {0xFFFF0000u, 0xFF0000FFu};
  for (int i = 0; i < 2; ++i) {
    const d3d9::DrawRecord& d = r.draws[i];
    EXPECT_EQ(d.type, D3DPT_LINELIST);
    EXPECT_EQ(d.primitiveCount, 1u);
    EXPECT_TRUE(d.userMemory);
    EXPECT_EQ(d.fvf, D3DFVF_XYZ);
    // A vertex is just three floats, 12 bytes, so the two ends of a line make up the 24 bytes
    // checked below.
    EXPECT_EQ(d.stride, 12u);
    EXPECT_EQ(d.vertexShader, nullptr);
    EXPECT_EQ(d.pixelShader, nullptr);
    // The vertices have no colour of their own; it travels in the texture factor, which stage 0
    // takes as its first colour argument.
    EXPECT_EQ(d.renderStates[D3DRS_TEXTUREFACTOR], colours[i]);
    EXPECT_EQ(d.renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(FALSE));
    EXPECT_EQ(d.renderStates[D3DRS_ALPHATESTENABLE], static_cast<DWORD>(FALSE));
    EXPECT_EQ(d.renderStates[D3DRS_ZFUNC], static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(d.renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(d.renderStates[D3DRS_FILLMODE], static_cast<DWORD>(D3DFILL_SOLID));
    EXPECT_EQ(d.stageStates[0][D3DTSS_COLORARG1], D3DTA_TFACTOR);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(std::memcmp(&d.world, &identity, sizeof identity), 0);
    ASSERT_EQ(d.vertices.size(), 24u);
    float points[6];
    std::memcpy(points, d.vertices.data(), sizeof points);
    // The second line's coordinates are each 6 larger than the first's. The first float is the
    // start's x (1, then 7) and the sixth is the end's z (6, then 12).
    EXPECT_EQ(points[0], 1.0f + 6.0f * i);
    EXPECT_EQ(points[5], 6.0f + 6.0f * i);
  }
}

TEST_F(DeviceDrawTest, TextsUseTheConsoleFontAndTheDeviceCamera) {
  testfiles::TempDir dir;
  ASSERT_TRUE(testfiles::WriteFile(dir / "font.ttf", testfiles::ReadFile(kSystemFont)));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The font is given by the bare name "font", so the folder holding font.ttf is made current
  // while the font is created.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  MainFont = new Font("font", 12, 0);
  // The outcome is kept and asserted only after the old folder is back, since a failing ASSERT
  // leaves the test at once and would skip the return.
  const bool made = MainFont->InitDeviceObjects(device) == S_OK && MainFont->RestoreDeviceObjects() == S_OK;
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(made);

  D3DXMATRIX view, projection;
  D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, 4.0f / 3.0f, 1.0f, 1000.0f);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  // Drops the calls made while loading the font and setting the camera, so drawCount counts the
  // texts alone.
  d3d9::ClearDeviceRecord(device);

  DrawScriptText2("behind", D3DXVECTOR3(0, 0, -5), 0xFFFFFFFFu, kDebugTextWorld);
  DrawDebugQueues();
  // A text behind the camera causes no draw call. The record is not cleared afterwards, so the 2
  // below comes entirely from the next two texts, one call each.
  EXPECT_EQ(Record().drawCount, 0);
  DrawScriptText2("screen", D3DXVECTOR3(5, 5, 0), 0xFFFFFFFFu, kDebugTextScreen);
  DrawScriptText2("ahead", D3DXVECTOR3(0, 0, 5), 0xFFFFFFFFu, kDebugTextWorld);
  DrawDebugQueues();
  EXPECT_EQ(Record().drawCount, 2);
}

// Stays outside the fixture on purpose of its set-up: with neither a device nor a renderer,
// drawing must still empty both queues.
TEST(DeviceDrawWithoutDevice, NothingIsDrawnAndTheQueuesEmpty) {
  RenderDevice.device = nullptr;
  SetDebugQueueRenderer(nullptr);
  DrawVector2Point(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), 1);
  DrawScriptText2("x", D3DXVECTOR3(0, 0, 1), 1, kDebugTextWorld);
  DrawDebugQueues();
  EXPECT_EQ(DebugLineList.Size(), 0u);
  EXPECT_EQ(DebugTextList.Size(), 0u);
}
