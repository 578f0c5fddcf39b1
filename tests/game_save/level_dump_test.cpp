// The level dump written and read back item by item: the person and
// level-object records field by field, the portals, the scene's emitters,
// the map models' fires, the world lights, the screen switches, the world
// items, the voices of the sound points (playing, looping, stopped, none,
// sound off) and the video textures, with the byte layout of the voice and
// video records in the dump; the bytes no engine field holds carried from
// one dump to the next; and a refused dump that changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "SaveFixture.h"
#include "SoundFixtures.h"
#include "device/video/VideoTexture.h"
#include "platform/dsound/dsound.h"
#include "sound/SoundDevice.h"
#include "sound/VoiceTable.h"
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
    ReleaseVideoTextures();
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

// --- the voices of the sound points and the video textures ---

uint32_t U32At(const std::vector<uint8_t>& d, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= d.size()) std::memcpy(&v, &d[at], 4);
  return v;
}

// Where each of the dump's 19 items starts (index 1 to 19) and where the dump
// ends (index 20), walked by the counts and record sizes the items carry.
std::vector<size_t> ItemStarts(const std::vector<uint8_t>& d) {
  std::vector<size_t> at = {0, 0};
  size_t p = 0;
  auto next = [&](uint64_t size) {
    p = size_t(std::min<uint64_t>(p + size, uint64_t(d.size()) + 1));
    at.push_back(p);
  };
  auto records = [&] { return 8 + uint64_t(U32At(d, p)) * U32At(d, p + 4); };
  next(2048 * 4);                                                        // 1 game variables
  next(1024 * 4);                                                        // 2 level variables
  next(12 + uint64_t(U32At(d, p)) * (268 * U32At(d, p + 8) + U32At(d, p + 4)));  // 3 persons
  next(records());                                                       // 4 world items
  next(4 + 2 * uint64_t(U32At(d, p)));                                   // 5 portals
  next(records());                                                       // 6 level objects
  next(records());                                                       // 7 triggers
  next(4 + 256 * uint64_t(U32At(d, p)));                                 // 8 timers
  next(records());                                                       // 9 volumes
  next(4 + 16 * uint64_t(U32At(d, p)));                                  // 10 scene emitters
  const uint64_t points = U32At(d, p);
  next(4 + points);                                                      // 11 sound points
  next(4 + 9 * uint64_t(U32At(d, p)));                                   // 12 fires
  next(records());                                                       // 13 world lights
  next(4 + points * U32At(d, p));                                        // 14 voices
  next(13);                                                              // 15 overlay
  next(26);                                                              // 16 sun rays
  next(4);                                                               // 17 rain
  next(records());                                                       // 18 sound emitters
  next(records());                                                       // 19 video textures
  return at;
}

constexpr size_t kVoiceRecordSize = 352;

// One voice field with its place in the voice record: set to a value made
// from a number, read back, and its bytes as they must stand in the record.
struct VoiceField {
  const char* name;
  size_t offset;
  size_t size;
  std::function<void(SoundVoice&, int)> set;
  std::function<double(const SoundVoice&)> get;
  std::function<const void*(const SoundVoice&)> bytes;
};

#define VOICE_FIELD(expr, at)                                                                   \
  VoiceField {                                                                                  \
    #expr, at, sizeof(std::declval<SoundVoice&>().expr),                                        \
        [](SoundVoice& r, int v) { r.expr = std::remove_reference_t<decltype(r.expr)>(v); },    \
        [](const SoundVoice& r) { return double(r.expr); },                                     \
        [](const SoundVoice& r) -> const void* { return &r.expr; }                              \
  }

