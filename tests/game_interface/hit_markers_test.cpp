// The hit-direction markers over the game: each hit on the hero shows the
// fire-direction picture at the screen centre, 256 pixels square, turned
// toward where the shot came from as the camera sees it, fading out over a
// second; at most four at a time, the oldest making way.
#include <cmath>
#include <cstring>
#include <vector>

#include "InterfaceFixture.h"
#include "game/HudMessages.h"
#include "game/Interface.h"
#include "game/InterfaceFrame.h"
#include "platform/d3d9/d3d9_testing.h"
#include "render/SceneSetup.h"
#include "render/ScreenDraw.h"
#include "render/TextureTables.h"
#include "render/WorldDraw.h"

namespace {

using ifacetest::InterfaceGame;

float g_now = 0.0f;
float Now() { return g_now; }

constexpr float kPi = 3.14159265f;

struct MarkerDraw {
  float centreX, centreY, width, angle;  // angle of the top edge, radians clockwise
  uint32_t alpha;
};

class HitMarkersTest : public InterfaceGame {
 protected:
  void SetUp() override {
    InterfaceGame::SetUp();
    // A 64 x 64 picture: the markers are drawn 256 pixels square whatever its size.
    ASSERT_TRUE(game.Write("textures/interface/fire_direction.dds",
                           texfiles::DdsHeader(texfiles::Argb(64, 64)) +
                               texfiles::ArgbBytes(std::vector<uint32_t>(64 * 64, 0xFFFFFFFFu))));
    savedSlot_ = FireDirectionTexture;
    FireDirectionTexture = CreateMdlTexture("textures/interface/fire_direction.dds", 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 1);
    ASSERT_GE(FireDirectionTexture, 0);
    savedView_ = FrameViewMatrix;
    D3DXMatrixIdentity(&FrameViewMatrix);  // the camera looks along +z, its right is +x
    g_now = 50.0f;
    SetHudClockForTests(Now);
    ClearHitDirectionMarkers();
  }
  void TearDown() override {
    ClearHitDirectionMarkers();
    SetHudClockForTests(nullptr);
    ReleaseModelTexture(FireDirectionTexture);
    FireDirectionTexture = savedSlot_;
    FrameViewMatrix = savedView_;
    InterfaceGame::TearDown();
  }

  // The markers one frame draws, in the order drawn.
  std::vector<MarkerDraw> Draw() {
    d3d9::ClearDeviceRecord(null.device);
    DrawHitDirectionMarkers();
    std::vector<MarkerDraw> out;
    for (const d3d9::DrawRecord& d : d3d9::DeviceRecord(null.device).draws) {
      ScreenVertex v[4];
      if (d.vertices.size() < sizeof v) continue;
      std::memcpy(v, d.vertices.data(), sizeof v);
      MarkerDraw m;
      m.centreX = (v[0].x + v[2].x) / 2.0f;
      m.centreY = (v[0].y + v[2].y) / 2.0f;
      m.width = std::hypot(v[1].x - v[0].x, v[1].y - v[0].y);
      m.angle = std::atan2(v[1].y - v[0].y, v[1].x - v[0].x);
      m.alpha = d.renderStates[D3DRS_TEXTUREFACTOR] >> 24;
      EXPECT_EQ(d.renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));
      EXPECT_EQ(d.textures[0], ModelTextureTable[FireDirectionTexture].texture);
      out.push_back(m);
    }
    return out;
  }
  static void Hit(float x, float y, float z) {
    const float flight[3] = {x, y, z};
    AddHitDirectionMarker(flight);
  }

 private:
  int32_t savedSlot_ = -1;
  D3DXMATRIX savedView_;
};

