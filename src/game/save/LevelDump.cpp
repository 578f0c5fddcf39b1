#include "game/save/LevelDump.h"
#include "core/TestMode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>

#include "base/log/LogMgr.h"
#include "physics/level/LevelVolumes.h"
#include "physics/items/ToolTable.h"
#include "base/files/ConfigFileWrite.h"
#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "core/LevelRequest.h"
#include "base/log/StartupLog.h"
#include "game/save/RleFile.h"
#include "game/save/SaveBytes.h"
#include "game/save/SaveSlots.h"
#include "persons/PersonTable.h"
#include "effects/particles/EmitterInstances.h"
#include "effects/particles/EmitterRecord.h"
#include "effects/particles/FireTable.h"
#include "scene/shadows/ShadowLights.h"
#include "device/video/VideoTexture.h"
#include "world/WorldLights.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundSources.h"
#include "sound/VoiceTable.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/MapModels.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

std::atomic<uint8_t> SavedGameLoading{0};

namespace {

constexpr uint32_t kPersonStateSize = 328;
constexpr uint32_t kItemPairSize = 8;
constexpr uint32_t kPersonItemSlots = 256;
constexpr uint32_t kPersonFurtherPairs = 12;
constexpr uint32_t kObjectStateSize = 1092;
constexpr uint32_t kTimerSize = 24;
constexpr uint32_t kVoiceRecordSize = 352;
constexpr size_t kFireStateSize = 8;
constexpr size_t kSunRayParameters = 16;
// Counts and record sizes above these are refused as damage.
constexpr uint32_t kRecordSizeLimit = 1u << 16;
constexpr uint32_t kCountLimit = 1u << 16;
// The portal's state byte: the last of its record.
constexpr size_t kPortalStateByte = ZonePortalRecord::kSize - 1;

using PersonImage = std::array<uint8_t, kPersonStateSize>;
using ObjectImage = std::array<uint8_t, kObjectStateSize>;
using FireImage = std::array<uint8_t, kFireStateSize>;

// The bytes of the saved records that no engine field holds (the values the
// layout calls restored as saved): kept from the last dump read and written
// back unchanged; none (zero) for a level entered without a dump.
struct CarriedBytes {
  std::vector<PersonImage> persons;  // by person slot
  std::vector<ObjectImage> objects;  // by level object
  std::vector<FireImage> fires;      // the two fire values of each placed map model
  uint8_t sunRays[kSunRayParameters] = {};
  uint8_t sunRaysHeroFlag = 0;
};
CarriedBytes g_carried;

template <class Image>
Image CarriedImage(const std::vector<Image>& images, size_t i) {
  return i < images.size() ? images[i] : Image{};
}
template <class Image>
void KeepImage(std::vector<Image>& images, size_t i, const Image& image) {
  if (images.size() <= i) images.resize(i + 1, Image{});
  images[i] = image;
}

// --- one record's fields ---

template <class T>
bool Finite(const T&) {
  return true;
}
inline bool Finite(float v) { return std::isfinite(v); }
template <size_t N>
bool Finite(const float (&v)[N]) {
  return std::all_of(v, v + N, [](float x) { return std::isfinite(x); });
}

// A value in a field of another width or kind: a float truncated toward zero
// and limited to the integer's range, the rest converted as they are.
template <class To, class From>
To Convert(From v) {
  if constexpr (std::is_floating_point_v<From> && !std::is_floating_point_v<To>) {
    if (!std::isfinite(v)) return To(0);
    return To(std::clamp(double(v), double(std::numeric_limits<To>::min()), double(std::numeric_limits<To>::max())));
  } else {
    return To(v);
  }
}

// The fields of a record image and the way they go: kSave copies engine
// fields into the image, else the image's values into the fields. A value
// read that is not a finite number leaves its field as it was.
template <bool kSave>
class Transfer {
 public:
  explicit Transfer(uint8_t* image) : m_image(image) {}
  template <class T>
  void Field(size_t at, T& v) {
    if constexpr (kSave) {
      std::memcpy(m_image + at, &v, sizeof v);
    } else {
      T read;
      std::memcpy(&read, m_image + at, sizeof read);
      if (Finite(read)) std::memcpy(&v, &read, sizeof v);
    }
  }
  // A field kept in the record as `Stored` (a byte in 32 bits, a 32-bit
  // number in a byte, a byte as a float, hit points as an integer).
  template <class Stored, class T>
  void As(size_t at, T& v) {
    if constexpr (kSave) {
      const Stored s = Convert<Stored>(v);
      std::memcpy(m_image + at, &s, sizeof s);
    } else {
      Stored s;
      std::memcpy(&s, m_image + at, sizeof s);
      if (Finite(s)) v = Convert<T>(s);
    }
  }

