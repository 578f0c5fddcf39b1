// The level dump written and read back item by item: the person and
// level-object records field by field, the portals, the scene's emitters,
// the map models' fires, the world lights, the screen switches and the world
// items; the bytes no engine field holds carried from one dump to the next;
// and a refused dump that changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "SaveFixture.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "game/save/SaveBytes.h"
#include "game/save/SlotHeader.h"
#include "effects/particles/EmitterInstances.h"
#include "effects/particles/EmitterRecord.h"
#include "effects/particles/FireTable.h"
#include "world/WorldLights.h"
#include "sound/EaxZones.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/SceneRecords.h"

namespace {

// Offsets of the dump's items, from its layout: the variables, then the
// persons (count, size, item unit; per person 268 item pairs and the record).
constexpr size_t kPersonsAt = (2048 + 1024) * 4;
constexpr size_t kPersonBlock = 268 * 8 + 328;
size_t PersonRecordAt(size_t j) { return kPersonsAt + 12 + j * kPersonBlock + 268 * 8; }

class LevelDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savetest::ClearSlots();
    savetest::MakeLevel();
    SavedGameLoading = 1;
  }
  void TearDown() override {
    SavedGameLoading = 0;
    CurrentLevelName[0] = 0;
    ZonePortalRecords.clear();
    WorldItemRecords.clear();
    ClearEmitterInstanceTable();
    LevelEmitterCount = 0;
    for (LevelMap& map : LevelMaps) map.mapModels.clear();
    ClearFireTable();
    WorldLightList().clear();
    cv::overlay = 0;
    cv::sunrays = 0;
    cv::rain = 0;
    savetest::ClearSlots();
  }
};

// One field of a record: set to a value made from a number, read back.
template <class Record>
struct FieldCase {
  const char* name;
  std::function<void(Record&, int)> set;
  std::function<double(const Record&)> get;
};

#define FIELD(Record, expr)                                         \
  FieldCase<Record> {                                               \
    #expr, [](Record& r, int v) { r.expr = std::remove_reference_t<decltype(r.expr)>(v); }, \
        [](const Record& r) { return double(r.expr); }              \
  }

// Every person field the dump holds, beyond position, health, the dead
// flag, the heading, the burn start and the group.
const std::vector<FieldCase<PersonRecord>>& PersonCases() {
  static const std::vector<FieldCase<PersonRecord>> cases = {
      FIELD(PersonRecord, FirstAnimState.Animation), FIELD(PersonRecord, AnimationBase),
      FIELD(PersonRecord, FirstAnimState.Frame),     FIELD(PersonRecord, FirstAnimState.FrameB),
      FIELD(PersonRecord, AttitudeToPlayer),         FIELD(PersonRecord, IsPlayer),
      FIELD(PersonRecord, sceneByte128),             FIELD(PersonRecord, sceneByte164),
      FIELD(PersonRecord, SecondAnimState.Animation), FIELD(PersonRecord, SecondAnimState.Frame),
      FIELD(PersonRecord, SecondAnimState.FrameB),   FIELD(PersonRecord, AiOff),
      FIELD(PersonRecord, MovePoint[2]),             FIELD(PersonRecord, MoveState),
      FIELD(PersonRecord, TargetPerson),             FIELD(PersonRecord, ScriptedPose),
      FIELD(PersonRecord, walkDoneFlag95),           FIELD(PersonRecord, FinalTarget[0]),
      FIELD(PersonRecord, moveTarget[1]),            FIELD(PersonRecord, RequestedTarget[2]),
      FIELD(PersonRecord, attackPerson),             FIELD(PersonRecord, attackPersonTarget),
      FIELD(PersonRecord, attackObject),             FIELD(PersonRecord, attackObjectTarget),
      FIELD(PersonRecord, PersonMovement),           FIELD(PersonRecord, WaypointMoveActive),
      FIELD(PersonRecord, MoveStart[1]),             FIELD(PersonRecord, MoveTarget[0]),
      FIELD(PersonRecord, MoveNode),                 FIELD(PersonRecord, MoveValue),
      FIELD(PersonRecord, MoveElapsed),              FIELD(PersonRecord, MoveDistance),
      FIELD(PersonRecord, ScriptedWalk),             FIELD(PersonRecord, flag128),
      FIELD(PersonRecord, flag129),                  FIELD(PersonRecord, boundObject),
      FIELD(PersonRecord, flag135),                  FIELD(PersonRecord, BurnStrength),
      FIELD(PersonRecord, AiOffMirror),              FIELD(PersonRecord, MoveScale),
      FIELD(PersonRecord, Items[200][0]),            FIELD(PersonRecord, Items[255][1]),
      FIELD(PersonRecord, AttachedItems[2][0]),      FIELD(PersonRecord, AttachedItems[11][1]),
  };
  return cases;
}