// The voice record's fields in their order (the buffer handles at 176, 180
// and 184 are written as zeros), beyond the name with its keys, the 3D mark,
// the looping, active and playing flags and the saved play state, which each
// state sets on its own.
const std::vector<VoiceField>& VoiceFields() {
  static const std::vector<VoiceField> fields = {
      VOICE_FIELD(MinDistance, 128),
      VOICE_FIELD(MaxDistance, 132),
      VOICE_FIELD(MaxDistanceSquared, 136),
      VOICE_FIELD(Volume, 140),
      VOICE_FIELD(RewindOnStart, 148),
      VOICE_FIELD(Position[0], 152),
      VOICE_FIELD(Position[1], 156),
      VOICE_FIELD(Position[2], 160),
      VOICE_FIELD(Velocity[0], 164),
      VOICE_FIELD(Velocity[1], 168),
      VOICE_FIELD(Velocity[2], 172),
      VOICE_FIELD(Occlusion.OcclusionMaterial, 188),
      VOICE_FIELD(Occlusion.OccluderFlag, 192),
      VOICE_FIELD(Occlusion.OcclusionTested, 193),
      VOICE_FIELD(Occlusion.OcclusionTarget.level, 196),
      VOICE_FIELD(Occlusion.OcclusionTarget.lfRatio, 200),
      VOICE_FIELD(Occlusion.OcclusionTarget.roomRatio, 204),
      VOICE_FIELD(Occlusion.OcclusionFading, 208),
      VOICE_FIELD(Occlusion.OcclusionFadeStart, 212),
      VOICE_FIELD(Occlusion.OcclusionFadeDuration, 216),
      VOICE_FIELD(Occlusion.OcclusionFadeFrom.level, 220),
      VOICE_FIELD(Occlusion.OcclusionFadeFrom.lfRatio, 224),
      VOICE_FIELD(Occlusion.OcclusionFadeFrom.roomRatio, 228),
      VOICE_FIELD(Occlusion.OcclusionCurrent.level, 232),
      VOICE_FIELD(Occlusion.OcclusionCurrent.lfRatio, 236),
      VOICE_FIELD(Occlusion.OcclusionCurrent.roomRatio, 240),
      VOICE_FIELD(Released, 244),
      VOICE_FIELD(CutPending, 245),
      VOICE_FIELD(CutPendingReset, 246),
      VOICE_FIELD(SlowMotionExempt, 272),
  };
  return fields;
}
namespace at {
constexpr size_t kName = 0, kIs3D = 144, kLooping = 145, kActive = 146, kPlaying = 147, kHandles = 176,
                 kHandlesEnd = 188, kNameLength = 248, kNameSum = 252, kSavedStatus = 256, kSavedPosition = 260,
                 kSavedActive = 264, kSavedPlaying = 265, kSavedVolume = 268, kEnd = 273;
}

// A state of a sound point's voice when the game is saved: its flags and
// what its buffer does (plays, loops, where, how loud).
struct VoiceState {
  const char* name;
  bool is3D;
  uint8_t looping, active, playing;
  uint32_t status;  // the buffer's status bits
  uint32_t position;
  int32_t volume;
};
const VoiceState kVoiceStates[] = {
    {"playing", false, 0, 1, 1, dsound::kStatusPlaying, 2000, -1200},
    {"looping", true, 1, 1, 1, dsound::kStatusPlaying | dsound::kStatusLooping, 4000, -600},
    {"stopped", false, 1, 0, 0, 0, 6000, -3000},
};
constexpr size_t kStates = std::size(kVoiceStates);