 private:
  uint8_t* m_image;
};

// The person state record (328 bytes). UpM and DnM are the two animation
// channels, Go the movement in progress, Stay the keep-place byte (trigger
// action 95), Slide the waypoint move, Ai the two AI-off flags.
template <bool kSave>
void PersonFields(Transfer<kSave>& f, PersonRecord& p) {
  f.Field(0, p.position);
  f.Field(12, p.FirstAnimState.Animation);  // UpM
  f.Field(16, p.AnimationBase);
  f.template As<int32_t>(20, p.hitPoints);
  f.Field(24, p.dead);
  f.Field(28, p.FirstAnimState.Frame);
  f.Field(32, p.FirstAnimState.FrameB);
  f.Field(36, p.AttitudeToPlayer);
  f.Field(40, p.IsPlayer);
  f.Field(48, p.sceneByte128);  // enabled
  f.Field(49, p.sceneByte164);  // drawn
  f.Field(52, p.heading);
  f.Field(108, p.SecondAnimState.Animation);  // DnM
  f.Field(112, p.SecondAnimState.Frame);
  f.Field(116, p.SecondAnimState.FrameB);
  f.Field(121, p.AiOff);
  f.Field(124, p.MovePoint);
  f.template As<uint8_t>(136, p.MoveState);  // Go
  f.Field(140, p.TargetPerson);
  f.Field(144, p.ScriptedPose);
  f.Field(145, p.walkDoneFlag95);  // Stay
  f.Field(148, p.FinalTarget);
  f.Field(160, p.moveTarget);
  f.Field(172, p.RequestedTarget);
  f.Field(197, p.attackPerson);
  f.Field(200, p.attackPersonTarget);
  f.Field(204, p.attackObject);
  f.Field(208, p.attackObjectTarget);
  f.Field(212, p.PersonMovement);
  f.Field(216, p.WaypointMoveActive);  // Slide
  f.Field(220, p.MoveStart);
  f.Field(232, p.MoveTarget);
  f.Field(248, p.MoveNode);
  f.Field(252, p.MoveValue);
  f.Field(256, p.MoveElapsed);
  f.Field(260, p.MoveDistance);
  f.Field(264, p.ScriptedWalk);
  f.Field(265, p.flag128);
  f.Field(266, p.flag129);
  f.Field(268, p.boundObject);
  f.template As<int32_t>(272, p.flag135);
  f.Field(277, p.IsBurning);  // burn state
  f.Field(280, p.BurnStartTime);
  f.Field(284, p.BurnStrength);
  f.Field(312, p.AiOffMirror);
  f.Field(316, p.group);
  f.Field(324, p.MoveScale);
}

// The level-object state record (1092 bytes). The object's target motion and
// waypoint motion share the engine's motion fields.
template <bool kSave>
void ObjectFields(Transfer<kSave>& f, NakModel& m) {
  f.Field(0, m.dropTools);
  f.Field(260, m.animation);  // motion number
  f.Field(264, m.animFrame);
  f.Field(272, m.visible);
  f.Field(273, m.active);
  f.Field(274, m.destroyed);
  f.template As<int32_t>(276, m.hitPoints);
  f.Field(280, m.motionEnabled);  // touch flag (trigger action 54)
  f.Field(284, m.homePosition);
  f.Field(296, m.currentPosition);
  f.template As<float>(312, m.motionKind);
  f.Field(316, m.lastStep);
  f.Field(328, m.legProgress);
  f.template As<float>(332, m.movingBack);
  f.Field(336, m.legNumber);
  f.Field(340, m.resting);
  f.Field(344, m.restStart);
  f.Field(348, m.moving);
  f.Field(352, m.destination);
  f.Field(356, m.legFrom);
  f.Field(368, m.currentNode);
  f.Field(372, m.nextNode);
  f.Field(376, m.legDirection);
  f.Field(400, m.legRemaining);
  f.Field(404, m.position);
  f.Field(416, m.boxMax);
  f.Field(428, m.boxMin);
  f.Field(444, m.targetYaw);
  f.Field(456, m.turnSpeed);
  f.Field(468, m.yawAtLegStart);
  f.Field(496, m.motionPitch);
  f.Field(500, m.motionYaw);
  f.Field(504, m.motionRoll);
  f.Field(528, m.type);
  f.Field(529, m.burnState);  // fade state of the object's fire
  f.Field(532, m.burnStart);
  f.Field(536, m.burnTime);
  f.Field(540, m.rideOn);
  f.Field(544, m.bodyLocked);
  f.Field(548, m.friendlyGroup);
  f.Field(552, m.autoRotateSpeed);
  f.Field(564, m.shieldOn);
  f.Field(568, m.shieldColour);
  f.Field(572, m.shieldWidth);
  f.Field(576, m.scrollU);
  f.Field(832, m.scrollV);
  f.Field(1088, m.drawFlag);
  f.Field(1090, m.selfIllumOff);
}

PersonImage PersonStateImage(PersonRecord& p, size_t slot) {
  PersonImage image = CarriedImage(g_carried.persons, slot);
  Transfer<true> f(image.data());
  PersonFields(f, p);
  return image;
}

ObjectImage ObjectStateImage(NakModel& m, size_t row) {
  ObjectImage image = CarriedImage(g_carried.objects, row);
  Transfer<true> f(image.data());
  ObjectFields(f, m);
  return image;
}

// --- the voice record of item 14 (352 bytes): the voice's name, distances,
// volume, flags, position and velocity, its buffer handles (written as 0),
// its occlusion state, the release and cut marks, the name's keys and the
// play state that SuspendAllSounds stored; zeros after the last field ---
namespace voice {
constexpr size_t kName = 0, kMinDistance = 128, kMaxDistance = 132, kMaxDistanceSquared = 136, kVolume = 140,
                 kIs3D = 144, kLooping = 145, kActive = 146, kPlaying = 147, kRewindOnStart = 148, kPosition = 152,
                 kVelocity = 164, kOcclusionMaterial = 188, kOccluderFlag = 192, kOcclusionTested = 193,
                 kOcclusionTarget = 196, kOcclusionFading = 208, kOcclusionFadeStart = 212,
                 kOcclusionFadeDuration = 216, kOcclusionFadeFrom = 220, kOcclusionCurrent = 232, kReleased = 244,
                 kCutPending = 245, kCutPendingReset = 246, kNameLength = 248, kNameSum = 252, kSavedStatus = 256,
                 kSavedPosition = 260, kSavedActive = 264, kSavedPlaying = 265, kSavedVolume = 268,
                 kSlowMotionExempt = 272;
}  // namespace voice

// An occlusion level with its two ratios: 12 bytes.
template <bool kSave>
void OcclusionValueFields(Transfer<kSave>& f, size_t at, OcclusionValues& v) {
  f.Field(at, v.level);
  f.Field(at + 4, v.lfRatio);
  f.Field(at + 8, v.roomRatio);
}

// The voice's fields of the record; the name and its keys are written only
// (the voice keeps the name its buffer was loaded from).
template <bool kSave>
void VoiceFields(Transfer<kSave>& f, SoundVoice& v) {
  if constexpr (kSave) {
    f.Field(voice::kName, v.Name);
    f.Field(voice::kIs3D, v.Is3D);
    f.Field(voice::kNameLength, v.NameLength);
    f.Field(voice::kNameSum, v.NameSum);
  }
  f.Field(voice::kMinDistance, v.MinDistance);
  f.Field(voice::kMaxDistance, v.MaxDistance);
  f.Field(voice::kMaxDistanceSquared, v.MaxDistanceSquared);
  f.Field(voice::kVolume, v.Volume);
  f.Field(voice::kLooping, v.Looping);
  f.Field(voice::kActive, v.Active);
  f.Field(voice::kPlaying, v.Playing);
  f.Field(voice::kRewindOnStart, v.RewindOnStart);
  f.Field(voice::kPosition, v.Position);
  f.Field(voice::kVelocity, v.Velocity);
  // The occlusion the voice had: a loaded voice goes on at its muffled level
  // instead of fading into it again from none.
  OcclusionState& o = v.Occlusion;
  f.Field(voice::kOcclusionMaterial, o.OcclusionMaterial);
  f.Field(voice::kOccluderFlag, o.OccluderFlag);
  f.Field(voice::kOcclusionTested, o.OcclusionTested);
  OcclusionValueFields(f, voice::kOcclusionTarget, o.OcclusionTarget);
  f.Field(voice::kOcclusionFading, o.OcclusionFading);
  f.Field(voice::kOcclusionFadeStart, o.OcclusionFadeStart);
  f.Field(voice::kOcclusionFadeDuration, o.OcclusionFadeDuration);
  OcclusionValueFields(f, voice::kOcclusionFadeFrom, o.OcclusionFadeFrom);
  OcclusionValueFields(f, voice::kOcclusionCurrent, o.OcclusionCurrent);
  f.Field(voice::kReleased, v.Released);
  f.Field(voice::kCutPending, v.CutPending);
  f.Field(voice::kCutPendingReset, v.CutPendingReset);
  f.Field(voice::kSavedStatus, v.SavedStatus);
  f.Field(voice::kSavedPosition, v.SavedPosition);
  f.Field(voice::kSavedActive, v.SavedActive);
  f.Field(voice::kSavedPlaying, v.SavedPlaying);
  f.Field(voice::kSavedVolume, v.SavedVolume);
  f.Field(voice::kSlowMotionExempt, v.SlowMotionExempt);
}
static_assert(voice::kSlowMotionExempt < kVoiceRecordSize, "the voice record holds every field");

// --- tables the items walk ---

int32_t PersonsToSave() { return std::clamp(PersonCount, 0, kPersonTableSize); }
uint32_t ObjectCount() { return static_cast<uint32_t>(std::min<size_t>(NakModels.count, NakModels.rows.size())); }

// The placed map models of the level map slots, in slot order.
std::vector<MapModelInstance*> MapModelInstances() {
  std::vector<MapModelInstance*> out;
  for (LevelMap& map : LevelMaps)
    for (MapModelInstance& m : map.mapModels) out.push_back(&m);
  return out;
}

Fire* LinkedFire(const MapModelInstance& m) {
  return m.fireIndex >= 0 && m.fireIndex < kFireTableSize ? &FireTable[m.fireIndex] : nullptr;
}

std::vector<uint8_t> ReadFileBytes(FILE* f) {
  std::vector<uint8_t> out;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + got);
  return out;
}