// Every level-object field the dump holds, beyond the drop list, the
// animation, its frame, the flags, the hit points and the positions and
// rotation.
const std::vector<FieldCase<NakModel>>& ObjectCases() {
  static const std::vector<FieldCase<NakModel>> cases = {
      FIELD(NakModel, destroyed),         FIELD(NakModel, motionEnabled),     FIELD(NakModel, motionKind),
      FIELD(NakModel, lastStep[1]),       FIELD(NakModel, legProgress),       FIELD(NakModel, movingBack),
      FIELD(NakModel, legNumber),         FIELD(NakModel, resting),           FIELD(NakModel, restStart),
      FIELD(NakModel, moving),            FIELD(NakModel, destination),       FIELD(NakModel, legFrom[2]),
      FIELD(NakModel, currentNode),       FIELD(NakModel, nextNode),          FIELD(NakModel, legDirection[0]),
      FIELD(NakModel, legRemaining),      FIELD(NakModel, boxMax[1]),         FIELD(NakModel, boxMin[2]),
      FIELD(NakModel, targetYaw),         FIELD(NakModel, turnSpeed),         FIELD(NakModel, yawAtLegStart),
      FIELD(NakModel, type),              FIELD(NakModel, burnState),         FIELD(NakModel, burnStart),
      FIELD(NakModel, burnTime),          FIELD(NakModel, rideOn),            FIELD(NakModel, bodyLocked),
      FIELD(NakModel, friendlyGroup),     FIELD(NakModel, autoRotateSpeed[1]), FIELD(NakModel, shieldOn),
      FIELD(NakModel, shieldColour),      FIELD(NakModel, shieldWidth),       FIELD(NakModel, scrollU[63]),
      FIELD(NakModel, scrollV[0]),        FIELD(NakModel, drawFlag),          FIELD(NakModel, selfIllumOff),
      FIELD(NakModel, dropTools[31][1]),
  };
  return cases;
}

template <class Record>
void SetAll(const std::vector<FieldCase<Record>>& cases, Record& r, int base) {
  for (size_t i = 0; i < cases.size(); ++i) cases[i].set(r, base + int(i));
}
template <class Record>
void ExpectAll(const std::vector<FieldCase<Record>>& cases, const Record& r, int base) {
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].get(r), double(base + int(i))) << cases[i].name;
}

TEST_F(LevelDumpTest, PersonAndObjectFieldsComeBack) {
  SetAll(PersonCases(), *PersonTable[1], 2);
  SetAll(ObjectCases(), NakModels.rows[2], 3);
  const std::vector<uint8_t> dump = WriteLevelDumpBytes();
  SetAll(PersonCases(), *PersonTable[1], 100);
  SetAll(ObjectCases(), NakModels.rows[2], 100);
  ASSERT_TRUE(ReadLevelDumpBytes(dump, "fields"));
  ExpectAll(PersonCases(), *PersonTable[1], 2);
  ExpectAll(ObjectCases(), NakModels.rows[2], 3);
  savetest::ExpectLevel();
}

