// Spent cartridge cases: lifetime and the last draw, the full table, the
// high-water mark, flight under the cases' own small gravity, the bounce off
// the level with its hit sound, cases that cannot be drawn, and the main
// hero's cases drawn with their own projection.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/MeshWriter.h"
#include "BlankVoices.h"
#include "WeaponEffectsFixture.h"
#include "game/weapons/CartridgeCases.h"
#include "scene/SceneSetup.h"

namespace {

const char* const kCaseModelFiles[kCartridgeCaseKinds] = {
    "models/predmet/clip/shotgun_gilza.msh",
    "models/predmet/clip/pp-2000_gilza.msh",
    "models/predmet/clip/0102_gilza_9mm.msh",
};

class CartridgeCaseTest : public WeaponEffectsTest {
 protected:
  void SetUp() override {
    WeaponEffectsTest::SetUp();
    for (const char* file : kCaseModelFiles) RegisterSceneModel(file, ModelRecord());
    InitCartridgeCases();
  }
  void TearDown() override {
    InitCartridgeCases();  // the next test starts from an empty table
    WeaponEffectsTest::TearDown();
  }

  // A case thrown from (x, 0, 0) along +x at 100 units per second.
  static int Spawn(float x = 0.0f, int owner = -1, uint8_t kind = 0) {
    const float start[3] = {x, 0.0f, 0.0f}, target[3] = {x + 10.0f, 0.0f, 0.0f};
    return SpawnCartridgeCase(start, target, 100.0f, kind, owner);
  }
  static CartridgeCase& Slot(int i) { return CartridgeCases().slots[i]; }
  // One frame's step; the number of case models drawn in it.
  static size_t Step() {
    ModelDrawCalls.clear();
    UpdateAndDrawCartridgeCases();
    return ModelDrawCalls.size();
  }
};

TEST_F(CartridgeCaseTest, CaseIsDrawnInTheFrameItsAgePassesFiveSecondsAndGoneAfter) {
  const struct {
    double age;
    bool flyingAfter;
  } frames[] = {{4.5, true}, {5.0, true}, {5.25, false}};
  SetClock(100.0);
  ASSERT_EQ(Spawn(), 0);
  for (const auto& f : frames) {
    SCOPED_TRACE(f.age);
    SetClock(100.0 + f.age);
    EXPECT_EQ(Step(), 1u) << "drawn in this frame";
    EXPECT_EQ(Slot(0).active != 0, f.flyingAfter);
  }
  SetClock(105.5);
  EXPECT_EQ(Step(), 0u);
  EXPECT_EQ(CartridgeCases().highWater, 0u);
}

TEST_F(CartridgeCaseTest, FullTableRefusesTheNextCaseAndAFreedSlotIsTakenFirst) {
  for (int i = 0; i < kCartridgeCaseSlots; ++i) ASSERT_EQ(Spawn(float(i)), i);
  EXPECT_EQ(Spawn(), -1);
  EXPECT_EQ(CartridgeCases().highWater, uint32_t(kCartridgeCaseSlots));
  Slot(7).active = 0;
  EXPECT_EQ(Spawn(), 7);
  EXPECT_EQ(Spawn(), -1);
}

// Cases in slots 0 and 1, born at 0 s and 3 s: only the expiry of the
// topmost slot lowers the mark, and by one slot.
TEST_F(CartridgeCaseTest, HighWaterMarkDropsOnlyWhenTheTopmostSlotExpires) {
  SetClock(0.0);
  ASSERT_EQ(Spawn(), 0);
  SetClock(3.0);
  ASSERT_EQ(Spawn(), 1);
  const struct {
    double clock;
    size_t drawn;
    uint32_t mark;
  } frames[] = {{4.0, 2, 2}, {5.5, 2, 2}, {8.5, 1, 1}, {9.0, 0, 1}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.clock);
    SetClock(f.clock);
    EXPECT_EQ(Step(), f.drawn);
    EXPECT_EQ(CartridgeCases().highWater, f.mark);
  }
  EXPECT_EQ(Spawn(), 0);
  EXPECT_EQ(CartridgeCases().highWater, 1u);
}