// Runs a FILE-based writer into memory and appends what it wrote.
template <class Write>
bool AppendWritten(SaveWriter& w, Write write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* mem = open_memstream(&buffer, &size);
  const bool ok = mem && write(mem);
  if (mem) std::fclose(mem);
  if (ok) w.Raw(buffer, size);
  std::free(buffer);
  return ok;
}

// --- reading ---

// One pass over a dump: the check pass reads every item and changes
// nothing; the apply pass, run only after the check has passed, puts the
// values into the tables. `failed` names the first item that did not fit
// (or what in it disagrees with the running level).
class DumpReader {
 public:
  DumpReader(const std::vector<uint8_t>& data, bool apply) : m_data(data), m_r(data), m_apply(apply) {}
  std::string failed;

  bool Run() {
    return Variables() && Persons() && WorldItems() && Portals() && Objects() && Triggers() && Timers() &&
           Volumes() && SceneEmitters() && SoundPoints() && Fires() && Lights() && Voices() && Switches() &&
           SoundEmitters() && VideoTextures();
  }

 private:
  bool Fail(const std::string& item) {
    failed = item;
    return false;
  }
  bool Count(uint32_t limit, uint32_t& n) { return m_r.U32(n) && n <= limit; }
  bool Size(uint32_t& s) { return m_r.U32(s) && s <= kRecordSizeLimit; }
  // `n` records of `s` bytes must be in the data.
  bool Fits(uint64_t n, uint64_t s) { return s == 0 || n <= m_r.Remaining() / s; }
  // One saved record of `stored` bytes over `out` of `size` bytes: a shorter
  // record fills the start, the surplus of a longer one is skipped.
  bool Record(uint32_t stored, uint8_t* out, size_t size) {
    const size_t take = std::min<size_t>(stored, size);
    return m_r.Raw(out, take) && m_r.Skip(stored - take);
  }