// The additions of a load: charred instead of burning, a heading out of
// range turned to 0, the target seen cleared, the object's bounds refreshed
// and no volume acting on it.
TEST_F(LevelDumpTest, LoadedPersonsAndObjectsStartAfresh) {
  PersonTable[0]->IsBurning = 1;
  PersonTable[1]->heading = 20.0f;
  const std::vector<uint8_t> dump = WriteLevelDumpBytes();
  PersonTable[0]->IsBurning = 0;
  PersonTable[0]->AimTarget = 1;
  NakModels.rows[1].knockPending = 1;
  ASSERT_TRUE(ReadLevelDumpBytes(dump, "fresh"));
  EXPECT_EQ(PersonTable[0]->IsBurning, 2);
  EXPECT_EQ(PersonTable[0]->hitPoints, 0.0f);
  EXPECT_EQ(PersonTable[0]->AimTarget, -1);
  EXPECT_EQ(PersonTable[1]->heading, 0.0f);
  EXPECT_EQ(NakModels.rows[1].knockPending, 0);
  EXPECT_EQ(NakModels.rows[1].previousBoundsPosition[0], 1000000.0f);
}

// The items written empty or zero-filled before: portals, the scene's
// emitters, the placed models' fires, the world lights, the overlay, sun
// rays and rain; the world items take the saved count.
TEST_F(LevelDumpTest, TheOtherItemsComeBack) {
  ZonePortalRecords.assign(2, ZonePortalRecord());
  ZonePortalRecords[1].SetU8(ZonePortalRecord::kOpen, 1);
  ZonePortalRecords[1].SetU8(ZonePortalRecord::kSize - 1, 5);
  EmitterInstanceTable[0] = std::make_unique<EmitterInstance>();
  EmitterInstanceTable[0]->particles.assign(4, Particle());
  EmitterInstanceTable[0]->particles[2].life = 9;
  EmitterCount = LevelEmitterCount = 1;
  {
    EmitterAccess e(0);
    e->isOn = 1;
    e->isFinished = 1;
    e->position = D3DXVECTOR3(1, 2, 3);
  }
  ClearFireTable();
  LevelMaps[0].mapModels.resize(2);
  MapModelInstance& burning = LevelMaps[0].mapModels[1];
  burning.burning = 1;
  burning.fireIndex = AddFire(D3DXVECTOR3(0, 0, 0), 2.0f, 0x808080u, 50);
  ASSERT_GE(burning.fireIndex, 0);
  for (int i = 0; i < 2; ++i) {
    auto light = std::make_unique<WorldLight>();
    light->Enabled = 1;
    light->Position[1] = 10.0f * float(i + 1);
    WorldLightList().push_back(std::move(light));
  }
  cv::overlay = 1;
  cv::overlay_g = 0.5f;
  cv::sunrays = 1;
  cv::sunrays_len = 3.0f;
  cv::rain = 1;
  WorldItemRecords.assign(3, WorldItemRecord());
  WorldItemRecords[2].SetU8(WorldItemRecord::kInactive, 1);
  const std::vector<uint8_t> dump = WriteLevelDumpBytes();

  ZonePortalRecords[1] = ZonePortalRecord();
  {
    EmitterAccess e(0);
    e->isOn = 0;
    e->isFinished = 0;
    e->position = D3DXVECTOR3(0, 0, 0);
  }
  burning.burning = 0;
  WorldLightList().clear();
  cv::overlay = 0;
  cv::overlay_g = 0.0f;
  cv::sunrays = 0;
  cv::sunrays_len = 0.0f;
  cv::rain = 0;
  WorldItemRecords.resize(1);
  ASSERT_TRUE(ReadLevelDumpBytes(dump, "items"));

  EXPECT_EQ(ZonePortalRecords[1].U8(ZonePortalRecord::kOpen), 1);
  EXPECT_EQ(ZonePortalRecords[1].U8(ZonePortalRecord::kSize - 1), 5);
  {
    EmitterAccess e(0);
    EXPECT_EQ(e->isOn, 1);
    EXPECT_EQ(e->isFinished, 1);
    EXPECT_EQ(e->position, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(e->particles[2].life, 0) << "the live particles end";
  }
  EXPECT_EQ(burning.burning, 1);
  EXPECT_EQ(FireTable[burning.fireIndex].isOn, 1) << "a burning model's fire is lit";
  ASSERT_EQ(WorldLightList().size(), 2u);
  EXPECT_EQ(WorldLightList()[1]->Position[1], 20.0f);
  EXPECT_EQ(cv::overlay, 1);
  EXPECT_EQ(cv::overlay_g, 0.5f);
  EXPECT_EQ(cv::sunrays, 1);
  EXPECT_EQ(cv::sunrays_len, 3.0f);
  EXPECT_EQ(cv::rain, 1);
  ASSERT_EQ(WorldItemRecords.size(), 3u);
  EXPECT_EQ(WorldItemRecords[2].U8(WorldItemRecord::kInactive), 1);
}

// Bytes of the person record that no engine field holds (the respawn time at
// 44, the model variant at 56) go from a read dump into the next one.
TEST_F(LevelDumpTest, BytesWithoutAnEngineFieldAreCarried) {
  std::vector<uint8_t> dump = WriteLevelDumpBytes();
  const size_t record = PersonRecordAt(1);
  const float respawn = 42.5f;
  const int32_t variant = 3;
  std::memcpy(&dump[record + 44], &respawn, 4);
  std::memcpy(&dump[record + 56], &variant, 4);
  ASSERT_TRUE(ReadLevelDumpBytes(dump, "carried"));
  const std::vector<uint8_t> again = WriteLevelDumpBytes();
  ASSERT_EQ(again.size(), dump.size());
  EXPECT_EQ(std::memcmp(&again[record + 44], &respawn, 4), 0);
  EXPECT_EQ(std::memcmp(&again[record + 56], &variant, 4), 0);
}

// A dump refused at its last item changes nothing: not the game and level
// variables, not the persons, objects or triggers read before it.
TEST_F(LevelDumpTest, RefusedDumpChangesNothing) {
  const std::vector<uint8_t> whole = WriteLevelDumpBytes();
  savetest::Disturb();
  for (size_t cut : {size_t(3), size_t(9), whole.size() - PersonRecordAt(1)}) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> dump(whole.begin(), whole.end() - long(cut));
    EXPECT_FALSE(ReadLevelDumpBytes(dump, "cut"));
    savetest::ExpectDisturbed();
  }
  ASSERT_TRUE(ReadLevelDumpBytes(whole, "whole"));
  savetest::ExpectLevel();
}