// Sound points on the loopback output: point k has voice k, in state k of
// kVoiceStates; the last point has no voice, and the last voice no point.
class LevelDumpVoiceTest : public LevelDumpTest {
 protected:
  void SetUp() override {
    LevelDumpTest::SetUp();
    ASSERT_TRUE(loop_.ok) << "OpenAL Soft loopback output";
    ASSERT_TRUE(dsound::CreateDevice());
    soundOn_ = SoundEnabled;
    SoundEnabled = 1;
    FreeAllSounds();
    LevelSoundPointRecords.assign(kStates + 1, LevelSoundPointRecord());
    LevelSoundPointRecords[kStates].SetI32(LevelSoundPointRecord::kVoice, -1);
    for (size_t k = 0; k <= kStates; ++k) {
      const int32_t index = AppendBlankVoice();
      ASSERT_EQ(index, int32_t(k));
      SoundVoice& v = *GetSoundVoice(index);
      const auto tone = soundtest::Tone(441, 44100, 44100);
      dsound::WaveFormat format;
      const bool is3D = k < kStates && kVoiceStates[k].is3D;
      v.Buffer = dsound::SoundBuffer::Create(format, tone.data(), uint32_t(tone.size() * 2),
                                             is3D ? dsound::SoundBuffer::kCtrl3D : 0);
      ASSERT_TRUE(v.Buffer);
      v.Is3D = is3D;
      if (k < kStates) LevelSoundPointRecords[k].SetI32(LevelSoundPointRecord::kVoice, index);
    }
  }
  void TearDown() override {
    FreeAllSounds();
    LevelSoundPointRecords.clear();
    SoundEnabled = soundOn_;
    dsound::ReleaseDevice();
    LevelDumpTest::TearDown();
  }
  static int Base(size_t k) { return 10 + 40 * int(k); }
  // Voice k as its state says, every other field from Base(k).
  static void SetState(size_t k) {
    const VoiceState& s = kVoiceStates[k];
    SoundVoice& v = *GetSoundVoice(int32_t(k));
    std::snprintf(v.Name, sizeof v.Name, "sounds/%s.wav", s.name);
    SoundNameKeys(v.Name, v.NameLength, v.NameSum);
    for (size_t i = 0; i < VoiceFields().size(); ++i) VoiceFields()[i].set(v, Base(k) + int(i));
    v.Looping = s.looping;
    v.Active = s.active;
    v.Playing = s.playing;
    v.Buffer->SetVolume(s.volume);
    if (s.status & dsound::kStatusPlaying) v.Buffer->Play((s.status & dsound::kStatusLooping) != 0);
    v.Buffer->SetCurrentPosition(s.position);
  }
  // Every voice somewhere else: other fields, flags flipped, the stopped one
  // looping and the others stopped, at another place and level.
  static void Disturb(size_t k) {
    const VoiceState& s = kVoiceStates[k];
    SoundVoice& v = *GetSoundVoice(int32_t(k));
    for (size_t i = 0; i < VoiceFields().size(); ++i) VoiceFields()[i].set(v, 200 + int(i));
    v.Looping = !s.looping;
    v.Active = !s.active;
    v.Playing = !s.playing;
    v.SavedStatus = 0;
    v.SavedPosition = 0;
    v.SavedActive = v.SavedPlaying = 0;
    v.SavedVolume = 0;
    v.Buffer->Stop();
    if (!(s.status & dsound::kStatusPlaying)) v.Buffer->Play(true);
    v.Buffer->SetCurrentPosition(100);
    v.Buffer->SetVolume(-9000);
  }
  static void ExpectState(size_t k) {
    SCOPED_TRACE(kVoiceStates[k].name);
    const VoiceState& s = kVoiceStates[k];
    const SoundVoice& v = *GetSoundVoice(int32_t(k));
    ASSERT_TRUE(v.Buffer) << "the live buffer is kept";
    EXPECT_EQ(v.Buffer->GetStatus(), s.status);
    EXPECT_EQ(v.Buffer->GetCurrentPosition(), s.position);
    EXPECT_EQ(v.Buffer->GetVolume(), s.volume);
    EXPECT_EQ(v.Looping, s.looping);
    EXPECT_EQ(v.Active, s.active);
    EXPECT_EQ(v.Playing, s.playing);
    EXPECT_EQ(v.SavedStatus, s.status);
    EXPECT_EQ(v.SavedPosition, s.position);
    EXPECT_EQ(v.SavedActive, s.active);
    EXPECT_EQ(v.SavedPlaying, s.playing);
    EXPECT_EQ(v.SavedVolume, s.volume);
    for (size_t i = 0; i < VoiceFields().size(); ++i)
      EXPECT_EQ(VoiceFields()[i].get(v), double(Base(k) + int(i))) << VoiceFields()[i].name;
  }
  // The voice record of sound point `point` in the dump.
  static const uint8_t* Record(const std::vector<uint8_t>& dump, size_t point) {
    return dump.data() + ItemStarts(dump)[14] + 4 + point * kVoiceRecordSize;
  }

  soundtest::Loopback loop_{44100};
  int32_t soundOn_ = 1;
};

