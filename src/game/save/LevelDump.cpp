#include "game/save/LevelDump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "LUA/LogMgr.h"
#include "core/ConfigFileWrite.h"
#include "core/FileSystem.h"
#include "core/LevelStart.h"
#include "core/StartupLog.h"
#include "game/save/RleFile.h"
#include "game/save/SaveBytes.h"
#include "game/save/SaveSlots.h"
#include "game/save/SubsystemFiles.h"
#include "persons/PersonTable.h"
#include "PhysX/LevelVolumes.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundSources.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

std::atomic<uint8_t> SavedGameLoading{0};

namespace {

constexpr uint32_t kPersonStateSize = 328;
constexpr uint32_t kItemPairSize = 8;
constexpr uint32_t kObjectStateSize = 1092;
constexpr uint32_t kTimerSize = 24;
constexpr uint32_t kScriptLightSize = 548;
constexpr uint32_t kVoiceRecordSize = 352;
constexpr uint32_t kVideoTextureSize = 524;
// Record sizes above this are refused as damage.
constexpr uint32_t kRecordSizeLimit = 1u << 16;

void F3(SaveWriter& w, const float* v) {
  for (int i = 0; i < 3; ++i) w.F32(v[i]);
}

// --- item 3: persons ---
void WritePersonState(SaveWriter& w, const PersonRecord& p) {
  const size_t start = w.bytes.size();
  F3(w, p.position);                                         // 0
  w.PadTo(start, 20);
  w.I32(static_cast<int32_t>(p.hitPoints));                  // 20
  w.U8(p.dead);                                              // 24
  w.PadTo(start, 52);
  w.F32(p.heading);                                          // 52
  w.PadTo(start, 277);
  w.U8(p.IsBurning ? 1 : 0);                                 // 277
  w.PadTo(start, 280);
  w.F32(p.BurnStartTime);                                    // 280
  w.PadTo(start, 316);
  w.I32(p.group);                                            // 316
  w.PadTo(start, kPersonStateSize);
}

void ApplyPersonState(const uint8_t* s, size_t size, PersonRecord& p) {
  SaveReader r(s, size);
  float pos[3];
  if (r.F32(pos[0]) && r.F32(pos[1]) && r.F32(pos[2])) std::memcpy(p.position, pos, sizeof pos);
  r.Seek(20);
  int32_t health;
  if (r.I32(health)) p.hitPoints = static_cast<float>(health);
  r.U8(p.dead);
  r.Seek(52);
  float heading;
  if (r.F32(heading)) p.heading = (std::isfinite(heading) && std::fabs(heading) <= 13.0f) ? heading : 0.0f;
  r.Seek(277);
  uint8_t burn = 0;
  if (r.U8(burn) && burn == 1) {
    // A person saved while burning comes back fully charred.
    p.IsBurning = 0;
    p.hitPoints = 0.0f;
  }
  r.Seek(280);
  r.F32(p.BurnStartTime);
  r.Seek(316);
  r.I32(p.group);
}

// --- item 6: level objects ---
void WriteObjectState(SaveWriter& w, const NakModel& m) {
  const size_t start = w.bytes.size();
  for (int i = 0; i < 32; ++i) {  // 0: the items the object drops
    w.I32(m.dropTools[i][0]);
    w.I32(m.dropTools[i][1]);
  }
  w.PadTo(start, 260);
  w.I32(m.animation);     // 260
  w.F32(m.animFrame);     // 264
  w.PadTo(start, 272);
  w.U8(m.visible);        // 272
  w.U8(m.active);         // 273
  w.U8(m.hitPoints <= 0.0f ? 1 : 0);  // 274
  w.PadTo(start, 276);
  w.I32(static_cast<int32_t>(m.hitPoints));  // 276
  w.PadTo(start, 284);
  F3(w, m.homePosition);     // 284
  F3(w, m.currentPosition);  // 296
  w.PadTo(start, 404);
  F3(w, m.position);         // 404
  w.PadTo(start, 496);
  w.F32(m.motionPitch);      // 496
  w.F32(m.motionYaw);
  w.F32(m.motionRoll);
  w.PadTo(start, kObjectStateSize);
}

void ApplyObjectState(const uint8_t* s, size_t size, NakModel& m) {
  SaveReader r(s, size);
  for (int i = 0; i < 32; ++i) {
    r.I32(m.dropTools[i][0]);
    r.I32(m.dropTools[i][1]);
  }
  r.Seek(260);
  r.I32(m.animation);
  r.F32(m.animFrame);
  r.Seek(272);
  r.U8(m.visible);
  r.U8(m.active);
  r.Seek(276);
  int32_t hp;
  if (r.I32(hp)) m.hitPoints = static_cast<float>(hp);
  r.Seek(284);
  for (float& v : m.homePosition) r.F32(v);
  for (float& v : m.currentPosition) r.F32(v);
  r.Seek(404);
  for (float& v : m.position) r.F32(v);
  r.Seek(496);
  r.F32(m.motionPitch);
  r.F32(m.motionYaw);
  r.F32(m.motionRoll);
}

// Reads a count and checks it against a limit.
bool Count(SaveReader& r, uint32_t limit, uint32_t& n) { return r.U32(n) && n <= limit; }
bool Size(SaveReader& r, uint32_t& s) { return r.U32(s) && s <= kRecordSizeLimit; }

// Reads one saved record of `stored` bytes into a scratch of `size` bytes
// (the surplus skipped, a shorter record filling the start).
bool Record(SaveReader& r, uint32_t stored, std::vector<uint8_t>& scratch, size_t size) {
  scratch.assign(size, 0);
  const size_t take = std::min<size_t>(stored, size);
  return r.Raw(scratch.data(), take) && r.Skip(stored - take);
}

std::vector<uint8_t> ReadFileBytes(FILE* f) {
  std::vector<uint8_t> out;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + got);
  return out;
}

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
  // 3: persons.
  const int32_t persons = std::clamp(PersonCount, 0, kPersonTableSize);
  w.U32(static_cast<uint32_t>(persons));
  w.U32(kPersonStateSize);
  w.U32(kItemPairSize);
  for (int32_t i = 0; i < persons; ++i) {
    w.Zeros((256 + 12) * kItemPairSize);  // item slots: held by the inventory, not the person table
    static const PersonRecord empty;
    WritePersonState(w, PersonTable[i] ? *PersonTable[i] : empty);
  }
  // 4: world items (the record image; the body is made again by the physics load).
  w.U32(static_cast<uint32_t>(WorldItemRecords.size()));
  w.U32(WorldItemRecord::kSize);
  for (const WorldItemRecord& item : WorldItemRecords) w.Raw(item.bytes, WorldItemRecord::kSize);
  // 5: portals (none are switched by this engine's tables): count only.
  w.U32(0);
  // 6: level objects.
  const uint32_t objects = static_cast<uint32_t>(std::min<size_t>(NakModels.count, NakModels.rows.size()));
  w.U32(objects);
  w.U32(kObjectStateSize);
  for (uint32_t i = 0; i < objects; ++i) WriteObjectState(w, NakModels.rows[i]);
  // 7: triggers (a pointer-free row of fixed layout).
  w.U32(static_cast<uint32_t>(TriggerTable.size()));
  w.U32(sizeof(LevelTrigger));
  for (const LevelTrigger& t : TriggerTable) w.Raw(&t, sizeof t);
  // 8: timers, field by field.
  w.U32(kTimerSize);
  for (const TriggerTimer& t : TriggerTimers) {
    w.I32(t.active);
    w.I32(t.kind);
    w.I32(t.target);
    w.I32(t.value);
    w.F32(static_cast<float>(t.lastTime));
    w.F32(t.remaining);
  }
  // 9: level volumes (record images).
  w.U32(static_cast<uint32_t>(LevelVolumeRecords.size()));
  w.U32(LevelVolumeRecord::kSize);
  for (const LevelVolumeRecord& v : LevelVolumeRecords) w.Raw(v.bytes, LevelVolumeRecord::kSize);
  // 10: scene emitter instances: none kept in the dump.
  w.U32(0);
  // 11: sound points, their on byte.
  const uint32_t points = static_cast<uint32_t>(LevelSoundPointRecords.size());
  w.U32(points);
  for (const auto& p : LevelSoundPointRecords) w.U8(p.U8(LevelSoundPointRecord::kVoiceFlag));
  // 12: map-model fires: none.
  w.U32(0);
  // 13: script world lights: none.
  w.U32(0);
  w.U32(kScriptLightSize);
  // 14: voices of the sound points (zero records: the voices restart from the points).
  w.U32(kVoiceRecordSize);
  w.Zeros(static_cast<size_t>(points) * kVoiceRecordSize);
  // 15 to 17: overlay, sun rays, rain.
  w.Zeros(13 + 26 + 4);
  // 18: sound emitters.
  {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* mem = open_memstream(&buffer, &size);
    bool ok = mem && SaveSoundEmitters(mem);
    if (mem) std::fclose(mem);
    if (ok) {
      w.Raw(buffer, size);
    } else {
      w.U32(0);
      w.U32(kSoundEmitterRecordSize);
    }
    std::free(buffer);
  }
  // 19: video textures: none.
  w.U32(0);
  w.U32(kVideoTextureSize);
  return w.bytes;
}