  // 1, 2: the game and level variables, restored only while a saved game loads.
  bool Variables() {
    if (!m_r.Fits((kGlobalFlagCount + kLocalFlagCount) * 4u)) return Fail("variables");
    if (!m_apply || !SavedGameLoading.load()) return m_r.Skip((kGlobalFlagCount + kLocalFlagCount) * 4u);
    for (auto& v : GlobalFlags) {
      int32_t x = 0;
      m_r.I32(x);
      v.store(x);
    }
    for (auto& v : LocalFlags) {
      int32_t x = 0;
      m_r.I32(x);
      v.store(x);
    }
    return true;
  }

  // 3: persons: items, the further pairs and the state record of each.
  bool Persons() {
    uint32_t n, s, u;
    if (!Count(kPersonTableSize, n) || !Size(s) || !m_r.U32(u) || u > 64 ||
        !Fits(n, uint64_t(kPersonItemSlots + kPersonFurtherPairs) * u + s))
      return Fail("persons");
    // The rows are the level's persons, slot by slot: persons are only made
    // while the level file loads, so a dump of another count is of another
    // level (or damaged) and would leave persons half restored.
    if (int64_t(n) != PersonsToSave())
      return Fail(LogFormat("persons: %u rows, the level has %d", unsigned(n), int(PersonsToSave())));
    for (uint32_t j = 0; j < n; ++j) {
      if (m_apply && !PersonTable[j]) CreatePersonRecord(int(j));
      PersonRecord* p = m_apply && int32_t(j) < PersonCount ? PersonTable[j] : nullptr;
      for (uint32_t k = 0; k < kPersonItemSlots + kPersonFurtherPairs; ++k) {
        int32_t pair[2];
        if (p) std::memcpy(pair, k < kPersonItemSlots ? p->Items[k] : p->AttachedItems[k - kPersonItemSlots], 8);
        if (!Record(u, reinterpret_cast<uint8_t*>(pair), sizeof pair)) return Fail("persons");
        if (p) std::memcpy(k < kPersonItemSlots ? p->Items[k] : p->AttachedItems[k - kPersonItemSlots], pair, 8);
      }
      PersonImage image{};
      if (p) image = PersonStateImage(*p, j);
      if (!Record(s, image.data(), image.size())) return Fail("persons");
      if (p) ApplyPerson(*p, int(j), image);
    }
    return true;
  }

  static void ApplyPerson(PersonRecord& p, int slot, PersonImage& image) {
    KeepImage(g_carried.persons, size_t(slot), image);
    Transfer<false> f(image.data());
    PersonFields(f, p);
    p.creationFlag = 1;
    SetPersonRagdollActive(slot, 0);
    if (!(std::fabs(p.heading) <= 13.0f)) p.heading = 0.0f;
    p.AimTarget = -1;
    // A person saved while burning comes back fully charred.
    if (p.IsBurning == 1) {
      p.IsBurning = 2;
      p.hitPoints = 0.0f;
    }
  }

  // 4: the world items: the saved count and rows whole, each row's tool
  // loaded by its file name.
  bool WorldItems() {
    uint32_t n, s;
    if (!Count(kWorldItemTableSize, n) || !Size(s) || !Fits(n, s)) return Fail("world items");
    if (m_apply) WorldItemRecords.resize(n);
    for (uint32_t j = 0; j < n; ++j) {
      WorldItemRecord scratch;
      WorldItemRecord& row = m_apply ? WorldItemRecords[j] : scratch;
      if (!Record(s, row.bytes, WorldItemRecord::kSize)) return Fail("world items");
      if (!m_apply) continue;
      char file[WorldItemRecord::kSize - WorldItemRecord::kToolFile + 1] = {};
      std::memcpy(file, row.Text(WorldItemRecord::kToolFile),
                  row.TextLength(WorldItemRecord::kToolFile, sizeof file - 1));
      if (file[0]) row.SetI32(WorldItemRecord::kToolId, LoadToolByFileName(file, int(j), 0));
    }
    return true;
  }

  // 5: the zone portals' active and state bytes.
  bool Portals() {
    uint32_t n;
    if (!Count(1u << 20, n) || !Fits(n, 2)) return Fail("portals");
    for (uint32_t j = 0; j < n; ++j) {
      uint8_t active = 0, state = 0;
      if (!m_r.U8(active) || !m_r.U8(state)) return Fail("portals");
      if (m_apply && j < ZonePortalRecords.size()) {
        ZonePortalRecords[j].SetU8(ZonePortalRecord::kOpen, active);
        ZonePortalRecords[j].SetU8(kPortalStateByte, state);
      }
    }
    return true;
  }

