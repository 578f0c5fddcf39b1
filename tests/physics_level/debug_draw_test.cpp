// Debug drawing: the queue limits, the shapes built on lines, and the flush
// on both device backends (the null backend's record, the gl backend's
// pixels), including the physics scene's own debug geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineDevice.h"
#include "GlTestDevice.h"
#include "NullTestDevice.h"
#include "physics/DebugDraw.h"
#include "PhysicsLevelFixture.h"
#include "platform/d3d9/d3d9_testing.h"

using namespace physicslevel;

namespace {

class DebugDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { Empty(); }
  void TearDown() override {
    Empty();
    GetDebugDraw()->Reset();
    RenderDevice.device = nullptr;
  }
  static void Empty() {
    IDirect3DDevice9* device = RenderDevice.device;
    RenderDevice.device = nullptr;
    GetDebugDraw()->Flush();
    RenderDevice.device = device;
  }
  static DebugDraw& Draw() { return *GetDebugDraw(); }
};

// The vertices of the queued lines, read back through a null-device flush.
std::vector<DebugVertex> FlushedLines(IDirect3DDevice9* device) {
  d3d9::ClearDeviceRecord(device);
  GetDebugDraw()->Flush();
  for (const auto& d : d3d9::DeviceRecord(device).draws)
    if (d.type == D3DPT_LINELIST) {
      std::vector<DebugVertex> v(d.vertices.size() / sizeof(DebugVertex));
      std::memcpy(v.data(), d.vertices.data(), v.size() * sizeof(DebugVertex));
      return v;
    }
  return {};
}

TEST_F(DebugDrawTest, QueuesStopAtTheirLimits) {
  const D3DXVECTOR3 a(0, 0, 0), b(1, 1, 1), c(2, 0, 0);
  for (int i = 0; i < 49999; ++i) DebugDrawLine(a, b, 0xFFFFFFFFu);
  EXPECT_EQ(Draw().LineVertexCount(), 99998u);  // the 49,999th line is kept
  DebugDrawSegment(a, b, 0xFFFFFFFFu);
  EXPECT_EQ(Draw().LineVertexCount(), 99998u);  // the 50,000th is dropped
  for (int i = 0; i < 33333; ++i) DebugDrawTriangle(a, b, c, 0xFF00FF00u);
  EXPECT_EQ(Draw().TriangleVertexCount(), 99999u);
  DebugDrawTriangle(a, b, c, 0xFF00FF00u);
  EXPECT_EQ(Draw().TriangleVertexCount(), 99999u);
  for (int i = 0; i < 101; ++i) Draw().AddRect(0, 0, 1, 1, 0xFF0000FFu);
  EXPECT_EQ(Draw().RectCount(), 100u);
  Empty();
  EXPECT_EQ(Draw().LineVertexCount() + Draw().TriangleVertexCount() + Draw().RectCount(), 0u);
}

TEST_F(DebugDrawTest, ColourVectorsBecomeOpaqueArgb) {
  EXPECT_EQ(DebugColourFromVector(D3DXVECTOR3(1, 0, 0)), 0xFFFF0000u);
  EXPECT_EQ(DebugColourFromVector(D3DXVECTOR3(0, 0.5f, 1)), 0xFF007FFFu);
  EXPECT_EQ(DebugColourFromVector(D3DXVECTOR3(0, 0, 0)), 0xFF000000u);
}

TEST_F(DebugDrawTest, CirclesSpheresAndArcsAreLines) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  SetEngineDevice(null.device, null.params);

  D3DXMATRIX frame;
  D3DXMatrixTranslation(&frame, 10, 20, 30);
  DebugDrawCircle(8, frame, 0xFFFFFFFFu, 5, true);
  std::vector<DebugVertex> half = FlushedLines(null.device);
  ASSERT_EQ(half.size(), 8u);  // four segments
  // Point 0 is (0, r, 0) from the centre; the half ends at the opposite point.
  EXPECT_NEAR(half[0].y, 25.0f, 1e-4f);
  EXPECT_NEAR(half[7].y, 15.0f, 1e-4f);
  DebugDrawCircle(0, frame, 0xFFFFFFFFu, 5, false);
  EXPECT_EQ(Draw().LineVertexCount(), 0u);

  DebugDrawSphere(D3DXVECTOR3(0, 0, 0), 2, 0xFFFFFFFFu);
  std::vector<DebugVertex> sphere = FlushedLines(null.device);
  ASSERT_EQ(sphere.size(), 48u);  // three circles of eight lines
  // The second circle lies in the y-z plane, the third in the x-z plane.
  for (int i = 16; i < 32; ++i) EXPECT_NEAR(sphere[i].x, 0.0f, 1e-4f);
  for (int i = 32; i < 48; ++i) EXPECT_NEAR(sphere[i].y, 0.0f, 1e-4f);
  for (const DebugVertex& v : sphere) EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.0f, 1e-4f);

  // An arc from and to points on the same side keeps the radius of `from`.
  const D3DXVECTOR3 centre(1, 1, 1);
  DebugDrawArc(centre, D3DXVECTOR3(11, 1, 1), D3DXVECTOR3(1, 4, 1), 6, D3DXVECTOR3(0, 1, 0));
  std::vector<DebugVertex> arc = FlushedLines(null.device);
  ASSERT_EQ(arc.size(), 12u);
  for (const DebugVertex& v : arc) {
    EXPECT_NEAR(std::sqrt((v.x - 1) * (v.x - 1) + (v.y - 1) * (v.y - 1) + (v.z - 1) * (v.z - 1)), 10.0f, 1e-3f);
    EXPECT_EQ(v.colour, 0xFF00FF00u);
  }
}