TEST_F(CartridgeCaseTest, CaseFliesTowardsTheTargetSinkingSlowlyAndTumbling) {
  const float start[3] = {10, 20, 30}, target[3] = {13, 24, 30};  // direction (0.6, 0.8, 0)
  ASSERT_EQ(SpawnCartridgeCase(start, target, 50.0f, 1, -1), 0);
  const CartridgeCase before = Slot(0);
  EXPECT_FLOAT_EQ(before.velocity[0], 30.0f);
  EXPECT_FLOAT_EQ(before.velocity[1], 40.0f);
  EXPECT_EQ(before.velocity[2], 0.0f);
  for (float angle : {before.yaw, before.pitch, before.roll}) EXPECT_LE(std::fabs(angle), 3.14f);
  for (float rate : {before.yawRate, before.pitchRate, before.rollRate}) EXPECT_LE(std::fabs(rate), 0.5f);
  FrameTime = 0.5f;
  ASSERT_EQ(Step(), 1u);
  const CartridgeCase& c = Slot(0);
  // 1.5 x 0.5 units per second squared, not the world's gravity; no drag.
  EXPECT_FLOAT_EQ(c.velocity[0], 30.0f);
  EXPECT_FLOAT_EQ(c.velocity[1], 40.0f - 0.375f);
  EXPECT_FLOAT_EQ(c.position[0], 25.0f);
  EXPECT_FLOAT_EQ(c.position[1], 20.0f + 0.5f * (40.0f - 0.375f));
  EXPECT_FLOAT_EQ(c.position[2], 30.0f);
  EXPECT_FLOAT_EQ(c.yaw, before.yaw + before.yawRate * 0.5f);
  EXPECT_FLOAT_EQ(c.pitch, before.pitch + before.pitchRate * 0.5f);
  EXPECT_FLOAT_EQ(c.roll, before.roll + before.rollRate * 0.5f);
  // Drawn where it now is, turned by roll, pitch and yaw.
  D3DXMATRIX expected;
  D3DXMatrixRotationYawPitchRoll(&expected, c.yaw, c.pitch, c.roll);
  const float* world = ModelDrawCalls[0].state.worldMatrix;
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(world[i], static_cast<const float*>(expected)[i], 1e-5f) << i;
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(world[12 + k], c.position[k]);
}

// The level as the physics rays see it: a floor at y = 0 facing up.
struct FakeFloor {
  static int calls;
  static uint32_t groups;
  static bool Hit(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, uint32_t mask,
                  LevelRayHit& hit) {
    ++calls;
    groups = mask;
    const float dy = direction.y / D3DXVec3Length(&direction);
    if (origin.y < 0.0f || dy >= 0.0f) return false;
    const float t = origin.y / -dy;
    if (t > length) return false;
    const D3DXVECTOR3 point = origin + direction / D3DXVec3Length(&direction) * t;
    hit.point[0] = point.x, hit.point[1] = 0.0f, hit.point[2] = point.z;
    hit.normal[0] = 0.0f, hit.normal[1] = 1.0f, hit.normal[2] = 0.0f;
    return true;
  }
};
int FakeFloor::calls = 0;
uint32_t FakeFloor::groups = 0;