// The header keeps the settings' 32 name bytes: copied in when saving and
// out when loading, all 32 of them.
TEST_F(LevelDumpTest, HeaderNameTextIsTheSettingsName) {
  uint8_t name[32];
  for (int i = 0; i < 32; ++i) name[i] = uint8_t('a' + i % 26);
  std::memcpy(ProfileBlock, name, 32);
  CaptureSlotHeader();
  const std::vector<uint8_t> header = WriteSlotHeader(CurrentSlotHeader);
  EXPECT_EQ(std::memcmp(header.data(), name, 32), 0);
  std::memset(ProfileBlock, 0, 32);
  SlotHeader read;
  ASSERT_TRUE(ReadSlotHeaderFirst(header, read));
  CurrentSlotHeader = read;
  ApplySlotHeaderFirst();
  EXPECT_EQ(std::memcmp(ProfileBlock, name, 32), 0);
  std::memset(ProfileBlock, 0, 32);
}

// A header saved with the hero under water: the rest of the header read,
// the flag is clear.
TEST_F(LevelDumpTest, HeaderRestClearsTheUnderWaterFlag) {
  UnderwaterFlag = 1;
  CaptureSlotHeader();
  const std::vector<uint8_t> header = WriteSlotHeader(CurrentSlotHeader);
  EXPECT_EQ(header[7949], 1);
  ASSERT_TRUE(ReadSlotHeaderRest(header, CurrentSlotHeader));
  EXPECT_EQ(CurrentSlotHeader.underWater, 1);
  ApplySlotHeaderRest();
  EXPECT_EQ(UnderwaterFlag, 0);
  EXPECT_EQ(CurrentSlotHeader.underWater, 0);
}

}  // namespace
