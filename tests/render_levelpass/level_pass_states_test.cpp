// The level pass on the null device: opaque and alpha-tested materials
// first, then the blended ones with the factors of their blend kinds and no
// depth writes; culling by the material's two-sided byte (clockwise in the
// main pass, counter-clockwise in the mirror pass); the level's streams,
// declaration and edge image; the states left behind.
#include "../render_visibility/visibility_test_util.h"
#include "../support/NullTestDevice.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/RenderDevice.h"
#include "scene/LevelPass.h"
#include "scene/visibility/FrameVisibility.h"

namespace {

// Draws small maps through DrawLevelLightmapped and compares the recorded draw calls with the
// expected device states. The fixture puts one null device into both MapLoadDevice and
// RenderDevice.device, so maps load and draw on the same device. A test places the camera, sets up
// the frame's visibility, then resets, collects and unlocks the map's polygons. It clears the
// device record just before drawing, so that the record covers the level pass alone.
class LevelPassStates : public VisibilityTest {
 protected:
  void SetUp() override {
    VisibilityTest::SetUp();
    ASSERT_EQ(null.Open(NullTestDevice::Params(640, 480, true)), D3D_OK);
    MapLoadDevice = null.device;
    saved_ = RenderDevice.device;
    RenderDevice.device = null.device;
  }
  // Map contents and the vertex declaration are released while the null device is still open; the
  // globals stop pointing at it before it closes.
  void TearDown() override {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    ReleaseLevelVertexDeclaration();
    RenderDevice.device = saved_;
    MapLoadDevice = nullptr;
    null.Close();
    VisibilityTest::TearDown();
  }
  NullTestDevice null;
  IDirect3DDevice9* saved_ = nullptr;
};

TEST_F(LevelPassStates, BlendKindsCullingAndOrder) {
  // One floor quad per material; blend kinds in material order.
  const uint8_t kinds[6] = {4, 0, 7, 255, 2, 3};
  mapwriter::Map m = mapwriter::MinimalMap();
  m.nodes.clear();
  m.materials.clear();
  mapwriter::Node n;
  // The box spans all six quads: they start at x = 0, 100, up to 500, and the floor at y = 0 lies
  // inside its height.
  n.min = {0, -1, 0};
  n.max = {600, 1, 100};
  for (int i = 0; i < 6; ++i) {
    mapwriter::AddFloorQuad(n, 100.0f * i, 0, 100, 0, uint16_t(i));
    mapwriter::Record r = mapwriter::MaterialRecord("textures/m" + std::to_string(i) + ".dds");
    r.Put<uint8_t>(257, kinds[i]);
    // Material 3 also has kind 255, so the row for 255 below expects no culling in either pass.
    if (i == 3) r.Put<uint8_t>(256, 128);  // two-sided
    m.materials.push_back(r);
  }
  m.nodes.push_back(n);
  m.min = n.min;
  m.max = n.max;
  LevelMap& map = LoadMainMap(m);
  ASSERT_EQ(map.usedMaterialCount, 6u);
  Look(D3DXVECTOR3(300, 800, 50), D3DXVECTOR3(300, 0, 51));
  cv::zfar = 5000.0f;

  struct Want {
    uint8_t kind;
    DWORD blend, test, src, dst, zwrite, cull;
  };
  for (int mirror = 0; mirror < 2; ++mirror) {
    SCOPED_TRACE(mirror ? "mirror pass" : "main pass");
    // Visibility is collected with the flag at 1 for both rounds; only the draw sees the mirror
    // value.
    MainPassFlag = 1;
    SetupFrameVisibility();
    ResetVisibleMapPolygons(map);
    CollectVisibleMapPolygons(map);
    UnlockVisibleMapPolygons(map);
    MainPassFlag = mirror ? 0 : 1;
    const DWORD oneSided = mirror ? D3DCULL_CCW : D3DCULL_CW;
    // Kinds 0 and 255 move to the front; the rest keep material order: 4, 7, 2, 3. Kind 255 blends
    // but still writes depth. Kind 2 darkens: source 0.25 over 0.8 leaves 0.8 * 0.75 = 0.6.
    const Want want[6] = {
        {0, FALSE, FALSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TRUE, oneSided},
        {255, TRUE, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TRUE, D3DCULL_NONE},
        {4, TRUE, FALSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, FALSE, oneSided},
        {7, TRUE, FALSE, D3DBLEND_ONE, D3DBLEND_ONE, FALSE, oneSided},
        {2, TRUE, FALSE, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, FALSE, oneSided},
        {3, TRUE, FALSE, D3DBLEND_SRCCOLOR, D3DBLEND_ONE, FALSE, oneSided},
    };
    d3d9::ClearDeviceRecord(null.device);
    DrawLevelLightmapped(map);
    const d3d9::CallRecord& record = d3d9::DeviceRecord(null.device);
    // A wrong count must stop the test here, as the loop indexes six draws.
    ASSERT_EQ(record.draws.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(int(want[i].kind));
      const d3d9::DrawRecord& d = record.draws[i];
      EXPECT_TRUE(d.indexed);
      EXPECT_EQ(d.primitiveCount, 2u);
      EXPECT_EQ(d.stride, 28u);
      EXPECT_EQ(d.declaration, LevelVertexDeclaration());
      EXPECT_EQ(d.renderStates[D3DRS_ALPHABLENDENABLE], want[i].blend);
      EXPECT_EQ(d.renderStates[D3DRS_ALPHATESTENABLE], want[i].test);
      EXPECT_EQ(d.renderStates[D3DRS_SRCBLEND], want[i].src);
      EXPECT_EQ(d.renderStates[D3DRS_DESTBLEND], want[i].dst);
      EXPECT_EQ(d.renderStates[D3DRS_ZWRITEENABLE], want[i].zwrite);
      EXPECT_EQ(d.renderStates[D3DRS_CULLMODE], want[i].cull);
      // With the greater-or-equal test, alpha 240 passes and 239 is dropped.
      EXPECT_EQ(d.renderStates[D3DRS_ALPHAREF], 240u);
      EXPECT_EQ(d.renderStates[D3DRS_ALPHAFUNC], DWORD(D3DCMP_GREATEREQUAL));
      EXPECT_EQ(d.renderStates[D3DRS_COLORWRITEENABLE], 0xFu);
      EXPECT_EQ(d.samplerStates[5][D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_CLAMP));
      EXPECT_EQ(d.samplerStates[1][D3DSAMP_MIPFILTER], DWORD(D3DTEXF_LINEAR));
      EXPECT_NE(d.textures[1], nullptr);  // the light map
    }
    // The last draw, kind 3, had blending on and depth writes off, so these values show that the
    // pass restores them.
    DWORD v = 0;
    null.device->GetRenderState(D3DRS_ZWRITEENABLE, &v);
    EXPECT_EQ(v, DWORD(TRUE));
    null.device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, DWORD(FALSE));
    null.device->GetRenderState(D3DRS_ALPHATESTENABLE, &v);
    EXPECT_EQ(v, DWORD(FALSE));
  }
  // The flag is global and the mirror round leaves it at 0.
  MainPassFlag = 1;
}

// Materials without visible polygons are not drawn at all.
TEST_F(LevelPassStates, NothingVisibleDrawsNothing) {
  LevelMap& map = LoadMainMap(mapwriter::MinimalMap());
  Look(D3DXVECTOR3(50, 100, 50), D3DXVECTOR3(50, 1000, 51));  // looking up, away from the floor
  SetupFrameVisibility();
  ResetVisibleMapPolygons(map);
  CollectVisibleMapPolygons(map);
  UnlockVisibleMapPolygons(map);
  d3d9::ClearDeviceRecord(null.device);
  DrawLevelLightmapped(map);
  EXPECT_EQ(d3d9::DeviceRecord(null.device).draws.size(), 0u);
}

}  // namespace