// Each state of a point's voice comes back: the buffer plays, loops or stays
// stopped as saved, at its saved place and level, with every field of the
// record; a voice of no point that plays when the dump is read is stopped.
TEST_F(LevelDumpVoiceTest, VoicesComeBackInTheStateTheyWereSavedIn) {
  for (size_t k = 0; k < kStates; ++k) SetState(k);
  const std::vector<uint8_t> dump = WriteLevelDumpBytes();
  for (size_t k = 0; k < kStates; ++k) Disturb(k);
  SoundVoice& loose = *GetSoundVoice(int32_t(kStates));
  loose.Buffer->Play(true);
  loose.Active = loose.Playing = 1;
  ASSERT_TRUE(ReadLevelDumpBytes(dump, "voices"));
  for (size_t k = 0; k < kStates; ++k) ExpectState(k);
  EXPECT_EQ(loose.Buffer->GetStatus(), 0u);
  EXPECT_EQ(loose.Playing, 0);
  savetest::ExpectLevel();
}

// Each voice record holds its fields in their order and sizes, the buffer
// handles as zeros and nothing after the last field; a point without a voice
// writes the record of voice 0, which the reader skips.
TEST_F(LevelDumpVoiceTest, VoiceRecordsFollowTheFieldOrder) {
  for (size_t k = 0; k < kStates; ++k) SetState(k);
  std::vector<uint8_t> dump = WriteLevelDumpBytes();
  const std::vector<size_t> items = ItemStarts(dump);
  ASSERT_EQ(items.size(), 21u);
  ASSERT_EQ(items[20], dump.size()) << "the items fill the dump";
  EXPECT_EQ(U32At(dump, items[11]), kStates + 1);
  EXPECT_EQ(U32At(dump, items[14]), kVoiceRecordSize);
  EXPECT_EQ(items[15] - items[14], 4 + (kStates + 1) * kVoiceRecordSize);
  auto u32 = [](const uint8_t* r, size_t at) {
    uint32_t v;
    std::memcpy(&v, r + at, 4);
    return v;
  };
  for (size_t k = 0; k < kStates; ++k) {
    SCOPED_TRACE(kVoiceStates[k].name);
    const VoiceState& s = kVoiceStates[k];
    const SoundVoice& v = *GetSoundVoice(int32_t(k));
    const uint8_t* r = Record(dump, k);
    EXPECT_EQ(std::memcmp(r + at::kName, v.Name, sizeof v.Name), 0);
    EXPECT_EQ(r[at::kIs3D], s.is3D);
    EXPECT_EQ(r[at::kLooping], s.looping);
    EXPECT_EQ(r[at::kActive], s.active);
    EXPECT_EQ(r[at::kPlaying], s.playing);
    for (size_t i = at::kHandles; i < at::kHandlesEnd; ++i) EXPECT_EQ(r[i], 0) << "handle byte " << i;
    EXPECT_EQ(u32(r, at::kNameLength), v.NameLength);
    EXPECT_EQ(int32_t(u32(r, at::kNameSum)), v.NameSum);
    EXPECT_EQ(u32(r, at::kSavedStatus), s.status);
    EXPECT_EQ(u32(r, at::kSavedPosition), s.position);
    EXPECT_EQ(r[at::kSavedActive], s.active);
    EXPECT_EQ(r[at::kSavedPlaying], s.playing);
    EXPECT_EQ(int32_t(u32(r, at::kSavedVolume)), s.volume);
    for (const VoiceField& f : VoiceFields())
      EXPECT_EQ(std::memcmp(r + f.offset, f.bytes(v), f.size), 0) << f.name << " at " << f.offset;
    for (size_t i = at::kEnd; i < kVoiceRecordSize; ++i) EXPECT_EQ(r[i], 0) << "byte " << i;
  }
  EXPECT_EQ(std::memcmp(Record(dump, kStates), Record(dump, 0), kVoiceRecordSize), 0) << "no voice: voice 0's record";

  // The record of the point without a voice, read after voice 0's own, is
  // not read into voice 0.
  uint8_t* none = dump.data() + (Record(dump, kStates) - dump.data());
  const float elsewhere = 5000.0f;
  std::memcpy(none + 128, &elsewhere, 4);
  none[at::kSavedStatus] = 0;
  for (size_t k = 0; k < kStates; ++k) Disturb(k);
  ASSERT_TRUE(ReadLevelDumpBytes(dump, "no voice"));
  ExpectState(0);
}

