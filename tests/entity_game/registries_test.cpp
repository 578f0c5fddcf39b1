// The update, draw and self-removal registries of the game object: objects
// enrol by being made and leave by being deleted, an object enrolled twice
// runs twice, self-removal after the updates, the log rows of the failure
// paths, and the game object's model requests and laser beams.
#include "persons/models/ModelDrawRequests.h"
#include "EntityFixture.h"
#include "entity/control/EntityMgr.h"
#include "entity/control/GameMgr.h"
#include "device/DeviceObjects.h"
#include "effects/DynamicLights.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/TextureTables.h"
#include "effects/VisualEffects.h"
#include "scene/WorldDraw.h"
#include "world/WorldLights.h"
#include "effects/particles/FireTable.h"
#include "scene/WorldDraw.h"
#include "NullTestDevice.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/CameraState.h"

#include <cmath>

namespace {

// Each callback appends its label to the shared Trace(), so a test checks which registry acted,
// and in what order, by comparing strings. Nothing here enrols the object: the three base classes
// do that, so one Thing sits in the update, draw and self-removal lists at once.
class Thing : public UpdatableEntity, public DrawableEntity, public SelfRemovableEntity {
 public:
  explicit Thing(const std::string& label) : m_label(label) {}
  // The row is written before the base destructors run, and it is how a test sees that a registry
  // deleted the object.
  ~Thing() override { Trace().push_back("delete " + m_label); }
  bool Update(float) override {
    Trace().push_back("update " + m_label);
    return true;
  }
  void Draw(float) override { Trace().push_back("draw " + m_label); }
  bool WantsRemoval() override { return done; }
  bool done = false;