TEST_F(DebugDrawTest, TheFlushDrawsEachKindOnTheNullDevice) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  SetEngineDevice(null.device, null.params);
  // Only triangles: drawn, and the list empties.
  DebugDrawTriangle(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), 0xFFFF0000u);
  d3d9::ClearDeviceRecord(null.device);
  Draw().Flush();
  const auto& draws = d3d9::DeviceRecord(null.device).draws;
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(draws[0].primitiveCount, 1u);
  EXPECT_TRUE(draws[0].userMemory);
  EXPECT_EQ(draws[0].fvf, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
  EXPECT_EQ(draws[0].renderStates[D3DRS_LIGHTING], DWORD(FALSE));
  EXPECT_EQ(Draw().TriangleVertexCount(), 0u);
  EXPECT_TRUE(Draw().Ready());

  // Lines and two rectangles: one line draw, one fan per rectangle in its
  // colour through the texture factor, depth test back to less-equal.
  DebugDrawLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1), 0xFFFFFFFFu);
  Draw().AddRect(1, 2, 3, 4, 0xFF123456u);
  Draw().AddRect(5, 6, 7, 8, 0xFF654321u);
  d3d9::ClearDeviceRecord(null.device);
  Draw().Flush();
  const auto& more = d3d9::DeviceRecord(null.device).draws;
  ASSERT_EQ(more.size(), 3u);
  EXPECT_EQ(more[0].type, D3DPT_LINELIST);
  EXPECT_EQ(more[1].type, D3DPT_TRIANGLEFAN);
  EXPECT_EQ(more[1].renderStates[D3DRS_TEXTUREFACTOR], 0xFF123456u);
  EXPECT_EQ(more[1].renderStates[D3DRS_ZFUNC], DWORD(D3DCMP_ALWAYS));
  EXPECT_EQ(more[2].renderStates[D3DRS_TEXTUREFACTOR], 0xFF654321u);
  float corners[4][4];
  ASSERT_EQ(more[2].vertices.size(), sizeof corners);
  std::memcpy(corners, more[2].vertices.data(), sizeof corners);
  EXPECT_EQ(corners[1][0], 7.0f);
  EXPECT_EQ(corners[1][1], 6.0f);
  EXPECT_EQ(corners[3][0], 5.0f);
  EXPECT_EQ(corners[3][1], 8.0f);
  EXPECT_EQ(corners[0][3], 0.5f);
  DWORD zfunc = 0;
  null.device->GetRenderState(D3DRS_ZFUNC, &zfunc);
  EXPECT_EQ(zfunc, DWORD(D3DCMP_LESSEQUAL));

  // An empty frame draws nothing.
  d3d9::ClearDeviceRecord(null.device);
  Draw().Flush();
  EXPECT_EQ(d3d9::DeviceRecord(null.device).drawCount, 0);
}