TEST_F(CartridgeCaseTest, CaseBouncesOffTheFloorOnceWithAHitSound) {
  LevelPhysicsRays rays;
  rays.closestHit = FakeFloor::Hit;
  SetLevelPhysicsRays(rays);
  FakeFloor::calls = 0;
  SoundOn = 1;
  MakeBlankVoices(4);
  for (int i = 0; i < kCaseHitVoices; ++i) CartridgeCases().smallCalibreVoices[i] = i;

  const float start[3] = {5, 10, 0}, target[3] = {5, -10, 0};
  ASSERT_EQ(SpawnCartridgeCase(start, target, 100.0f, 0, -1), 0);
  EXPECT_EQ(Slot(0).bouncesLeft, kCartridgeCaseBounces);
  FrameTime = 0.25f;
  Step();
  const CartridgeCase& c = Slot(0);
  EXPECT_EQ(FakeFloor::calls, 1);
  EXPECT_EQ(FakeFloor::groups, 135u);
  EXPECT_EQ(c.bouncesLeft, 0);
  EXPECT_FLOAT_EQ(c.position[0], 5.0f);
  EXPECT_FLOAT_EQ(c.position[1], 0.0f) << "the case stops at the floor";
  // It leaves along the scattered normal at half the speed it hit with.
  const float half = 0.5f * (100.0f + 0.25f * 0.75f);
  EXPECT_GE(c.velocity[1], 0.5f * half);
  EXPECT_LE(c.velocity[1], 1.5f * half);
  EXPECT_LE(std::fabs(c.velocity[0]), 0.5f * half);
  EXPECT_LE(std::fabs(c.velocity[2]), 0.5f * half);
  EXPECT_EQ(VoiceAt(0).Active, 1);
  EXPECT_EQ(VoiceAt(0).CutPending, 0);
  EXPECT_EQ(VoiceAt(0).Position[1], 0.0f);

  // Without bounces left no ray is asked and the case passes through.
  ASSERT_EQ(SpawnCartridgeCase(start, target, 100.0f, 0, -1), 1);
  Slot(1).bouncesLeft = 0;
  Step();
  EXPECT_EQ(FakeFloor::calls, 1);
  EXPECT_LT(Slot(1).position[1], 0.0f);
  FreeAllSounds();
}

TEST_F(CartridgeCaseTest, HitSoundTakesTheFirstFreeVoiceOfTheKindsList) {
  SoundOn = 1;
  MakeBlankVoices(8);
  for (int i = 0; i < kCaseHitVoices; ++i) {
    CartridgeCases().smallCalibreVoices[i] = i;
    CartridgeCases().rifleVoices[i] = 4 + i;
  }
  const float point[3] = {1, 2, 3};
  const struct {
    uint8_t kind;
    int busy;      // voices already playing, from the list's first
    int expected;  // the voice taken, -1 none
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 4}, {2, 3, 7}, {0, 4, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << ", " << c.busy << " busy");
    const int first = c.kind == 2 ? 4 : 0;
    for (int v = 0; v < 8; ++v) {
      VoiceAt(v) = SoundVoice();
      VoiceAt(v).CutPending = 1;
      VoiceAt(v).Active = v >= first && v < first + c.busy;
    }
    PlayCaseHitSound(c.kind, point);
    for (int v = 0; v < 8; ++v) {
      const bool taken = v == c.expected;
      EXPECT_EQ(VoiceAt(v).Active, (v >= first && v < first + c.busy) || taken) << v;
      EXPECT_EQ(VoiceAt(v).CutPending, taken ? 0 : 1) << v;
      if (taken) {
        EXPECT_EQ(VoiceAt(v).CutPendingReset, 1);
        EXPECT_EQ(VoiceAt(v).Position[2], 3.0f);
      }
    }
  }
  // Sound off: the lists count as empty.
  VoiceAt(0) = SoundVoice();
  SoundOn = 0;
  PlayCaseHitSound(0, point);
  EXPECT_EQ(VoiceAt(0).Active, 0);
  SoundOn = 1;
  FreeAllSounds();
}

