// The portal-quad buffer of the deferred chain: six positions (corners 0, 1,
// 2 and 0, 2, 3) for every portal that is neither disabled nor a light
// portal, in portal order, and their count; the buffer is never written past
// its size.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NullTestDevice.h"
#include "device/DeviceObjects.h"
#include "device/RenderDevice.h"
#include "scene/visibility/PortalQuads.h"
#include "world/LevelMapFile.h"

namespace {

MapPortal Portal(float x, uint8_t excluded, uint8_t kind) {
  MapPortal p{};
  const float corners[4][3] = {{x, 0, 0}, {x, 100, 0}, {x, 100, 50}, {x, 0, 50}};
  std::memcpy(p.corners, corners, sizeof corners);
  p.excluded = excluded;
  p.kind = kind;
  return p;
}

class PortalQuadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(null_.Open(NullTestDevice::Params(64, 48)), D3D_OK);
    RenderDevice.device = null_.device;
  }
  void TearDown() override {
    SafeRelease(MapPortalVertexBuffer);
    MapPositionBufferSize = 0;
    MapPortals.clear();
    MapPortalCount = 0;
    PortalQuadVertexCount = 0;
    RenderDevice.device = nullptr;
  }
  // The map's portals and a buffer of `quads` quads, as the map reader makes it.
  void Load(const std::vector<MapPortal>& portals, uint32_t quads) {
    MapPortals = portals;
    MapPortalCount = uint32_t(portals.size());
    SafeRelease(MapPortalVertexBuffer);
    MapPositionBufferSize = int32_t(72 * quads);
    if (quads) {
      ASSERT_EQ(null_.device->CreateVertexBuffer(UINT(MapPositionBufferSize), D3DUSAGE_WRITEONLY, D3DFVF_XYZ,
                                                 D3DPOOL_DEFAULT, &MapPortalVertexBuffer, nullptr),
                D3D_OK);
    }
  }
  std::vector<float> Contents() {
    std::vector<float> out(size_t(MapPositionBufferSize) / 4);
    void* data = nullptr;
    if (!MapPortalVertexBuffer || FAILED(MapPortalVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY))) return {};
    std::memcpy(out.data(), data, out.size() * 4);
    MapPortalVertexBuffer->Unlock();
    return out;
  }
  NullTestDevice null_;
};

TEST_F(PortalQuadsTest, EnabledOrdinaryPortalsTakeSixVerticesEach) {
  struct Case {
    const char* name;
    std::vector<MapPortal> portals;
    uint32_t vertices;
    std::vector<float> xs;  // the x of each written quad, in order
  };
  const Case cases[] = {
      {"no portals", {}, 0, {}},
      {"one portal", {Portal(10, 0, 0)}, 6, {10}},
      {"a disabled portal is skipped", {Portal(10, 1, 0), Portal(20, 0, 0)}, 6, {20}},
      {"a light portal is skipped", {Portal(10, 0, 1), Portal(20, 0, 0), Portal(30, 0, 0)}, 12, {20, 30}},
      {"only disabled and light portals", {Portal(10, 1, 0), Portal(20, 0, 1)}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t plain = 0;
    for (const MapPortal& p : c.portals) plain += p.kind == 0 ? 1 : 0;
    Load(c.portals, plain);
    EXPECT_EQ(FillPortalQuads(), c.vertices);
    EXPECT_EQ(PortalQuadVertexCount, c.vertices);
    const std::vector<float> data = Contents();
    for (size_t q = 0; q < c.xs.size(); ++q) {
      // Corners 0, 1, 2 and 0, 2, 3 of the portal.
      const float want[6][3] = {{c.xs[q], 0, 0},   {c.xs[q], 100, 0}, {c.xs[q], 100, 50},
                                {c.xs[q], 0, 0},   {c.xs[q], 100, 50}, {c.xs[q], 0, 50}};
      for (int v = 0; v < 6; ++v)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(data[q * 18 + v * 3 + k], want[v][k]) << "quad " << q << " vertex " << v;
    }
  }
}

// A portal enabled after the buffer was sized (a script's "enablePortal" on
// a portal that was counted) still fits; a buffer too small for every portal
// is filled to its end and no further.
TEST_F(PortalQuadsTest, NeverWritesPastTheBuffer) {
  Load({Portal(10, 0, 0), Portal(20, 0, 0), Portal(30, 0, 0)}, 2);
  EXPECT_EQ(FillPortalQuads(), 12u);
  Load({Portal(10, 0, 0)}, 0);
  EXPECT_EQ(FillPortalQuads(), 0u);
}

TEST_F(PortalQuadsTest, CountStartsOverEachFrame) {
  Load({Portal(10, 0, 0), Portal(20, 0, 0)}, 2);
  EXPECT_EQ(FillPortalQuads(), 12u);
  MapPortals[0].excluded = 1;  // "disablePortal"
  EXPECT_EQ(FillPortalQuads(), 6u);
  EXPECT_EQ(Contents()[0], 20.0f);
}

}  // namespace