bool ReadLevelDumpBytes(const std::vector<uint8_t>& data, const std::string& name) {
  SaveReader r(data);
  const char* failed = nullptr;
  auto fail = [&](const char* item) {
    failed = item;
    return false;
  };
  auto run = [&]() -> bool {
    if (!r.Fits((kGlobalFlagCount + kLocalFlagCount) * 4u)) return fail("variables");
    if (SavedGameLoading.load()) {
      for (auto& v : GlobalFlags) {
        int32_t x = 0;
        r.I32(x);
        v.store(x);
      }
      for (auto& v : LocalFlags) {
        int32_t x = 0;
        r.I32(x);
        v.store(x);
      }
    } else {
      r.Skip((kGlobalFlagCount + kLocalFlagCount) * 4u);
    }
    uint32_t n, s, u;
    std::vector<uint8_t> scratch;
    if (!Count(r, kPersonTableSize, n) || !Size(r, s) || !r.U32(u) || u > 64) return fail("persons");
    for (uint32_t j = 0; j < n; ++j) {
      if (!r.Skip((256u + 12u) * u) || !Record(r, s, scratch, kPersonStateSize)) return fail("persons");
      if (static_cast<int32_t>(j) < PersonCount && PersonTable[j]) ApplyPersonState(scratch.data(), scratch.size(), *PersonTable[j]);
    }
    if (!Count(r, kWorldItemTableSize, n) || !Size(r, s)) return fail("world items");
    for (uint32_t j = 0; j < n; ++j) {
      if (!Record(r, s, scratch, WorldItemRecord::kSize)) return fail("world items");
      if (j < WorldItemRecords.size()) std::memcpy(WorldItemRecords[j].bytes, scratch.data(), WorldItemRecord::kSize);
    }
    if (!Count(r, 1u << 20, n) || !r.Skip(2ull * n)) return fail("portals");
    if (!Count(r, 1u << 16, n) || !Size(r, s)) return fail("level objects");
    for (uint32_t j = 0; j < n; ++j) {
      if (!Record(r, s, scratch, kObjectStateSize)) return fail("level objects");
      if (j < NakModels.count && j < NakModels.rows.size()) ApplyObjectState(scratch.data(), scratch.size(), NakModels.rows[j]);
    }
    if (!Count(r, 1u << 16, n) || !Size(r, s)) return fail("triggers");
    for (uint32_t j = 0; j < n; ++j) {
      if (!Record(r, s, scratch, sizeof(LevelTrigger))) return fail("triggers");
      if (j < TriggerTable.size()) std::memcpy(&TriggerTable[j], scratch.data(), sizeof(LevelTrigger));
    }
    if (!Size(r, s)) return fail("timers");
    for (TriggerTimer& t : TriggerTimers) {
      if (!Record(r, s, scratch, kTimerSize)) return fail("timers");
      SaveReader tr(scratch);
      float last = 0;
      tr.I32(t.active);
      tr.I32(t.kind);
      tr.I32(t.target);
      tr.I32(t.value);
      tr.F32(last);
      tr.F32(t.remaining);
      t.lastTime = last;
    }
    if (!Count(r, 1u << 16, n) || !Size(r, s)) return fail("volumes");
    for (uint32_t j = 0; j < n; ++j) {
      if (!Record(r, s, scratch, LevelVolumeRecord::kSize)) return fail("volumes");
      if (j < LevelVolumeRecords.size()) std::memcpy(LevelVolumeRecords[j].bytes, scratch.data(), LevelVolumeRecord::kSize);
    }
    UpdateLevelVolumes();
    if (!Count(r, 1u << 16, n) || !r.Skip(16ull * n)) return fail("scene emitters");
    uint32_t points;
    if (!Count(r, 1u << 16, points)) return fail("sound points");
    for (uint32_t j = 0; j < points; ++j) {
      uint8_t on;
      if (!r.U8(on)) return fail("sound points");
      if (j < LevelSoundPointRecords.size()) LevelSoundPointRecords[j].SetU8(LevelSoundPointRecord::kVoiceFlag, on);
    }
    if (!Count(r, 1u << 16, n) || !r.Skip(9ull * n)) return fail("map-model fires");
    if (!Count(r, 1u << 16, n) || !Size(r, s) || !r.Skip(static_cast<size_t>(n) * s)) return fail("script lights");
    if (!Size(r, s) || !r.Skip(static_cast<size_t>(points) * s)) return fail("voices");
    if (!r.Skip(13 + 26 + 4)) return fail("overlay");
    // 18: the sound emitters read their own part from a view of the rest.
    {
      const size_t at = r.Position();
      FILE* mem = fmemopen(const_cast<uint8_t*>(data.data() + at), data.size() - at, "rb");
      if (!mem) return fail("sound emitters");
      const bool ok = LoadSoundEmitters(mem);
      const long used = std::ftell(mem);
      std::fclose(mem);
      if (!ok || used < 0) return fail("sound emitters");
      r.Seek(at + static_cast<size_t>(used));
    }
    if (!Count(r, 1u << 16, n) || !Size(r, s) || !r.Skip(static_cast<size_t>(n) * s)) return fail("video textures");
    return true;
  };
  if (run()) return true;
  ENGINE_LOG(4, "saved level [%s] refused: damaged at %s", name.c_str(), failed ? failed : "?");
  const std::string line = "LoadSavedGame: " + name + " damaged (" + (failed ? failed : "?") + ")";
  WriteStartupLog(line.c_str());
  return false;
}

bool SaveGame(const std::string& slotFolder) {
  WaitForSoundLoader();
  const std::string dump = LevelDumpPath(slotFolder, CurrentLevelName);
  if (dump.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(dump).parent_path(), ec);
  if (ec) return false;
  const std::vector<uint8_t> bytes = WriteLevelDumpBytes();
  const std::vector<uint8_t> packed = RlePack(bytes.data(), bytes.size());
  if (!WriteFileReplacing(dump, packed.data(), packed.size(), nullptr)) {
    ENGINE_LOG(4, "SaveGame: [%s] not written", dump.c_str());
    return false;
  }
  WriteStartupLog("SaveSerializedEntities Start");
  const bool files = SaveSerializedEntities(dump);
  WriteStartupLog(files ? "SaveSerializedEntities Ok" : "SaveSerializedEntities failed");
  return files;
}

bool LoadSavedGame() {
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
  const bool files = LoadSerializedEntities(0, dump);
  WriteStartupLog(files ? "LoadSerializedEntities OK" : "LoadSerializedEntities failed");
  return files;
}