  // 6: the level objects' state records.
  bool Objects() {
    uint32_t n, s;
    if (!Count(kCountLimit, n) || !Size(s) || !Fits(n, s)) return Fail("level objects");
    for (uint32_t j = 0; j < n; ++j) {
      NakModel* m = m_apply && j < ObjectCount() ? &NakModels.rows[j] : nullptr;
      ObjectImage image{};
      if (m) image = ObjectStateImage(*m, j);
      if (!Record(s, image.data(), image.size())) return Fail("level objects");
      if (!m) continue;
      KeepImage(g_carried.objects, j, image);
      Transfer<false> f(image.data());
      ObjectFields(f, *m);
      // The update refreshes the object's bounds; no level volume acts on it yet.
      std::fill(m->previousBoundsPosition, m->previousBoundsPosition + 3, 1000000.0f);
      m->knockPending = 0;
      m->knockStartTime = 0.0f;
    }
    return true;
  }

  // Whole rows of a table: count, size, rows; the saved rows beyond the
  // table's count are skipped.
  template <class Row, class Bytes>
  bool WholeRows(const char* item, std::vector<Row>& table, size_t rowSize, Bytes bytesOf) {
    uint32_t n, s;
    if (!Count(kCountLimit, n) || !Size(s) || !Fits(n, s)) return Fail(item);
    for (uint32_t j = 0; j < n; ++j) {
      Row scratch;
      Row& row = m_apply && j < table.size() ? table[j] : scratch;
      if (!Record(s, bytesOf(row), rowSize)) return Fail(item);
    }
    return true;
  }

  // 7: the trigger rows whole.
  bool Triggers() {
    return WholeRows("triggers", TriggerTable, sizeof(LevelTrigger),
                     [](LevelTrigger& t) { return reinterpret_cast<uint8_t*>(&t); });
  }

  // 8: the 256 trigger timers, field by field.
  bool Timers() {
    uint32_t s;
    if (!Size(s) || !Fits(kTriggerTimerCount, s)) return Fail("timers");
    for (TriggerTimer& t : TriggerTimers) {
      uint8_t record[kTimerSize] = {};
      SaveReader tr(record, sizeof record);
      if (m_apply) {
        SaveWriter w;
        WriteTimer(w, t);
        std::memcpy(record, w.bytes.data(), sizeof record);
      }
      if (!Record(s, record, sizeof record)) return Fail("timers");
      if (!m_apply) continue;
      float last = 0;
      tr.I32(t.active);
      tr.I32(t.kind);
      tr.I32(t.target);
      tr.I32(t.value);
      tr.F32(last);
      tr.F32(t.remaining);
      t.lastTime = last;
    }
    return true;
  }

  // 9: the level volume rows whole.
  bool Volumes() {
    if (!WholeRows("volumes", LevelVolumeRecords, LevelVolumeRecord::kSize,
                   [](LevelVolumeRecord& v) { return v.bytes; }))
      return false;
    if (m_apply) UpdateLevelVolumes();
    return true;
  }

  // 10: the scene's emitter instances: their four state bytes, their live
  // particles ended, then their positions.
  bool SceneEmitters() {
    uint32_t n;
    if (!Count(uint32_t(kEmitterTableSize), n) || !Fits(n, 16)) return Fail("scene emitters");
    for (uint32_t j = 0; j < n; ++j) {
      uint8_t state[4];
      if (!m_r.Raw(state, 4)) return Fail("scene emitters");
      if (!m_apply || j >= LevelEmitterCount) continue;
      if (EmitterAccess e{int32_t(j)}) {
        e->isOn = state[0];
        e->isEmitting = state[1];
        e->isFinished = state[2];
        e->ownerShows = state[3];
      }
    }
    if (m_apply)
      for (uint32_t j = 0; j < LevelEmitterCount; ++j)
        if (EmitterAccess e{int32_t(j)})
          for (Particle& particle : e->particles) particle.life = 0;
    for (uint32_t j = 0; j < n; ++j) {
      float at[3];
      if (!m_r.F32(at[0]) || !m_r.F32(at[1]) || !m_r.F32(at[2])) return Fail("scene emitters");
      if (!m_apply || j >= LevelEmitterCount || !Finite(at)) continue;
      if (EmitterAccess e{int32_t(j)}) e->position = D3DXVECTOR3(at[0], at[1], at[2]);
    }
    return true;
  }

  // 11: the sound points' on bytes; their count is item 14's.
  bool SoundPoints() {
    if (!Count(kCountLimit, m_points) || !Fits(m_points, 1)) return Fail("sound points");
    for (uint32_t j = 0; j < m_points; ++j) {
      uint8_t on;
      if (!m_r.U8(on)) return Fail("sound points");
      if (m_apply && j < LevelSoundPointRecords.size())
        LevelSoundPointRecords[j].SetU8(LevelSoundPointRecord::kVoiceFlag, on);
    }
    return true;
  }

  // 12: the placed map models' fire byte and two fire values; a fire that
  // burns goes off, then on again when the saved byte says so.
  bool Fires() {
    uint32_t n;
    if (!Count(1u << 20, n) || !Fits(n, 1 + kFireStateSize)) return Fail("map-model fires");
    const std::vector<MapModelInstance*> instances = m_apply ? MapModelInstances() : std::vector<MapModelInstance*>();
    for (uint32_t j = 0; j < n; ++j) {
      uint8_t burning = 0;
      FireImage values;
      if (!m_r.U8(burning) || !m_r.Raw(values.data(), values.size())) return Fail("map-model fires");
      if (j >= instances.size()) continue;
      MapModelInstance& m = *instances[j];
      Fire* fire = LinkedFire(m);
      if (m.burning && fire) fire->isOn = 0;
      m.burning = burning;
      KeepImage(g_carried.fires, j, values);
      if (m.burning == 1 && fire) fire->isOn = 1;
    }
    return true;
  }