 private:
  std::string m_label;
};

class RegistriesTest : public EntityTest {
 protected:
  // The registry pointer is fetched only after Init, and each test then works through it.
  void SetUp() override {
    EntityTest::SetUp();
    game()->Init();
    registries = game()->GetEntityMgr();
    ASSERT_NE(registries, nullptr);
  }
  void TearDown() override {
    game()->Release();
    EntityTest::TearDown();
  }
  EntityMgr* registries = nullptr;
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(RegistriesTest, UpdatesThenSelfRemovalInOneStep) {
  auto* a = new Thing("a");
  auto* b = new Thing("b");
  // Trace() is shared, so it is cleared just before each step whose rows are compared.
  Trace().clear();
  b->done = true;
  registries->Update(0.1f);
  EXPECT_EQ(Trace(), (V{"update a", "update b", "delete b"})) << "removed after every object was updated";
  Trace().clear();
  // The second step shows that b, deleted through the self-removal list, has left the update and
  // draw lists too.
  registries->Update(0.1f);
  registries->Draw(0.1f);
  EXPECT_EQ(Trace(), (V{"update a", "draw a"}));
  // Deleting a by hand must take it off the lists as well, or the next Update would call through a
  // dangling pointer.
  delete a;
  Trace().clear();
  registries->Update(0.1f);
  EXPECT_EQ(Trace(), V{});
}

TEST_F(RegistriesTest, TwiceEnrolledRunsTwiceAndOneUnrollRemovesIt) {
  auto* a = new Thing("a");
  // The constructor already enrolled a, so this adds a second entry; the registry does not filter
  // duplicates.
  registries->EnrollUpdatable(a);
  Trace().clear();
  registries->Update(0.1f);
  EXPECT_EQ(Trace(), (V{"update a", "update a"}));
  const size_t rows = LogRows("Can't unroll not enrolled updatable entity");
  // One call drops both entries, so the next Update leaves the trace empty rather than holding one
  // row.
  registries->UnrollUpdatable(a);
  Trace().clear();
  registries->Update(0.1f);
  EXPECT_EQ(Trace(), V{});
  delete a;  // its own unroll: not enrolled any more, one row
  EXPECT_EQ(LogRows("Can't unroll not enrolled updatable entity"), rows + 1);
}

TEST_F(RegistriesTest, FailurePathsAreLoggedForUpdatablesAndDrawablesOnly) {
  const size_t updatable = LogRows("Can't enroll empty updatable entity");
  const size_t drawable = LogRows("Can't enroll empty drawable entity");
  // A null self-removable is checked by the list's unchanged count, not by a log row.
  const size_t count = registries->SelfRemovableCount();
  registries->EnrollUpdatable(nullptr);
  registries->EnrollDrawable(nullptr);
  registries->EnrollSelfRemovable(nullptr);
  EXPECT_EQ(LogRows("Can't enroll empty updatable entity"), updatable + 1);
  EXPECT_EQ(LogRows("Can't enroll empty drawable entity"), drawable + 1);
  EXPECT_EQ(registries->SelfRemovableCount(), count);
  // This object lives on the stack, yet its constructor enrols it for self-removal, so it must be
  // unrolled before a registry could delete it.
  Thing outsider("x");
  const size_t drawRows = LogRows("Can't unroll not enrolled drawable entity");
  registries->UnrollDrawable(&outsider);
  // The first unroll succeeds and only this repeat logs, hence one new row for two calls.
  registries->UnrollDrawable(&outsider);
  registries->UnrollSelfRemovable(&outsider);
  registries->UnrollSelfRemovable(&outsider);
  EXPECT_EQ(LogRows("Can't unroll not enrolled drawable entity"), drawRows + 1);
  registries->UnrollUpdatable(&outsider);
}

TEST_F(RegistriesTest, ReleaseDeletesTheSelfRemovablesLeft) {
  // The pointer is dropped on purpose: the registry's Release does the deleting, in enrolment
  // order.
  new Thing("a");
  new Thing("b");
  Trace().clear();
  game()->Release();
  EXPECT_EQ(Trace(), (V{"delete a", "delete b"}));
  // A registry destroyed with objects still on its list reports and deletes them.
  const size_t rows = LogRows("SelfRemovableEntities list contains [2] elements");
  {
    // The inner block exists to run this registry's destructor at its closing brace, after the
    // trace has been cleared.
    EntityMgr own;
    Thing* c = new Thing("c");
    Thing* d = new Thing("d");
    own.EnrollSelfRemovable(c);
    own.EnrollSelfRemovable(d);
    Trace().clear();
  }
  EXPECT_EQ(Trace(), (V{"delete c", "delete d"}));
  EXPECT_EQ(LogRows("SelfRemovableEntities list contains [2] elements"), rows + 1);
  // Init again, so that TearDown's Release meets an initialised game object.
  game()->Init();
}

TEST_F(RegistriesTest, ModelRequestsHoldOneFramesWorthOnEveryPath) {
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const uint8_t savedMain = MainPassFlag;
  MainPassFlag = 1;
  for (int frame = 0; frame < 3; ++frame) {
    // The step posts two requests a frame, the frame's own passes one.
    PostModelDraw(ModelDrawRequest(-1, world));
    PostModelDraw(ModelDrawRequest(-1, world, 1, 128, 0, 0));
    // With MainPassFlag at 1 this starts a new list from the two posted requests, and the push
    // below makes three. If old rows stayed, the sizes would run 3, 6, 9.
    game()->DrawEntities(0.016f);
    ModelDrawList.push_back(ModelDrawRequest(-1, world));
    EXPECT_EQ(ModelDrawList.size(), 3u) << "frame " << frame;
  }
  // The second posted request has kind 1, so posts keep their order and come ahead of the one
  // pushed directly.
  EXPECT_EQ(ModelDrawList[1].kind, 1);
  // A mirror or capture pass draws the list without starting a new one.
  MainPassFlag = 0;
  game()->DrawEntities(0.016f);
  EXPECT_EQ(ModelDrawList.size(), 3u);
  MainPassFlag = savedMain;
  game()->Init();
  EXPECT_TRUE(ModelDrawList.empty()) << "Init empties the list";
}

TEST_F(RegistriesTest, LaserBeamsAreDrawnInBatchesTheBuffersHold) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 48)), D3D_OK);
  IDirect3DDevice9* const saved = RenderDevice.device;
  RenderDevice.device = null.device;
  const CameraStateRecord savedCamera = CameraState;
  CameraState = CameraStateRecord();
  LaserBeam beam;
  beam.start[2] = 500.0f;
  beam.direction[0] = 1.0f;
  beam.direction[2] = 0.0f;
  beam.length = 100.0f;
  beam.width = 2.0f;
  beam.colour = 0xFF20A040u;
  // Two full batches and a remainder of three beams. With a batch of 100 that is 203 beams, drawn
  // as 200, 200 and 6 triangles, two per beam.
  const size_t count = 2 * kLaserBeamBatch + 3;
  for (size_t i = 0; i < count; ++i) QueueLaserBeam(beam);
  // Clears the calls recorded so far, so the counts below cover this one Draw.
  d3d9::ClearDeviceRecord(null.device);
  FrameStatistics = FrameStatisticsRecord{};
  game()->Draw(0.016f);
  const d3d9::CallRecord& calls = d3d9::DeviceRecord(null.device);
  std::vector<UINT> batches;
  for (const d3d9::DrawRecord& d : calls.draws)
    if (d.userMemory) batches.push_back(d.primitiveCount);
  EXPECT_EQ(batches, (std::vector<UINT>{2 * kLaserBeamBatch, 2 * kLaserBeamBatch, 6}));
  EXPECT_EQ(LastLaserBeamStats().beams, count);
  EXPECT_EQ(FrameStatistics.vertices, int32_t(count * 4));
  EXPECT_EQ(FrameStatistics.polygons, int32_t(count * 2));
  ASSERT_FALSE(calls.draws.empty());
  const d3d9::DrawRecord& first = calls.draws.front();
  EXPECT_EQ(first.renderStates[D3DRS_SRCBLEND], DWORD(D3DBLEND_ONE)) << "additive";
  EXPECT_EQ(first.renderStates[D3DRS_ZWRITEENABLE], DWORD(FALSE));
  // The quad stands across the beam, facing the camera at the origin: its
  // corners lie the width above and below the beam.
  ASSERT_GE(first.vertices.size(), 6 * 24u);
  float y[6];
  // Vertices are 24 bytes apart, with y at byte 4 and the colour at byte 12. A width of 2 puts the
  // corners at y = 2 and y = -2, so the quad is 4 high.
  for (int k = 0; k < 6; ++k) std::memcpy(&y[k], first.vertices.data() + 24 * k + 4, 4);
  for (float v : y) EXPECT_NEAR(std::fabs(v), 2.0f, 1e-4f);
  uint32_t colour;
  std::memcpy(&colour, first.vertices.data() + 12, 4);
  EXPECT_EQ(colour, beam.colour);
  // The next frame has none: no batch, statistics untouched.
  d3d9::ClearDeviceRecord(null.device);
  FrameStatistics = FrameStatisticsRecord{};
  // Nothing was queued since the last Draw, so this passes only if that Draw emptied the beam
  // queue.
  game()->Draw(0.016f);
  EXPECT_EQ(d3d9::DeviceRecord(null.device).drawCount, 0);
  EXPECT_EQ(FrameStatistics.vertices, 0);
  // The device and camera are globals, so both are put back before the local null device goes out
  // of scope.
  RenderDevice.device = saved;
  CameraState = savedCamera;
}
