// Bodies with models of their own (crack pieces, tool items) drawn at their
// physics poses: at once on the forward path, as a frame request in the
// deferred mode; nothing for model -1 or a box outside the view.
#include <cmath>
#include <cstring>

#include "CrackPiecesFixture.h"
#include "entity/control/GameMgr.h"
#include "persons/models/ModelDrawRequests.h"
#include "physics/bodies/BodyModelDraw.h"
#include "physics/level/LevelObjectBreaking.h"
#include "core/Config.h"
#include "device/ViewFrustum.h"
#include "scene/WorldDraw.h"

namespace {

// The frame's plane block sees everything with x <= maxX (cm).
void ViewUpToX(float maxX) {
  VisibilityPlanes.assign(kPortalSlotBase, PlaneSlot());
  for (uint32_t s = 0; s < kPortalSlotBase; ++s) {
    VisibilityPlanes[s].plane = D3DXPLANE(0, 0, 0, 1);
    VisibilityPlanes[s].pointTerm = -1;
  }
  VisibilityPlanes[kViewSlot + 2].plane = D3DXPLANE(-1, 0, 0, maxX);
  VisibilityPlanes[kViewSlot + 2].pointTerm = -maxX;
}

// Where `world` (a row-vector matrix) puts the local point p.
NxVec3 Apply(const float world[16], const NxVec3& p) {
  return NxVec3(p.x * world[0] + p.y * world[4] + p.z * world[8] + world[12],
                p.x * world[1] + p.y * world[5] + p.z * world[9] + world[13],
                p.x * world[2] + p.y * world[6] + p.z * world[10] + world[14]);
}

// Where a body at `pose` (metres) with its model scaled by `scale` draws the
// model's local point p (cm).
NxVec3 Expected(const NxMat34& pose, const float scale[3], const NxVec3& p) {
  return pose.M * NxVec3(p.x * scale[0], p.y * scale[1], p.z * scale[2]) + pose.t * 100.0f;
}

void ExpectPlacedAt(const float world[16], const NxMat34& pose, const float scale[3]) {
  for (const NxVec3& p : {NxVec3(0, 0, 0), NxVec3(10, 0, 0), NxVec3(0, 10, 0), NxVec3(0, 0, 10)}) {
    const NxVec3 got = Apply(world, p), want = Expected(pose, scale, p);
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
  }
}

class BodyModelDrawTest : public CrackPiecesTest {
 protected:
  void SetUp() override {
    CrackPiecesTest::SetUp();
    if (HasFatalFailure()) return;
    savedDeferred = NewRendererSwitch;
    MainPassFlag = 1;
    CaptureViewFlag = 0;
    ViewUpToX(1000.0f);
    ModelDrawList.clear();
    ModelDrawCalls.clear();
  }
  void TearDown() override {
    NewRendererSwitch = savedDeferred;
    VisibilityPlanes.clear();
    ModelDrawList.clear();
    ModelDrawCalls.clear();
    CrackPiecesTest::TearDown();
  }
  // The draws of `model` this frame, forward and queued.
  size_t DrawsOf(int model) const {
    size_t n = 0;
    for (const ModelDrawCall& c : ModelDrawCalls) n += c.model == model;
    return n;
  }
  size_t RequestsOf(int model) const {
    size_t n = 0;
    for (const ModelDrawRequest& r : ModelDrawList) n += r.model == model;
    return n;
  }
  uint8_t savedDeferred = 0;
};

}  // namespace