  // 13: the world lights: the saved count and rows whole, in place of the
  // current ones; then the shadow records again.
  bool Lights() {
    uint32_t n, s;
    if (!Count(kCountLimit, n) || !Size(s) || !Fits(n, s)) return Fail("script lights");
    WorldLightRows loaded;
    std::vector<uint8_t> row(std::max<uint32_t>(s, 1));
    for (uint32_t j = 0; j < n; ++j) {
      if (!m_r.Raw(row.data(), s)) return Fail("script lights");
      if (!m_apply) continue;
      auto light = std::make_unique<WorldLight>(ZeroWorldLight());
      ReadWorldLightRow(row.data(), s, *light);
      loaded.push_back(std::move(light));
    }
    if (!m_apply) return true;
    std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
    ResetShadowLights();
    WorldLightList().swap(loaded);
    CreateShadowLights(LevelMaps[0]);
    return true;
  }

  // 14: the voices of the sound points, after every voice has stopped.
  bool Voices() {
    uint32_t s;
    if (!Size(s) || !Fits(m_points, s)) return Fail("voices");
    if (m_apply)
      for (int32_t i = 0; i < VoiceCount(); ++i) {
        StopVoice(i);
        if (SoundVoice* v = GetSoundVoice(i)) v->Playing = 0;
      }
    std::vector<uint8_t> record(std::max<uint32_t>(s, kVoiceRecordSize));
    for (uint32_t k = 0; k < m_points; ++k) {
      SoundVoice* v = m_apply && k < LevelSoundPointRecords.size() && SoundEnabled
                          ? GetSoundVoice(LevelSoundPointRecords[k].I32(LevelSoundPointRecord::kVoice))
                          : nullptr;
      // A shorter saved record fills the start; the voice keeps the rest.
      std::fill(record.begin(), record.end(), 0);
      if (v) {
        Transfer<true> keep(record.data());
        VoiceFields(keep, *v);
      }
      if (!m_r.Raw(record.data(), s)) return Fail("voices");
      if (!v) continue;
      // A zero record was written with sound off: no voice state to restore
      // (read, it would leave the voice without distances, level or place).
      if (std::all_of(record.begin(), record.begin() + s, [](uint8_t b) { return b == 0; })) continue;
      Transfer<false> f(record.data());
      VoiceFields(f, *v);
      if (!v->Buffer) continue;
      if (v->SavedStatus & dsound::kStatusPlaying) v->Buffer->Play((v->SavedStatus & dsound::kStatusLooping) != 0);
      v->Buffer->SetCurrentPosition(v->SavedPosition);
      v->Buffer->SetVolume(v->SavedVolume);
    }
    return true;
  }

  // 15 to 17: the screen overlay, the sun rays and the rain.
  bool Switches() {
    uint8_t overlay = 0, sunrays = 0, heroFlag = 0;
    float rgb[3] = {}, force = 0, length = 0;
    uint8_t parameters[kSunRayParameters];
    int32_t rain = 0;
    if (!m_r.U8(overlay) || !m_r.F32(rgb[0]) || !m_r.F32(rgb[1]) || !m_r.F32(rgb[2])) return Fail("overlay");
    if (!m_r.U8(sunrays) || !m_r.Raw(parameters, sizeof parameters) || !m_r.F32(force) || !m_r.U8(heroFlag) ||
        !m_r.F32(length))
      return Fail("sun rays");
    if (!m_r.I32(rain)) return Fail("rain");
    if (!m_apply) return true;
    cv::overlay = overlay;
    if (Finite(rgb)) cv::overlay_r = rgb[0], cv::overlay_g = rgb[1], cv::overlay_b = rgb[2];
    cv::sunrays = sunrays;
    std::memcpy(g_carried.sunRays, parameters, sizeof parameters);
    if (std::isfinite(force)) cv::sunrays_force = force;
    g_carried.sunRaysHeroFlag = heroFlag;
    if (std::isfinite(length)) cv::sunrays_len = length;
    cv::rain = rain;
    return true;
  }

  // 18: the sound emitters read their part from a view of the rest.
  bool SoundEmitters() {
    int32_t count = 0, size = 0;
    SaveReader peek(m_data.data() + m_r.Position(), m_r.Remaining());
    if (!peek.I32(count) || !peek.I32(size) || count < 0 || count > kSoundEmitterSaveLimit || size < 0 ||
        size > 65536 || !Fits(uint64_t(count), uint64_t(size)))
      return Fail("sound emitters");
    if (!m_apply) return m_r.Skip(8 + size_t(count) * size_t(size)) || Fail("sound emitters");
    return FromView("sound emitters", [](FILE* f) { return LoadSoundEmitters(f); });
  }

  // 19: the video textures.
  bool VideoTextures() {
    uint32_t n, s;
    SaveReader peek(m_data.data() + m_r.Position(), m_r.Remaining());
    if (!peek.U32(n) || !peek.U32(s) || s > kRecordSizeLimit || n > kCountLimit || (s == 0 && n != 0) ||
        !Fits(n, s))
      return Fail("video textures");
    if (!m_apply) return m_r.Skip(8 + size_t(n) * s) || Fail("video textures");
    return FromView("video textures", [](FILE* f) { return LoadVideoTextures(f); });
  }