// The scene's debug geometry goes through the dynamic vertex buffer,
// metres scaled to centimetres.
TEST_F(DebugDrawTest, TheSceneRenderableIsDrawnInCentimetres) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  SetEngineDevice(null.device, null.params);
  NxDebugRenderable r;
  r.points.push_back({NxVec3(1, 2, 3), 0x00FF00});
  for (int i = 0; i < 3; ++i) r.lines.push_back({NxVec3(0, 0, 0), NxVec3(float(i), 1, 0), 0xFF0000});
  d3d9::ClearDeviceRecord(null.device);
  Draw().DrawRenderable(r);
  const auto& draws = d3d9::DeviceRecord(null.device).draws;
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].type, D3DPT_POINTLIST);
  EXPECT_EQ(draws[0].primitiveCount, 1u);
  EXPECT_FALSE(draws[0].userMemory);
  EXPECT_EQ(draws[1].type, D3DPT_LINELIST);
  EXPECT_EQ(draws[1].primitiveCount, 3u);
  EXPECT_EQ(draws[1].startVertex, 1u);  // after the point in the shared buffer
  EXPECT_EQ(draws[1].stride, 16u);
  // The buffer holds the point at 100 times its position.
  IDirect3DVertexBuffer9* vb = nullptr;
  UINT offset = 0, stride = 0;
  null.device->GetStreamSource(0, &vb, &offset, &stride);
  ASSERT_NE(vb, nullptr);
  void* data = nullptr;
  ASSERT_EQ(vb->Lock(0, 16, &data, D3DLOCK_READONLY), D3D_OK);
  DebugVertex first;
  std::memcpy(&first, data, sizeof first);
  vb->Unlock();
  vb->Release();
  EXPECT_FLOAT_EQ(first.x, 100.0f);
  EXPECT_FLOAT_EQ(first.z, 300.0f);
  EXPECT_EQ(first.colour, 0xFF00FF00u);
  // Nothing to draw, nothing drawn.
  d3d9::ClearDeviceRecord(null.device);
  Draw().DrawRenderable(NxDebugRenderable());
  EXPECT_EQ(d3d9::DeviceRecord(null.device).drawCount, 0);
}

// The frame's physics debug drawing: the scene's own lines while the world
// visualises and is active, then the queued lists.
TEST_F(DebugDrawTest, TheFrameDrawsTheVisualisedSceneAndTheQueues) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  SetEngineDevice(null.device, null.params);
  PhysicsTestWorld physics;
  ASSERT_TRUE(physics.Ready());
  NxBoxShapeDesc box;
  box.dimensions = NxVec3(1, 1, 1);
  NxActorDesc desc;
  desc.shapes.pushBack(&box);
  ASSERT_NE(physics.world->scene()->createActor(desc), nullptr);
  NxPhysicsSDK& sdk = *physics.world->sdk();
  sdk.setParameter(NX_VISUALIZATION_SCALE, 1.0f);
  sdk.setParameter(NX_VISUALIZE_COLLISION_SHAPES, 1.0f);
  physics.world->startSimulation(1.0f / 60.0f);
  physics.world->fetchResults();
  DebugDrawLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), 0xFFFFFFFFu);

  auto sceneDraws = [&] {
    int n = 0;
    for (const auto& d : d3d9::DeviceRecord(null.device).draws) n += d.userMemory ? 0 : 1;
    return n;
  };
  // Not visualising: only the queued line.
  d3d9::ClearDeviceRecord(null.device);
  DrawPhysicsDebug();
  EXPECT_EQ(sceneDraws(), 0);
  EXPECT_EQ(d3d9::DeviceRecord(null.device).drawCount, 1);

  physics.world->m_visualize = true;
  d3d9::ClearDeviceRecord(null.device);
  DrawPhysicsDebug();
  EXPECT_GT(sceneDraws(), 0);
  // Stepping switched off ("nx_act 0"): the scene is not drawn.
  physics.world->m_active = false;
  d3d9::ClearDeviceRecord(null.device);
  DrawPhysicsDebug();
  EXPECT_EQ(sceneDraws(), 0);
}

// On the gl backend the queued rectangle and triangle reach the pixels.
TEST_F(DebugDrawTest, TheFlushDrawsOnTheGlBackend) {
  GlTestDevice gl;
  if (!gl.Open(64, 64)) GTEST_SKIP() << GlTestDevice::kNoGL;
  ASSERT_NE(gl.device, nullptr);
  SetEngineDevice(gl.device, gl.params);
  IDirect3DDevice9* d = gl.device;
  ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_VIEW, &identity);
  d->SetTransform(D3DTS_PROJECTION, &identity);
  d->SetRenderState(D3DRS_ZENABLE, FALSE);
  // A triangle over the left half in clip space, a rectangle at the right.
  DebugDrawTriangle(D3DXVECTOR3(-1, -1, 0.5f), D3DXVECTOR3(-1, 1, 0.5f), D3DXVECTOR3(0, 1, 0.5f), 0xFFFF0000u);
  Draw().AddRect(40, 8, 60, 30, 0xFF00FF00u);
  Draw().Flush();
  ASSERT_EQ(d->EndScene(), D3D_OK);
  ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(gl.Pixel(50, 20) & 0x00FFFFFFu, 0x0000FF00u);
  EXPECT_EQ(gl.Pixel(4, 8) & 0x00FFFFFFu, 0x00FF0000u);
  EXPECT_EQ(gl.Pixel(50, 50) & 0x00FFFFFFu, 0u);
}

}  // namespace