// The marker turns toward the shot's origin: ahead of the camera is up on
// the screen, its right is right; a camera turned about y turns the markers
// with it, and height plays no part.
TEST_F(HitMarkersTest, TheMarkerPointsWhereTheShotCameFrom) {
  D3DXMATRIX turned;
  D3DXMatrixRotationY(&turned, kPi / 2);  // a camera looking along +x: its right is -z
  D3DXMATRIX viewTurned;
  D3DXMatrixTranspose(&viewTurned, &turned);
  const struct {
    const char* what;
    float flight[3];
    bool turnedCamera;
    float angle;
  } cases[] = {
      {"from ahead", {0, 0, -1}, false, 0.0f},
      {"from the right", {-3, 0, 0}, false, kPi / 2},
      {"from the left", {1, 0, 0}, false, -kPi / 2},
      {"from behind and above", {0, -5, 2}, false, kPi},
      {"from ahead and to the right", {-1, 0, -1}, false, kPi / 4},
      {"from +x with the camera looking along +x", {-1, 0, 0}, true, 0.0f},
      {"from +z, on that camera's left", {0, 0, -1}, true, -kPi / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearHitDirectionMarkers();
    FrameViewMatrix = c.turnedCamera ? viewTurned : D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Hit(c.flight[0], c.flight[1], c.flight[2]);
    const std::vector<MarkerDraw> drawn = Draw();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].centreX, 512.0f, 0.01f);
    EXPECT_NEAR(drawn[0].centreY, 384.0f, 0.01f);
    EXPECT_NEAR(drawn[0].width, 256.0f, 0.01f);
    const float diff = std::remainder(drawn[0].angle - c.angle, 2 * kPi);
    EXPECT_NEAR(diff, 0.0f, 1e-4f) << drawn[0].angle;
  }
  // A shot straight down has no way on the ground: the marker stays upright.
  ClearHitDirectionMarkers();
  Hit(0, -1, 0);
  ASSERT_EQ(Draw().size(), 1u);
  EXPECT_NEAR(Draw()[0].angle, 0.0f, 1e-6f);
}

TEST_F(HitMarkersTest, EachMarkerFadesOutOverASecond) {
  Hit(0, 0, -1);
  const struct {
    float age;
    int drawn;
    uint32_t alpha;
  } cases[] = {{0.0f, 1, 255}, {0.25f, 1, 191}, {0.5f, 1, 127}, {0.99f, 1, 2}, {1.0f, 0, 0}, {3.0f, 0, 0}};
  for (const auto& c : cases) {
    g_now = 50.0f + c.age;
    const std::vector<MarkerDraw> drawn = Draw();
    ASSERT_EQ(int(drawn.size()), c.drawn) << c.age;
    if (c.drawn) EXPECT_EQ(drawn[0].alpha, c.alpha) << c.age;
  }
}

TEST_F(HitMarkersTest, FourAtATimeAndTheOldestMakesWay) {
  const float flights[5][3] = {{0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {-1, 0, -1}};
  for (int i = 0; i < 5; ++i) {
    g_now = 50.0f + 0.1f * float(i);
    Hit(flights[i][0], flights[i][1], flights[i][2]);
  }
  std::vector<MarkerDraw> drawn = Draw();
  ASSERT_EQ(drawn.size(), 4u);
  // The first hit (from ahead, angle 0) is gone; the fifth (angle pi/4) is fresh.
  bool fifth = false;
  for (const MarkerDraw& m : drawn) {
    EXPECT_GT(std::fabs(m.angle), 0.1f) << "the oldest marker was replaced";
    if (std::fabs(m.angle - kPi / 4) < 1e-4f) {
      fifth = true;
      EXPECT_EQ(m.alpha, 255u);
    }
  }
  EXPECT_TRUE(fifth);
  // A faded marker's place is taken before a showing one's.
  g_now = 51.15f;  // the second hit (set at 50.1) is over, the third (50.2) still shows
  Hit(0, 0, -1);
  drawn = Draw();
  ASSERT_EQ(drawn.size(), 4u);
}

TEST_F(HitMarkersTest, NothingShowsWithoutAHitAPictureOrASaneDirection) {
  EXPECT_TRUE(Draw().empty());
  const float nan = std::nanf("");
  Hit(nan, 0, 1);
  Hit(0, INFINITY, 0);
  EXPECT_TRUE(Draw().empty()) << "a direction that is not a number sets nothing";
  // A new level's clock starts again below the time a marker was set.
  Hit(0, 0, -1);
  g_now = 2.0f;
  EXPECT_TRUE(Draw().empty());
  g_now = 50.5f;
  ClearHitDirectionMarkers();
  EXPECT_TRUE(Draw().empty()) << "the level start took it off";
  // Without the picture nothing is drawn.
  Hit(0, 0, -1);
  const int32_t slot = FireDirectionTexture;
  FireDirectionTexture = -1;
  EXPECT_TRUE(Draw().empty());
  FireDirectionTexture = slot;
  ASSERT_TRUE(game.Write("textures/interface/fire_direction.dds", "not a picture"));
  ReleaseModelTexture(slot);
  FireDirectionTexture = CreateMdlTexture("textures/interface/fire_direction.dds", 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 1);
  EXPECT_TRUE(Draw().empty()) << "a damaged picture";
}

}  // namespace