// Sound off: the dump holds zero records, and a dump read with sound off
// neither plays nor changes a voice; zero records read with sound on leave
// the voices as the level loaded them.
TEST_F(LevelDumpVoiceTest, VoicesWithSoundOff) {
  for (size_t k = 0; k < kStates; ++k) SetState(k);
  const std::vector<uint8_t> sounding = WriteLevelDumpBytes();
  SoundEnabled = 0;
  const std::vector<uint8_t> silent = WriteLevelDumpBytes();
  for (size_t point = 0; point <= kStates; ++point) {
    const uint8_t* r = Record(silent, point);
    EXPECT_EQ(std::count(r, r + kVoiceRecordSize, 0), long(kVoiceRecordSize)) << point;
  }

  for (const auto& [name, dump, soundOn] :
       {std::make_tuple("saved with sound on, read with it off", &sounding, 0),
        std::make_tuple("saved with sound off, read with it on", &silent, 1)}) {
    SCOPED_TRACE(name);
    SoundEnabled = 1;
    for (size_t k = 0; k < kStates; ++k) Disturb(k);
    SoundEnabled = soundOn;
    ASSERT_TRUE(ReadLevelDumpBytes(*dump, name));
    for (size_t k = 0; k < kStates; ++k) {
      SCOPED_TRACE(kVoiceStates[k].name);
      const SoundVoice& v = *GetSoundVoice(int32_t(k));
      if (!soundOn) {
        const bool wasPlaying = kVoiceStates[k].status & dsound::kStatusPlaying;
        EXPECT_EQ(v.Buffer->GetStatus(), wasPlaying ? 0u : dsound::kStatusPlaying | dsound::kStatusLooping);
      }
      EXPECT_EQ(v.Buffer->GetCurrentPosition(), 100u);
      EXPECT_EQ(v.Buffer->GetVolume(), -9000);
      EXPECT_EQ(v.Looping, !kVoiceStates[k].looping);
      for (size_t i = 0; i < VoiceFields().size(); ++i) {
        // With sound on every voice is stopped before the records are read:
        // its occlusion starts afresh and its cut mark takes its reset value.
        const std::string field = VoiceFields()[i].name;
        double expected = 200 + int(i);
        if (soundOn && field == "Occlusion.OcclusionMaterial") expected = -2;
        if (soundOn && field == "CutPending") expected = v.CutPendingReset;
        EXPECT_EQ(VoiceFields()[i].get(v), expected) << field;
      }
    }
    savetest::ExpectLevel();
  }
}

// Voice records saved shorter than the voice's: the saved bytes fill the
// start of each, the fields after them keep the voice's own values.
TEST_F(LevelDumpVoiceTest, ShorterVoiceRecordsFillTheStart) {
  for (size_t k = 0; k < kStates; ++k) SetState(k);
  const std::vector<uint8_t> whole = WriteLevelDumpBytes();
  const std::vector<size_t> items = ItemStarts(whole);
  constexpr uint32_t kShort = 200;
  std::vector<uint8_t> dump(whole.begin(), whole.begin() + long(items[14]));
  dump.insert(dump.end(), reinterpret_cast<const uint8_t*>(&kShort), reinterpret_cast<const uint8_t*>(&kShort) + 4);
  for (size_t point = 0; point <= kStates; ++point) {
    const uint8_t* r = Record(whole, point);
    dump.insert(dump.end(), r, r + kShort);
  }
  dump.insert(dump.end(), whole.begin() + long(items[15]), whole.end());
  for (size_t k = 0; k < kStates; ++k) Disturb(k);
  ASSERT_TRUE(ReadLevelDumpBytes(dump, "short voices"));
  for (size_t k = 0; k < kStates; ++k) {
    SCOPED_TRACE(kVoiceStates[k].name);
    const SoundVoice& v = *GetSoundVoice(int32_t(k));
    EXPECT_EQ(v.Looping, kVoiceStates[k].looping);
    EXPECT_EQ(v.SavedVolume, 0) << "kept: after the saved bytes";
    for (size_t i = 0; i < VoiceFields().size(); ++i) {
      const VoiceField& f = VoiceFields()[i];
      const bool saved = f.offset + f.size <= kShort;
      double expected = saved ? Base(k) + int(i) : 200 + int(i);
      if (std::string(f.name) == "CutPending") expected = v.CutPendingReset;  // the stop before the read
      EXPECT_EQ(f.get(v), expected) << f.name;
    }
  }
  savetest::ExpectLevel();
}