  template <class Load>
  bool FromView(const char* item, Load load) {
    const size_t at = m_r.Position();
    FILE* mem = fmemopen(const_cast<uint8_t*>(m_data.data() + at), m_data.size() - at, "rb");
    if (!mem) return Fail(item);
    const bool ok = load(mem);
    const long used = std::ftell(mem);
    std::fclose(mem);
    if (!ok || used < 0) return Fail(item);
    m_r.Seek(at + static_cast<size_t>(used));
    return true;
  }

 public:
  static void WriteTimer(SaveWriter& w, const TriggerTimer& t) {
    w.I32(t.active);
    w.I32(t.kind);
    w.I32(t.target);
    w.I32(t.value);
    w.F32(static_cast<float>(t.lastTime));
    w.F32(t.remaining);
  }

 private:
  const std::vector<uint8_t>& m_data;
  SaveReader m_r;
  bool m_apply;
  uint32_t m_points = 0;
};

}  // namespace

std::string LevelDumpPath(const std::string& slotFolder, const std::string& levelPath) {
  // No slot folder (no user folder): no dump, never a path in the game folder.
  if (slotFolder.empty() || levelPath.empty() || levelPath.size() >= 508) return {};
  char normal[512] = {};
  if (!NormalizeConfinedPath(levelPath.c_str(), normal, sizeof normal)) return {};
  std::string path = normal;
  if (path.size() > 7 && path.compare(0, 7, "levels/") == 0) path.erase(0, 7);
  if (path.empty()) return {};
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return slotFolder + path + ".sav";
}

std::vector<uint8_t> WriteLevelDumpBytes() {
  SaveWriter w;
  // 1, 2: game and level variables.
  for (const auto& v : GlobalFlags) w.I32(v.load());
  for (const auto& v : LocalFlags) w.I32(v.load());
  // 3: persons: their 256 item slots, the first 12 items held on the body
  // and the state record.
  const int32_t persons = PersonsToSave();
  w.U32(static_cast<uint32_t>(persons));
  w.U32(kPersonStateSize);
  w.U32(kItemPairSize);
  for (int32_t i = 0; i < persons; ++i) {
    static PersonRecord empty;  // an empty slot below the count
    PersonRecord& p = PersonTable[i] ? *PersonTable[i] : empty;
    w.Raw(p.Items, sizeof p.Items);
    w.Raw(p.AttachedItems, kPersonFurtherPairs * kItemPairSize);
    const PersonImage image = PersonStateImage(p, size_t(i));
    w.Raw(image.data(), image.size());
  }
  // 4: world items (the record image; the body is made again by the physics load).
  w.U32(static_cast<uint32_t>(WorldItemRecords.size()));
  w.U32(WorldItemRecord::kSize);
  for (const WorldItemRecord& item : WorldItemRecords) w.Raw(item.bytes, WorldItemRecord::kSize);
  // 5: zone portals: the active byte and the state byte at the record's end.
  w.U32(static_cast<uint32_t>(ZonePortalRecords.size()));
  for (const ZonePortalRecord& portal : ZonePortalRecords) {
    w.U8(portal.U8(ZonePortalRecord::kOpen));
    w.U8(portal.U8(kPortalStateByte));
  }
  // 6: level objects.
  const uint32_t objects = ObjectCount();
  w.U32(objects);
  w.U32(kObjectStateSize);
  for (uint32_t i = 0; i < objects; ++i) {
    const ObjectImage image = ObjectStateImage(NakModels.rows[i], i);
    w.Raw(image.data(), image.size());
  }
  // 7: triggers (a pointer-free row of fixed layout).
  w.U32(static_cast<uint32_t>(TriggerTable.size()));
  w.U32(sizeof(LevelTrigger));
  for (const LevelTrigger& t : TriggerTable) w.Raw(&t, sizeof t);
  // 8: timers, field by field.
  w.U32(kTimerSize);
  for (const TriggerTimer& t : TriggerTimers) DumpReader::WriteTimer(w, t);
  // 9: level volumes (record images).
  w.U32(static_cast<uint32_t>(LevelVolumeRecords.size()));
  w.U32(LevelVolumeRecord::kSize);
  for (const LevelVolumeRecord& v : LevelVolumeRecords) w.Raw(v.bytes, LevelVolumeRecord::kSize);
  // 10: the scene's emitter instances: their on byte, two state bytes
  // (emitting, finished) and the shown byte; then their positions.
  const uint32_t emitters = std::min<uint32_t>(LevelEmitterCount, uint32_t(kEmitterTableSize));
  w.U32(emitters);
  std::vector<D3DXVECTOR3> positions(emitters, D3DXVECTOR3(0, 0, 0));
  for (uint32_t i = 0; i < emitters; ++i) {
    uint8_t state[4] = {};
    if (EmitterAccess e{int32_t(i)}) {
      state[0] = e->isOn;
      state[1] = e->isEmitting;
      state[2] = e->isFinished;
      state[3] = e->ownerShows;
      positions[i] = e->position;
    }
    w.Raw(state, sizeof state);
  }
  for (const D3DXVECTOR3& at : positions) {
    w.F32(at.x);
    w.F32(at.y);
    w.F32(at.z);
  }
  // 11: sound points, their on byte.
  const uint32_t points = static_cast<uint32_t>(LevelSoundPointRecords.size());
  w.U32(points);
  for (const auto& p : LevelSoundPointRecords) w.U8(p.U8(LevelSoundPointRecord::kVoiceFlag));
  // 12: the placed map models' fire byte and two fire values.
  const std::vector<MapModelInstance*> instances = MapModelInstances();
  w.U32(static_cast<uint32_t>(instances.size()));
  for (size_t i = 0; i < instances.size(); ++i) {
    w.U8(instances[i]->burning);
    const FireImage values = CarriedImage(g_carried.fires, i);
    w.Raw(values.data(), values.size());
  }
  // 13: the world lights, whole rows.
  {
    std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
    const WorldLightRows& lights = WorldLightList();
    w.U32(static_cast<uint32_t>(lights.size()));
    w.U32(kWorldLightRowSize);
    for (const auto& light : lights) {
      uint8_t row[kWorldLightRowSize] = {};
      if (light) WriteWorldLightRow(*light, row);
      w.Raw(row, sizeof row);
    }
  }
  // 14: the voices of the sound points with their play state (a point
  // without a voice writes voice 0's, which the reader skips; zeros with
  // sound off).
  SuspendAllSounds();
  w.U32(kVoiceRecordSize);
  for (const auto& p : LevelSoundPointRecords) {
    uint8_t record[kVoiceRecordSize] = {};
    const int32_t index = p.I32(LevelSoundPointRecord::kVoice);
    if (SoundVoice* v = SoundEnabled ? GetSoundVoice(index >= 0 ? index : 0) : nullptr) {
      Transfer<true> f(record);
      VoiceFields(f, *v);
    }
    w.Raw(record, sizeof record);
  }
  // 15: screen overlay; 16: sun rays; 17: rain.
  w.U8(cv::overlay);
  w.F32(cv::overlay_r);
  w.F32(cv::overlay_g);
  w.F32(cv::overlay_b);
  w.U8(cv::sunrays);
  w.Raw(g_carried.sunRays, sizeof g_carried.sunRays);
  w.F32(cv::sunrays_force);
  w.U8(g_carried.sunRaysHeroFlag);
  w.F32(cv::sunrays_len);
  w.I32(cv::rain);
  // 18: sound emitters; 19: video textures.
  if (!AppendWritten(w, [](FILE* f) { return SaveSoundEmitters(f); })) {
    w.U32(0);
    w.U32(kSoundEmitterRecordSize);
  }
  if (!AppendWritten(w, [](FILE* f) {
        SaveVideoTextures(f);
        return true;
      })) {
    w.U32(0);
    w.U32(kVideoTextureRecordSize);
  }
  return w.bytes;
}