TEST_F(CartridgeCaseTest, CaseWithoutADrawableModelFliesUndrawnAndExpires) {
  const struct {
    const char* name;
    uint8_t kind;
    bool modelMissing;
    size_t drawn;
  } cases[] = {{"valid kind", 2, false, 1}, {"kind 3", 3, false, 0}, {"kind 255", 255, false, 0},
               {"model not loaded", 0, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InitCartridgeCases();
    if (c.modelMissing) CartridgeCases().models[0] = -1;
    SetClock(0.0);
    ASSERT_EQ(Spawn(0.0f, -1, c.kind), 0);
    FrameTime = 0.1f;
    EXPECT_EQ(Step(), c.drawn);
    EXPECT_FLOAT_EQ(Slot(0).position[0], 10.0f) << "it still flies";
    SetClock(6.0);
    Step();
    EXPECT_EQ(Slot(0).active, 0);
  }
}

bool SameMatrix(const D3DMATRIX& a, const D3DXMATRIX& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-5f) return false;
  return true;
}

D3DXMATRIX Perspective(float degrees) {
  D3DXMATRIX p;
  D3DXMatrixPerspectiveFovLH(&p, degrees * 0.017453292f, cv::aspect, cv::znear, cv::zfar);
  return p;
}

// The game's field of view changed to 70 degrees: the main hero's case is
// drawn at 45 degrees, and the case drawn next (another owner's) at 70
// again, which stays in force after the step.
TEST_F(CartridgeCaseTest, MainHerosCaseIsDrawnWithItsOwnFieldOfView) {
  ASSERT_TRUE(OpenDevice());
  ClearSceneModels();
  ASSERT_EQ(system("mkdir -p models/predmet/clip"), 0);
  for (const char* file : kCaseModelFiles)
    ASSERT_TRUE(dir_.Write(file, [] {
      const std::vector<uint8_t> b = meshwriter::Write(meshwriter::RigidBox(1.0f));
      return std::string(b.begin(), b.end());
    }()));
  InitCartridgeCases();
  for (int k = 0; k < kCartridgeCaseKinds; ++k) ASSERT_NE(GetModel(CartridgeCases().models[k]), nullptr) << k;

  // The camera values the test changes, put back however it ends.
  struct Restore {
    float fov = cv::fov, aspect = cv::aspect, znear = cv::znear, zfar = cv::zfar, caseFov = CartridgeCaseFieldOfView;
    ~Restore() {
      cv::fov = fov, cv::aspect = aspect, cv::znear = znear, cv::zfar = zfar;
      CartridgeCaseFieldOfView = caseFov;
      MainPassFlag = 0;
    }
  } restore;
  cv::fov = 70.0f;
  cv::aspect = 4.0f / 3.0f;
  cv::znear = 1.0f;
  cv::zfar = 5000.0f;
  CartridgeCaseFieldOfView = 45.0f;
  AllocatePersonSlot(2)->IsPlayer = 1;
  AllocatePersonSlot(3);
  const D3DXMATRIX game = Perspective(70.0f), hero = Perspective(45.0f);
  null_.device->SetTransform(D3DTS_PROJECTION, &game);
  PassState.projection = game;

  ASSERT_EQ(Spawn(0.0f, 2), 0);
  ASSERT_EQ(Spawn(0.0f, 3), 1);
  ASSERT_EQ(Spawn(0.0f, -1), 2);
  d3d9::ClearDeviceRecord(null_.device);
  MainPassFlag = 1;
  Step();
  const std::vector<d3d9::DrawRecord>& draws = DeviceDraws();
  ASSERT_EQ(draws.size(), 3u) << "one draw a case";
  EXPECT_TRUE(SameMatrix(draws[0].projection, hero)) << "the hero's case";
  EXPECT_TRUE(SameMatrix(draws[1].projection, game)) << "the next model drawn";
  EXPECT_TRUE(SameMatrix(draws[2].projection, game)) << "a case without owner";
  D3DMATRIX after;
  ASSERT_EQ(null_.device->GetTransform(D3DTS_PROJECTION, &after), D3D_OK);
  EXPECT_TRUE(SameMatrix(after, game));
  EXPECT_TRUE(SameMatrix(PassState.projection, game));
}

}  // namespace
