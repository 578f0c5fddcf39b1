// Zone portals: the boxes built at scene load, the names, the open
// conditions on the game variables, the rooms a closed portal hides, and the
// jumps to start points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "device/CameraState.h"
#include "scene/visibility/ZonePortals.h"
#include "world/LevelTrigger.h"
#include "world/SceneRecords.h"

namespace {

using namespace zoneportal;

void SetVec(ZonePortalRecord& p, size_t off, float x, float y, float z) {
  p.SetF32(off, x);
  p.SetF32(off + 4, y);
  p.SetF32(off + 8, z);
}

void ExpectVec(const ZonePortalRecord& p, size_t off, float x, float y, float z) {
  EXPECT_NEAR(p.F32(off), x, 1e-3) << off;
  EXPECT_NEAR(p.F32(off + 4), y, 1e-3) << off;
  EXPECT_NEAR(p.F32(off + 8), z, 1e-3) << off;
}

void SetCondition(ZonePortalRecord& p, int k, uint8_t op, int32_t index, int32_t value) {
  const size_t at = kConditions + size_t(k) * kConditionStride;
  p.SetU8(at, op);
  p.SetI32(at + 4, index);
  p.SetI32(at + 8, value);
}

void SetName(ZonePortalRecord& p, const char* name) { std::strcpy(reinterpret_cast<char*>(p.bytes + kName), name); }

class ZonePortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearGlobalFlags();
    ZonePortalRecords.clear();
    PortalCursor = 0;
  }
  void TearDown() override {
    ZonePortalRecords.clear();
    ClearGlobalFlags();
    UpdateZonePortals();
    PortalCursor = 0;
  }
};

// A portal at p with corners (10, 0, 0) and (0, 5, 10) turned by pi/2: the
// local box is ordered, the axis box is p + local, the turned box maps
// (x, z) to (z, -x); the centre sits at the position's height.
TEST_F(ZonePortalTest, BoxesAreOrderedMovedAndTurned) {
  ZonePortalRecords.resize(1);
  ZonePortalRecord& p = ZonePortalRecords[0];
  SetVec(p, kPosition, 100, 20, 50);
  SetVec(p, kCornerA, 10, 0, 0);
  SetVec(p, kCornerB, 0, 5, 10);
  p.SetF32(kTurn, 1.5707963f);
  BuildZonePortalBoxes();
  ExpectVec(p, kCornerA, 10, 5, 10);
  ExpectVec(p, kCornerB, 0, 0, 0);
  ExpectVec(p, kAxisMin, 100, 20, 50);
  ExpectVec(p, kAxisMax, 110, 25, 60);
  ExpectVec(p, kTurnedMin, 100, 20, 40);
  ExpectVec(p, kTurnedMax, 110, 25, 50);
  ExpectVec(p, kCentre, 105, 20, 45);
}

TEST_F(ZonePortalTest, NamesEndThreeCharactersAfterTheFirstDot) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {{"door.abcdef", "door.abc"}, {"plain", "plain"}, {"a.b", "a.b"}, {"x.y.z.w", "x.y.z"}, {"", ""}};
  ZonePortalRecords.resize(sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < ZonePortalRecords.size(); ++i) SetName(ZonePortalRecords[i], cases[i].name);
  BuildZonePortalBoxes();
  for (size_t i = 0; i < ZonePortalRecords.size(); ++i)
    EXPECT_STREQ(ZonePortalRecords[i].Text(kName), cases[i].want) << cases[i].name;
}