bool ReadLevelDumpBytes(const std::vector<uint8_t>& data, const std::string& name) {
  // Everything is checked before anything changes: a refused dump leaves
  // the level and the game variables as they were.
  DumpReader check(data, false);
  if (!check.Run()) {
    const std::string failed = check.failed.empty() ? "?" : check.failed;
    ENGINE_LOG(4, "saved level [%s] refused: damaged at %s", name.c_str(), failed.c_str());
    const std::string line = "LoadSavedGame: " + name + " damaged (" + failed + ")";
    WriteStartupLog(line.c_str());
    return false;
  }
  DumpReader apply(data, true);
  if (apply.Run()) return true;
  // Only a sound emitter or video record the check could not look into.
  ENGINE_LOG(4, "saved level [%s] read up to %s", name.c_str(), apply.failed.empty() ? "?" : apply.failed.c_str());
  return false;
}

namespace {
SerializedEntitySteps g_serializedEntities;
}  // namespace

void SetSerializedEntitySteps(const SerializedEntitySteps& steps) { g_serializedEntities = steps; }

bool SaveGame(const std::string& slotFolder) {
  WaitForSoundLoader();
  const std::string dump = LevelDumpPath(slotFolder, CurrentLevelName);
  if (dump.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(dump).parent_path(), ec);
  if (ec) return false;
  const std::vector<uint8_t> bytes = WriteLevelDumpBytes();
  WriteStartupLog("SaveSerializedEntities Start");
  const bool files = g_serializedEntities.save && g_serializedEntities.save(dump);
  WriteStartupLog(files ? "SaveSerializedEntities Ok" : "SaveSerializedEntities failed");
  WriteStartupLog("RleFilePack Start");
  const std::vector<uint8_t> packed = RlePack(bytes.data(), bytes.size());
  const bool written = WriteFileReplacing(dump, packed.data(), packed.size(), nullptr);
  WriteStartupLog(written ? "RleFilePack Ok" : "RleFilePack failed");
  if (!written) ENGINE_LOG(4, "SaveGame: [%s] not written", dump.c_str());
  if (written && files && g_serializedEntities.report) g_serializedEntities.report("saved");
  return written && files;
}

bool LoadSavedGame() {
  // What no engine field holds comes only from the dump read now.
  g_carried = CarriedBytes();
  const std::string dump = LevelDumpPath(SaveSlotFolder(CurrentSaveSlotNumber()), CurrentLevelName);
  if (dump.empty()) return true;
  FILE* f = RleFileUnpack(dump, ProfileFolder());
  if (!f) {
    std::error_code ec;
    if (!std::filesystem::exists(dump, ec)) {
      for (auto& v : LocalFlags) v.store(0);
      return true;  // no dump: the level keeps its fresh state
    }
    return false;
  }
  const std::vector<uint8_t> bytes = ReadFileBytes(f);
  std::fclose(f);
  if (!ReadLevelDumpBytes(bytes, SavedFileName(dump))) return false;
  WriteStartupLog("LoadSerializedEntities Start");
  const bool files = g_serializedEntities.load && g_serializedEntities.load(0, dump);
  WriteStartupLog(files ? "LoadSerializedEntities OK" : "LoadSerializedEntities failed");
  if (files) ResetTestTurns();
  if (files && g_serializedEntities.report) g_serializedEntities.report("loaded");
  return files;
}