// The video textures through the dump: their records after the sound
// emitters, the open ones matched by name and mode getting their clock and
// frame back; a record saved for no live texture changes nothing.
TEST_F(LevelDumpTest, VideoTexturesComeBackThroughTheDump) {
  struct Video {
    const char* name;
    uint8_t byClock;
    float position, lastFrame;
    int32_t startMs;
  } const videos[] = {{"video/clock.avi", 1, 40.5f, 40.0f, 1234}, {"video/rate.avi", 0, 7.25f, 7.0f, 99}};
  auto add = [](const char* name, uint8_t byClock) {
    auto* v = new VideoTexture();
    v->open = 1;
    std::snprintf(v->name, sizeof v->name, "%s", name);
    v->nameLength = uint32_t(std::strlen(name));
    v->byClock = byClock;
    v->length = 100;
    VideoTextureList.push_back(v);
    return v;
  };
  for (const Video& video : videos) {
    VideoTexture* v = add(video.name, video.byClock);
    v->position = video.position;
    v->lastFrame = video.lastFrame;
    v->startMs = video.startMs;
    v->restart = 0;
  }
  const std::vector<uint8_t> dump = WriteLevelDumpBytes();

  const std::vector<size_t> items = ItemStarts(dump);
  ASSERT_EQ(items.size(), 21u);
  ASSERT_EQ(items[20], dump.size());
  EXPECT_EQ(U32At(dump, items[19]), 2u);
  EXPECT_EQ(U32At(dump, items[19] + 4), kVideoTextureRecordSize);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(videos[i].name);
    const uint8_t* r = dump.data() + items[19] + 8 + i * kVideoTextureRecordSize;
    float position, lastFrame;
    std::memcpy(&position, r + 264, 4);
    std::memcpy(&lastFrame, r + 268, 4);
    EXPECT_EQ(r[0], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 1), videos[i].name);
    EXPECT_EQ(U32At(dump, size_t(r - dump.data()) + 260), std::strlen(videos[i].name));
    EXPECT_EQ(position, videos[i].position);
    EXPECT_EQ(lastFrame, videos[i].lastFrame);
    EXPECT_EQ(int32_t(U32At(dump, size_t(r - dump.data()) + 440)), videos[i].startMs);
    EXPECT_EQ(r[457], 0);  // restart
    EXPECT_EQ(r[460], videos[i].byClock);
  }

  // A fresh level: the same textures from the start, one more, and the
  // rate-driven one now clock-driven (another record).
  ReleaseVideoTextures();
  add(videos[0].name, 1);
  add(videos[1].name, 0);
  add("video/other.avi", 1);
  add(videos[1].name, 1);
  for (VideoTexture* v : VideoTextureList) v->restart = 1;
  ASSERT_TRUE(ReadLevelDumpBytes(dump, "videos"));
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(videos[i].name);
    const VideoTexture& v = *VideoTextureList[i];
    EXPECT_EQ(v.position, videos[i].position);
    EXPECT_EQ(v.lastFrame, videos[i].lastFrame);
    EXPECT_EQ(v.startMs, videos[i].startMs);
    EXPECT_EQ(v.restart, 0);
  }
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(VideoTextureList[i]->position, 0.0f) << i;
    EXPECT_EQ(VideoTextureList[i]->restart, 1) << i;
  }
  savetest::ExpectLevel();
}

}  // namespace