// Conditions: "equal" and "at least" (unsigned); indices of 2048 and above
// (or negative) and other operations are ignored; once open a portal stays
// open; disabled portals and jump targets are not evaluated.
TEST_F(ZonePortalTest, ConditionsOpenPortalsThatStayOpen) {
  struct Case {
    const char* name;
    uint8_t op;
    int32_t index, value, flag;
    uint8_t disabled, jump;
    bool opens;
  };
  const Case cases[] = {
      {"at least, reached", 2, 5, 3, 3, 0, 0, true},
      {"at least, below", 2, 5, 3, 2, 0, 0, false},
      {"at least, -1 is above all", 2, 5, 3, -1, 0, 0, true},
      {"equal", 1, 7, 4, 4, 0, 0, true},
      {"equal, other value", 1, 7, 4, 5, 0, 0, false},
      {"index 2048 ignored", 1, 2048, 0, 0, 0, 0, false},
      {"index -1 ignored", 1, -1, 0, 0, 0, 0, false},
      {"operation 3 ignored", 3, 5, 0, 0, 0, 0, false},
      {"disabled", 1, 5, 0, 0, 1, 0, false},
      {"jump target", 1, 5, 0, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearGlobalFlags();
    ZonePortalRecords.assign(1, ZonePortalRecord());
    ZonePortalRecord& p = ZonePortalRecords[0];
    SetCondition(p, 9, c.op, c.index, c.value);
    p.SetU8(kDisabled, c.disabled);
    p.SetU8(kJumpTarget, c.jump);
    if (c.index >= 0 && c.index < kGlobalFlagCount) GlobalFlags[c.index] = c.flag;
    EXPECT_EQ(UpdateZonePortals(), 1);
    EXPECT_EQ(p.U8(kOpen), c.opens ? 1 : 0);
    // Portals left out of the update keep their in-view byte.
    if (c.disabled || c.jump) EXPECT_EQ(p.U8(kInView), 0);
  }

  // Opened at 3, still open when the variable drops back to 0.
  ClearGlobalFlags();
  ZonePortalRecords.assign(1, ZonePortalRecord());
  SetCondition(ZonePortalRecords[0], 0, 2, 5, 3);
  UpdateZonePortals();
  EXPECT_EQ(ZonePortalRecords[0].U8(kOpen), 0);
  GlobalFlags[5] = 3;
  UpdateZonePortals();
  GlobalFlags[5] = 0;
  UpdateZonePortals();
  EXPECT_EQ(ZonePortalRecords[0].U8(kOpen), 1);
}

// A closed portal with a condition hides what lies wholly inside its turned
// box; an open one, one without conditions and a jump target hide nothing.
TEST_F(ZonePortalTest, ClosedPortalsHideTheBoxesInsideThem) {
  ZonePortalRecords.resize(3);
  for (ZonePortalRecord& p : ZonePortalRecords) {
    SetVec(p, kPosition, 250, 0, 250);
    SetVec(p, kCornerA, -260, -10, -260);
    SetVec(p, kCornerB, 260, 410, 260);
  }
  SetCondition(ZonePortalRecords[0], 0, 2, 5, 3);  // closed until variable 5 reaches 3
  ZonePortalRecords[2].SetU8(kJumpTarget, 1);
  SetCondition(ZonePortalRecords[2], 0, 2, 6, 3);
  BuildZonePortalBoxes();
  UpdateZonePortals();
  EXPECT_EQ(ClosedZonePortalCount(), 1);
  const D3DXVECTOR3 inMin(0, 0, 0), inMax(500, 0, 500), outMax(520, 0, 500);
  EXPECT_TRUE(ZonePortalsHideBox(inMin, inMax));
  EXPECT_FALSE(ZonePortalsHideBox(inMin, outMax));
  GlobalFlags[5] = 3;
  UpdateZonePortals();
  EXPECT_EQ(ClosedZonePortalCount(), 0);
  EXPECT_FALSE(ZonePortalsHideBox(inMin, inMax));
}

// Open jump targets at 2 and 7: the jumps visit 2, then 7; then none is
// left (cursor back to 0, nothing moves); the next jump visits 2 again.
TEST_F(ZonePortalTest, JumpsVisitOpenStartPointsInTurn) {
  ZonePortalRecords.resize(10);
  for (int i = 0; i < 10; ++i) SetVec(ZonePortalRecords[size_t(i)], kPosition, float(i) * 100, 10, 0);
  for (int i : {2, 7}) {
    ZonePortalRecords[size_t(i)].SetU8(kJumpTarget, 1);
    ZonePortalRecords[size_t(i)].SetU8(kOpen, 1);
  }
  ZonePortalRecords[4].SetU8(kJumpTarget, 1);  // closed
  ZonePortalRecords[5].SetU8(kJumpTarget, 1);  // open but disabled
  ZonePortalRecords[5].SetU8(kOpen, 1);
  ZonePortalRecords[5].SetU8(kDisabled, 1);
  std::memset(ZonePortalRecords[7].bytes + kLabel, 'L', kLabelSize);  // no terminator in the file
  std::memcpy(ZonePortalRecords[2].bytes + kLabel, "start", 6);

  JumpToNextPortal();
  EXPECT_EQ(PortalCursor, 3);
  EXPECT_FLOAT_EQ(CameraState.eye[0], 200.0f);
  EXPECT_STREQ(JumpLabelText, "start");
  JumpToNextPortal();
  EXPECT_EQ(PortalCursor, 8);
  EXPECT_FLOAT_EQ(CameraState.eye[0], 700.0f);
  EXPECT_EQ(std::string(JumpLabelText), std::string(255, 'L'));
  JumpToNextPortal();
  EXPECT_EQ(PortalCursor, 0);
  EXPECT_FLOAT_EQ(CameraState.eye[0], 700.0f);
  JumpToNextPortal();
  EXPECT_EQ(PortalCursor, 3);
  EXPECT_FLOAT_EQ(CameraState.eye[0], 200.0f);
  EXPECT_FLOAT_EQ(CameraState.eye[1], 10.0f);
}

// No open start point: the cursor goes back to 0 and nothing moves.
TEST_F(ZonePortalTest, JumpWithoutOpenStartPointMovesNothing) {
  ZonePortalRecords.resize(3);
  SetVec(ZonePortalRecords[1], kPosition, 999, 0, 0);
  ZonePortalRecords[1].SetU8(kJumpTarget, 1);
  CameraState.eye[0] = 1.0f;
  PortalCursor = 1;
  JumpToNextPortal();
  EXPECT_EQ(PortalCursor, 0);
  EXPECT_FLOAT_EQ(CameraState.eye[0], 1.0f);
}

}  // namespace
