// The deferred chain's choice of visible world lights and its screen quad:
// which lights reach the light passes (kind, state, colour, view, distance
// limit), which cube faces of a shadow-casting omni light are rendered, the
// spot lights' up vectors, and the corners and view rays of the quad.
#include <memory>

#include "../render_visibility/visibility_test_util.h"
#include "scene/DeferredPasses.h"
#include "world/WorldLights.h"
#include "scene/visibility/FrameVisibility.h"

namespace {

class LightClassification : public VisibilityTest {
 protected:
  void SetUp() override {
    VisibilityTest::SetUp();
    savedDistance_ = cv::light_disable_dist;
    UsePortals({});
    Look({0, 0, 0}, {0, 0, 1});
    SetupFrameVisibility();
    WorldLightList().clear();
  }
  void TearDown() override {
    WorldLightList().clear();
    cv::light_disable_dist = savedDistance_;
    VisibilityTest::TearDown();
  }
  static WorldLight& Add(float x, float y, float z, float radius) {
    auto l = std::make_unique<WorldLight>(ZeroWorldLight());
    l->Enabled = 1;
    l->Position[0] = x;
    l->Position[1] = y;
    l->Position[2] = z;
    l->AttenEnd = radius;
    l->CurrentColour[0] = l->CurrentColour[1] = l->CurrentColour[2] = 1.0f;
    l->VisibleThisFrame = 1;  // stale from an earlier frame
    WorldLightList().push_back(std::move(l));
    return *WorldLightList().back();
  }
  float savedDistance_ = 0;
};

TEST_F(LightClassification, OmniLightsByStateColourViewAndDistance) {
  cv::light_disable_dist = 400.0f;
  struct Case {
    const char* name;
    float z;
    void (*change)(WorldLight&);
    uint8_t visible;
  };
  const Case cases[] = {
      {"in view at the distance limit", 500, nullptr, 1},
      {"one unit beyond the limit", 501, nullptr, 0},
      {"behind the camera", -500, nullptr, 0},
      {"black", 300, [](WorldLight& l) { l.CurrentColour[0] = l.CurrentColour[1] = l.CurrentColour[2] = 0; }, 0},
      {"directional", 300, [](WorldLight& l) { l.LightKind = 1; }, 0},
      {"removed", 300, [](WorldLight& l) { l.Removed = 1; }, 0},
      {"effect kind 8", 300, [](WorldLight& l) { l.EffectKind = 8; }, 0},
      {"disabled", 300, [](WorldLight& l) { l.Enabled = 0; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldLightList().clear();
    WorldLight& l = Add(0, 0, c.z, 100);
    if (c.change) c.change(l);
    ClassifyWorldLights(D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(l.VisibleThisFrame, c.visible);
  }
  WorldLightList().clear();
  WorldLight& l = Add(0, 0, 500, 100);
  ClassifyWorldLights(D3DXVECTOR3(0, 0, 0));
  EXPECT_FLOAT_EQ(l.ViewDistance, 400.0f);
}

// A shadow-casting light just left of the view: only the faces whose
// pyramids reach into the view are rendered.
TEST_F(LightClassification, ShadowCastingOmniLightTestsEachCubeFace) {
  cv::light_disable_dist = 5000.0f;
  WorldLight& l = Add(-150, 0, 100, 100);
  l.ShadowMode = 1;
  ClassifyWorldLights(D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(l.VisibleThisFrame, 1);
  EXPECT_EQ(l.FaceVisible[0], 1);  // +X looks into the view
  EXPECT_EQ(l.FaceVisible[1], 0);  // -X looks away from it
  WorldLight& far = Add(-2000, 0, 100, 100);
  far.ShadowMode = 1;
  far.FaceVisible[0] = 1;
  ClassifyWorldLights(D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(far.VisibleThisFrame, 0);
}

TEST_F(LightClassification, SpotLightsByTheirCone) {
  cv::light_disable_dist = 5000.0f;
  struct Case {
    const char* name;
    float pointsX;  // the world direction's x
    uint8_t visible;
  };
  for (const Case& c : {Case{"pointing into the view", 1, 1}, Case{"pointing away", -1, 0}}) {
    SCOPED_TRACE(c.name);
    WorldLightList().clear();
    WorldLight& l = Add(-300, 0, 100, 200);
    l.LightKind = 2;
    l.CosOuter = 0.9f;
    l.InitialAttenEnd = 300;
    l.Direction[0] = -c.pointsX;  // stored reversed
    ClassifyWorldLights(D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(l.VisibleThisFrame, c.visible);
  }
}

TEST(DeferredLights, SpotDirectionAndUpVector) {
  WorldLight l = ZeroWorldLight();
  l.Direction[1] = 1;  // looks straight down
  const D3DXVECTOR3 down = SpotLightDirection(l);
  EXPECT_NEAR(down.y, -1.0f, 1e-6f);
  const D3DXVECTOR3 upDown = LightUpVector(down);
  EXPECT_EQ(upDown.z, 1.0f);
  EXPECT_EQ(LightUpVector(D3DXVECTOR3(0, 1, 0)).z, -1.0f);
  EXPECT_EQ(LightUpVector(D3DXVECTOR3(1, 0, 0)).y, 1.0f);
  // A yaw of a quarter turn in the second rotation turns +z to +x.
  l.Direction[1] = 0;
  l.Direction[2] = -1;
  l.RotationAngles[1] = 1.5707964f;
  const D3DXVECTOR3 turned = SpotLightDirection(l);
  EXPECT_NEAR(turned.x, 1.0f, 1e-5f);
  EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
}

TEST(DeferredScreenQuad, CornersRaysAndNoiseTiling) {
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  DeferredQuadVertex q[4];
  BuildDeferredScreenQuad(800, 600, 90, 1000, 800.0f / 600, identity, q);
  const float t = 1000.0f, a = 800.0f / 600;
  struct Expected {
    float x, y, u, v, rx, ry;
  };
  const Expected e[4] = {{-0.5f, 599.5f, 0, 1, -a * t, -t},
                         {-0.5f, -0.5f, 0, 0, -a * t, t},
                         {799.5f, -0.5f, 1, 0, a * t, t},
                         {799.5f, 599.5f, 1, 1, a * t, -t}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(q[i].x, e[i].x);
    EXPECT_EQ(q[i].y, e[i].y);
    EXPECT_EQ(q[i].z, 0.0001f);
    EXPECT_EQ(q[i].rhw, 0.0001f);
    EXPECT_EQ(q[i].u, e[i].u);
    EXPECT_EQ(q[i].v, e[i].v);
    EXPECT_NEAR(q[i].ray[0], e[i].rx, 0.05f);
    EXPECT_NEAR(q[i].ray[1], e[i].ry, 0.05f);
    EXPECT_FLOAT_EQ(q[i].ray[2], 1000.0f);
    EXPECT_FLOAT_EQ(q[i].noiseU, e[i].u * 800 / 64);
    EXPECT_FLOAT_EQ(q[i].noiseV, e[i].v * 600 / 64);
  }
  // The rays are turned into world orientation: a camera turned to look
  // along +x sends the centre of the quad along +x.
  D3DXMATRIX yaw;
  D3DXMatrixRotationY(&yaw, 1.5707964f);
  BuildDeferredScreenQuad(800, 600, 90, 1000, 1, yaw, q);
  const float cx = 0.25f * (q[0].ray[0] + q[1].ray[0] + q[2].ray[0] + q[3].ray[0]);
  EXPECT_NEAR(cx, 1000.0f, 0.1f);
}

}  // namespace