TEST_F(BodyModelDrawTest, DrawsAtThePoseWithTheScaleOnlyForAModelInView) {
  NxMat34 pose;
  pose.M.rotY(0.6f);
  pose.t = NxVec3(1.0f, 2.0f, -3.0f);
  const float scale[3] = {2.0f, 1.0f, 0.5f};
  BodyBounds inView, outOfView;
  for (int k = 0; k < 3; ++k) {
    inView.min[k] = pose.t[k] * 100.0f - 20.0f;
    inView.max[k] = pose.t[k] * 100.0f + 20.0f;
    outOfView.min[k] = 2000.0f;
    outOfView.max[k] = 2100.0f;
  }
  struct Case {
    const char* name;
    uint8_t deferred;
    bool noModel;
    bool outside;
    size_t drawn;
  };
  const Case cases[] = {
      {"forward, in view", 0, false, false, 1},   {"deferred, in view", 1, false, false, 1},
      {"forward, off view", 0, false, true, 0},   {"deferred, off view", 1, false, true, 0},
      {"forward, model -1", 0, true, false, 0},   {"deferred, model -1", 1, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDrawList.clear();
    ModelDrawCalls.clear();
    NewRendererSwitch = c.deferred;
    DrawBodyModel(c.noModel ? -1 : pieceModel, scale, pose, c.outside ? outOfView : inView);
    // The forward path draws at once and posts nothing; the deferred mode posts only.
    EXPECT_EQ(ModelDrawCalls.size(), c.deferred ? 0u : c.drawn);
    EXPECT_EQ(ModelDrawList.size(), c.deferred ? c.drawn : 0u);
    if (c.drawn == 0) continue;
    const float* world = c.deferred ? ModelDrawList[0].world : ModelDrawCalls[0].state.worldMatrix;
    ExpectPlacedAt(world, pose, scale);
    if (c.deferred) {
      EXPECT_EQ(ModelDrawList[0].model, pieceModel);
      EXPECT_EQ(ModelDrawList[0].kind, 0);
    }
  }
}

TEST_F(BodyModelDrawTest, TheRequestCarriesTheModelsOverlayAndTheDrawLeavesTheRecordAsItWas) {
  ModelRecord* m = GetModel(pieceModel);
  m->draw.shieldOn = 1;
  m->draw.shieldColour = 0x11223344u;
  m->draw.shieldWidth = 0.25f;
  m->draw.colour = 0xFF102030u;
  NxMat34 pose;
  pose.t = NxVec3(0.5f, 0.0f, 0.0f);
  const float unit[3] = {1, 1, 1};
  BodyBounds box;
  for (int k = 0; k < 3; ++k) {
    box.min[k] = -10.0f;
    box.max[k] = 60.0f;
  }
  NewRendererSwitch = 1;
  DrawBodyModel(pieceModel, unit, pose, box);
  ASSERT_EQ(ModelDrawList.size(), 1u);
  EXPECT_EQ(ModelDrawList[0].overlayOn, 1);
  EXPECT_EQ(static_cast<uint32_t>(ModelDrawList[0].overlayValue), 0x11223344u);
  EXPECT_FLOAT_EQ(ModelDrawList[0].overlayLevel, 0.25f);

  // Drawing the request hands the overlay to the model for that draw only.
  m->draw.shieldOn = 0;
  DrawModelRequestsOfKind(0);
  ASSERT_EQ(ModelDrawCalls.size(), 1u);
  EXPECT_EQ(ModelDrawCalls[0].state.shieldOn, 1);
  EXPECT_EQ(ModelDrawCalls[0].state.shieldColour, 0x11223344u);
  EXPECT_NEAR(ModelDrawCalls[0].state.worldMatrix[12], 50.0f, 1e-4f);
  EXPECT_EQ(ModelDrawCalls[0].state.colour, 0xFFFFFFFFu) << "a one-off draw starts from a clean state";
  EXPECT_EQ(m->draw.shieldOn, 0);
  EXPECT_EQ(m->draw.colour, 0xFF102030u);
  // A hidden request draws nothing.
  ModelDrawCalls.clear();
  ModelDrawList[0].hidden = 1;
  DrawModelRequestsOfKind(0);
  EXPECT_TRUE(ModelDrawCalls.empty());
}

TEST_F(BodyModelDrawTest, CrackPiecesOfABrokenObjectAreDrawnOnceAFrameAtTheirBodiesWithTheObjectsScale) {
  for (float& s : NakModels.rows[0].scale) s = 1.5f;
  ModelRecord* crate = GetModel(crateModel);
  ModelAttachment a;
  a.record[0] = 1;
  a.slot = 0;
  a.model = pieceModel;
  crate->Attachments = {a};
  ASSERT_NE(LevelBody(0), nullptr);
  ASSERT_TRUE(BreakLevelObject(0));
  ASSERT_EQ(world->m_pendingDebris.size(), 1u);
  ASSERT_EQ(world->m_pendingDebris[0].Spawn(), 1);
  ASSERT_EQ(world->m_levelDynBodies.size(), 1u);
  GameDynamicBody* piece = world->m_levelDynBodies[0];
  Step(20);  // the piece falls and turns away from where it was made
  const float scale[3] = {1.5f, 1.5f, 1.5f};

  for (uint8_t deferred : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(deferred ? "deferred" : "forward");
    NewRendererSwitch = deferred;
    ModelDrawCalls.clear();
    // One drawn frame: the bodies follow their actors, then the frame's requests are drawn.
    game()->DrawEntities(1.0f / 60.0f);
    const NxMat34 pose = piece->m_actor->getGlobalPose();
    EXPECT_EQ(DrawsOf(pieceModel), 1u);
    EXPECT_EQ(RequestsOf(pieceModel), deferred ? 1u : 0u);
    ASSERT_FALSE(ModelDrawCalls.empty());
    ExpectPlacedAt(ModelDrawCalls.back().state.worldMatrix, pose, scale);
    // The crate itself is gone: nothing else is drawn.
    EXPECT_EQ(DrawsOf(crateModel), 0u);
  }
  // A second frame does not draw the first frame's requests again.
  ModelDrawCalls.clear();
  game()->DrawEntities(1.0f / 60.0f);
  EXPECT_EQ(DrawsOf(pieceModel), 1u);
  EXPECT_EQ(RequestsOf(pieceModel), 1u);

  // Off the view: not drawn, not posted.
  ViewUpToX(-5000.0f);
  ModelDrawCalls.clear();
  game()->DrawEntities(1.0f / 60.0f);
  EXPECT_EQ(DrawsOf(pieceModel), 0u);
  EXPECT_EQ(RequestsOf(pieceModel), 0u);
}
