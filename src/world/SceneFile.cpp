/*
 * Reads a level's scene file into the global tables the rest of the program works from.
 * LoadSceneFile opens the file and ReadSceneFile runs the section readers in a fixed order over
 * one SceneReader, whose file position is the only thing that tells a section where it starts.
 * Each reader must therefore consume its whole section, even the parts it drops. Later sections
 * lean on earlier ones: the joint set-ups have no count of their own and use the number of level
 * objects, and the person emitters are attached after the whole file has been read.
 */
#include "world/SceneFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "base/log/LogMgr.h"
#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "base/files/ResourceManager.h"
#include "persons/PersonTable.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "platform/win32/window.h"
#include "base/winapi/d3dx_math.h"
#include "effects/VisualEffects.h"
#include "device/LevelFileTextures.h"
#include "world/BurningPersons.h"
#include "effects/particles/EmitterInstances.h"
#include "effects/particles/FireTable.h"
#include "effects/TextureProjectorBuffers.h"
#include "effects/TextureProjectors.h"
#include "device/TextureTables.h"
#include "sound/EaxZones.h"
#include "sound/VoiceTable.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelText.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"
#include "world/LevelTrigger.h"

// Values and whole records are copied byte for byte from the file into memory, with no swapping,
// so a big-endian build would read the numbers wrong.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the scene file is read as little-endian images");

// A file that ends before this value leaves the variable as it is, so the initial 1 holds until a
// scene sets it.
uint8_t LevelGrassSwitch = 1;
// Derived from the fog settings by ReadFogGrassMusic, together with FixedFogColour; both end up 0
// when fog is off or cv::deffered is set.
uint8_t FixedFogEnabled = 0;
uint32_t FixedFogColour = 0;
float SceneTailValue = 3000.0f;

namespace {

// Callbacks into other modules. Each one is tested before the call, so an unset hook just skips
// its step; it has to be set before the read to take part in it.
SceneFileHooks Hooks;

constexpr uint32_t kFormatDXT3 = 0x33545844u;  // 'D' 'X' 'T' '3'
constexpr float kDegToRad = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;
// No table read from the file may take more memory than this.
constexpr uint64_t kSectionMemoryLimit = 256ull << 20;
// Particle arrays are given up (as an allocation failure) above this, for
// one emitter and for all emitters of the file together.
constexpr uint64_t kParticleMemoryLimit = 64ull << 20;
// Four emitters that each need the full 64 MiB just fit, as 4 x 64 = 256; after them even one more
// particle goes over the total.
constexpr uint64_t kAllParticlesMemoryLimit = 256ull << 20;

// Reads whole values and records from the file: a read that does not fit
// in the rest of the file copies nothing.
class SceneReader {
 public:
  // The file pointer is borrowed: the reader has no destructor that closes it, so whoever opened
  // the file closes it and keeps it open while the reader is in use.
  SceneReader(ResourceFile* file, std::string name) : m_file(file), m_name(std::move(name)) {}

  uint64_t Remaining() const { return uint64_t(m_file->GetSize()) - m_file->GetPosition(); }
  bool AtEnd() const { return m_file->IsEof(); }
  template <class T>
  bool Value(T& v) {
    // Takes sizeof(T) bytes, so the type of the variable passed in decides how far the file
    // position moves. Changing the type of a variable read this way changes the file layout the
    // code expects.
    return m_file->Read(&v, sizeof v, 1) == 1;
  }
  // A length of 0 succeeds without touching the file; a read of size 0 would not return the 1 that
  // counts as success here.
  bool Bytes(void* dest, size_t n) { return n == 0 || m_file->Read(dest, n, 1) == 1; }
  bool Skip(uint64_t n) { return n == 0 || m_file->Seek(static_cast<int64_t>(n), 1) == 0; }
  // A record of fileSize bytes into memSize bytes: the part that fits is
  // read, the rest of the file record skipped.
  bool Record(void* dest, size_t memSize, uint32_t fileSize) {
    // The whole record is checked first, so a record that is cut off leaves dest unchanged. With a
    // memSize of 680, a file record of 700 bytes fills dest and skips 20, while one of 600 leaves
    // the last 80 bytes of dest as they were. Callers therefore put defaults or zeros in dest
    // before the call.
    if (Remaining() < fileSize) return false;
    const size_t n = std::min<size_t>(memSize, fileSize);
    return Bytes(dest, n) && Skip(fileSize - n);
  }
  ResourceFile* file() { return m_file; }
  const std::string& name() const { return m_name; }

 private:
  ResourceFile* m_file;
  std::string m_name;
};

// Takes the format as a string literal, because it is joined to the prefix at compile time. The ##
// drops the comma when the message has no arguments.
#define SCENE_ERROR(reader, fmt, ...) \
  ENGINE_LOG(3, "Scene file \"%s\": " fmt, (reader).name().c_str(), ##__VA_ARGS__)

// Count and record size of a section. A file that ends before the count
// leaves the section empty; a count whose records cannot be in the rest of
// the file (each record at least minPerRecord bytes besides its size), above
// maxCount, with a record size of 0, or too large for memory fails.
bool ReadFraming(SceneReader& r, const char* section, uint32_t& count, uint32_t& size, size_t memSize,
                 uint64_t maxCount = UINT32_MAX, uint64_t extraPerRecord = 0) {
  // Returning true here is what lets a file simply stop between sections: the later readers find
  // no count either and leave their tables empty.
  if (!r.Value(count)) {
    count = 0;
    return true;
  }
  // The size word is read before count is looked at, so an empty section also consumes it and the
  // next section starts at the right position. Only a section with records fails when the word is
  // missing.
  if (!r.Value(size) && count != 0) {
    SCENE_ERROR(r, "%s: the file ends before the record size", section);
    return false;
  }
  if (count == 0) return true;
  if (count > maxCount) {
    SCENE_ERROR(r, "%s: %u records, at most %llu", section, count, static_cast<unsigned long long>(maxCount));
    return false;
  }
  if (size == 0) {
    SCENE_ERROR(r, "%s: %u records of size 0", section, count);
    return false;
  }
  // The product is taken in 64 bits: 0x10000000 records of 16 bytes would come out as 0 in 32 bits
  // and pass. As an example, 10 records of 40 bytes with 4 extra bytes each need 440 bytes left in
  // the file.
  if (uint64_t(count) * (uint64_t(size) + extraPerRecord) > r.Remaining()) {
    SCENE_ERROR(r, "%s: %u records of %u bytes pass the end of the file", section, count, size);
    return false;
  }
  // memSize is the memory one record takes, which may include rows in side tables. This check
  // comes before the caller sizes its tables, so a wild count is refused before anything is
  // allocated.
  if (uint64_t(count) * memSize > kSectionMemoryLimit) {
    SCENE_ERROR(r, "%s: %u records are too many", section, count);
    return false;
  }
  if (size > memSize)
    ENGINE_LOG(1, "Scene file \"%s\": %s: records of %u bytes cut to %u", r.name().c_str(), section, size,
               static_cast<unsigned>(memSize));
  return true;
}

// Returns false in every case, so that a reader can log and leave in one statement.
bool FailRecord(SceneReader& r, const char* section, uint32_t i) {
  SCENE_ERROR(r, "%s: record %u passes the end of the file", section, i);
  return false;
}

int LoadModelTexture(const std::string& name, uint32_t format = 0) {
  return CreateMdlTexture(name.c_str(), 0, 0.0f, 0, format, 0, 0, 0, 0, 0);
}

// The position is put in a local vector whose address goes to RegisterSound, so that pointer is
// valid only during the call.
int Register(const std::string& name, float minDistance, float maxDistance, int32_t volume, uint8_t is3D,
             const float position[3], uint8_t loop) {
  const D3DXVECTOR3 p(position[0], position[1], position[2]);
  return RegisterSound(name.c_str(), minDistance, maxDistance, volume, is3D, &p, loop, 0, 0, 0, 0);
}

// A text field of a record as a bounded string.
std::string FieldText(const void* field, size_t max) {
  // strnlen stops at max, so a field filled to its last byte with no terminator is still read
  // within its bounds.
  const char* p = static_cast<const char*>(field);
  return std::string(p, strnlen(p, max));
}

// A file name from a record of the scene file (or of a file it names): the
// name as written when it stays inside the game folder and the package, else
// empty with a log row naming the file it came from. An empty field stays
// empty.
}  // namespace

std::string ConfinedFileName(const std::string& source, const char* what, const void* field, size_t max) {
  std::string name = FieldText(field, max);
  char confined[1024];
  // The normalised path only serves as a test and is then dropped; the caller gets the spelling
  // from the file. Callers see an empty string both for an empty field and for a refused name, and
  // only the refused name is logged.
  if (!name.empty() && !NormalizeConfinedPath(name.c_str(), confined, sizeof confined)) {
    ENGINE_LOG(3, "Scene file \"%s\": %s \"%s\" names no file inside the game folder and is ignored",
               source.c_str(), what, name.c_str());
    name.clear();
  }
  return name;
}

namespace {

void ToRadians(float* v, int n) {
  for (int i = 0; i < n; ++i) v[i] *= kDegToRad;
}

template <size_t N>
void RecordToRadians(RecordImage<N>& rec, size_t off, int n) {
  // off is a byte offset and the n floats lie 4 bytes apart. The record is changed in place, so
  // this must run once per record: 180 becomes 3.14159, and a second pass would shrink it again.
  for (int i = 0; i < n; ++i) rec.SetF32(off + 4 * i, rec.F32(off + 4 * i) * kDegToRad);
}

// 1. Waypoints with their link lists.
bool ReadWaypoints(SceneReader& r) {
  Waypoints.Clear();
  uint32_t count = 0, size = sizeof(WaypointNode);
  if (!ReadFraming(r, "waypoints", count, size, sizeof(WaypointNode) + sizeof(std::vector<int32_t>)))
    return false;
  Waypoints.nodes.assign(count, WaypointNode());
  Waypoints.links.assign(count, {});
  for (uint32_t i = 0; i < count; ++i) {
    WaypointNode& node = Waypoints.nodes[i];
    if (!r.Record(&node, sizeof node, size)) return FailRecord(r, "waypoints", i);
    // The value stored in the file means nothing in this run; the links of node i are in
    // Waypoints.links[i].
    node.linksRef = 0;
    // The links follow their node directly, 4 bytes each. Checking them all here keeps a bad
    // linkCount from sizing the list below, and is why the single reads of target need no check.
    if (uint64_t(node.linkCount) * 4 > r.Remaining()) {
      SCENE_ERROR(r, "waypoints: node %u has %u links past the end of the file", i, node.linkCount);
      node.linkCount = 0;
      return false;
    }
    std::vector<int32_t>& links = Waypoints.links[i];
    links.resize(node.linkCount);
    for (uint32_t k = 0; k < node.linkCount; ++k) {
      uint32_t target = 0;
      r.Value(target);
      // Valid targets are 0 to count - 1. As target is unsigned, a stored -1 reads as 4294967295
      // and is refused too. The node's list and linkCount are emptied together so that they still
      // agree after the failure.
      if (target >= count) {
        SCENE_ERROR(r, "waypoints: link %u of node %u points to node %u of %u", k, i, target, count);
        links.clear();
        node.linkCount = 0;
        return false;
      }
      links[k] = static_cast<int32_t>(target);
    }
  }
  // The navigation code checks the web once here, while nothing walks it.
  if (Hooks.prepareWaypointWeb) Hooks.prepareWaypointWeb();
  return true;
}

// 2. Zone portals.
bool ReadZonePortals(SceneReader& r) {
  ZonePortalRecords.clear();
  uint32_t count = 0, size = ZonePortalRecord::kSize;
  if (!ReadFraming(r, "zone portals", count, size, ZonePortalRecord::kSize)) return false;
  ZonePortalRecords.assign(count, ZonePortalRecord());
  for (uint32_t i = 0; i < count; ++i)
    if (!r.Record(ZonePortalRecords[i].bytes, ZonePortalRecord::kSize, size)) return FailRecord(r, "zone portals", i);
  if (Hooks.buildZonePortalBoxes) Hooks.buildZonePortalBoxes();
  LogLoadingTime("InitZonePortals");
  return true;
}

// 3. Level objects, their draw order and level-of-detail models.
bool ReadLevelObjects(SceneReader& r) {
  ClearNakModelTable();
  uint32_t count = 0, size = kNakModelSize;
  if (!ReadFraming(r, "level objects", count, size, kNakModelSize + sizeof(JointSetup) + sizeof(NakModelBuffers)))
    return false;
  // rows, buffers and jointSetups are parallel arrays indexed by the object number and must keep
  // the same length. count is also what the joint section later uses as its number of records.
  NakModels.rows.assign(count, NakModel());
  NakModels.buffers.assign(count, NakModelBuffers());
  NakModels.jointSetups.assign(count, JointSetup());
  NakModels.order.reserve(count);
  NakModels.count = count;
  for (uint32_t i = 0; i < count; ++i) {
    NakModel& row = NakModels.rows[i];
    // The defaults go in before the read because a shorter file record fills only the front of the
    // row; set afterwards, they would overwrite what the file says.
    SetNakModelReadDefaults(row);
    if (!r.Record(&row, sizeof row, size)) return FailRecord(r, "level objects", i);
    PrepareNakModelRow(static_cast<int>(i));
  }
  // Runs after the loop because the draw order and the level-of-detail models are built over the
  // finished table, not row by row.
  BuildNakModelDrawOrder();
  LoadNakModelLods();
  LogLoadingTime("AddNakModelsLods");
  return true;
}

// 4. Texture projectors with their positions and indices.
bool ReadProjectors(SceneReader& r) {
  // The buffers and slabs are released before the table is cleared, while the old projector rows
  // still exist.
  ReleaseTextureProjectorBuffers();
  ReleaseProjectorSlabs();
  TextureProjectors.clear();
  uint32_t count = 0, size = RecordImage<680>::kSize;
  if (!ReadFraming(r, "texture projectors", count, size, sizeof(TextureProjector))) return false;
  TextureProjectors.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    TextureProjector& p = TextureProjectors[i];
    auto& rec = p.record;
    if (!r.Record(rec.bytes, rec.kSize, size)) return FailRecord(r, "texture projectors", i);
    // The angles stored in the file are dropped before SetUpTextureProjector sees the record.
    for (int k = 0; k < 3; ++k) rec.SetF32(TextureProjector::kAngles + 4 * k, 0.0f);
    SetUpTextureProjector(static_cast<int>(i));
    float mn[3], mx[3], d2 = 0.0f;
    for (int k = 0; k < 3; ++k) {
      mn[k] = rec.F32(TextureProjector::kBoxMin + 4 * k);
      mx[k] = rec.F32(TextureProjector::kBoxMax + 4 * k);
      rec.SetF32(TextureProjector::kCentre + 4 * k, (mn[k] + mx[k]) * 0.5f);
      d2 += (mx[k] - mn[k]) * (mx[k] - mn[k]);
    }
    // This is half of the squared diagonal, not the square of half the diagonal. A box of 3 x 4 x
    // 12 has d2 = 9 + 16 + 144 = 169, which stores 84.5 here and a radius of 13 / 2 = 6.5.
    rec.SetF32(TextureProjector::kHalfDiagonalSq, d2 * 0.5f);
    rec.SetF32(TextureProjector::kRadius, std::sqrt(d2) * 0.5f);
    // The width of the name field is taken as the distance to the next field, so the two offsets
    // must stay neighbours.
    const int texture = LoadModelTexture(ConfinedFileName(r.name(), "projector texture", rec.bytes + TextureProjector::kTexture,
                                                          TextureProjector::kTextureNumber - TextureProjector::kTexture));
    rec.SetI32(TextureProjector::kTextureNumber, texture);
    // The buffer fields come from the file as plain numbers and are no handles of this run, so
    // they are zeroed before the buffers are created below.
    rec.SetU32(TextureProjector::kIndexBuffer, 0);
    rec.SetU32(TextureProjector::kVertexBuffer, 0);
    rec.SetU32(TextureProjector::kThirdBuffer, 0);
    int width = 0, height = 0;
    // A projector without a usable texture has both switches turned off but stays in the table,
    // and its vertices and indices are still read, since the next projector starts behind them.
    if (texture != -1 && GetMdlTextureSize(texture, &width, &height)) {
      rec.SetI32(TextureProjector::kWidth, width);
      rec.SetI32(TextureProjector::kHeight, height);
    } else {
      rec.SetU8(TextureProjector::kSwitch0, 0);
      rec.SetU8(TextureProjector::kSwitch1, 0);
    }
    BuildProjectorGeometry(static_cast<int>(i));
    const uint32_t vertices = rec.U32(TextureProjector::kVertexCount);
    const uint32_t indices = rec.U32(TextureProjector::kIndexCount);
    // A vertex is three floats and an index two bytes: 100 vertices and 300 indices need 1200 +
    // 600 = 1800 bytes. On failure both counts go to 0, to match the arrays that were never
    // filled.
    if (uint64_t(vertices) * 12 + uint64_t(indices) * 2 > r.Remaining()) {
      SCENE_ERROR(r, "texture projectors: projector %u with %u vertices and %u indices passes the end of the file",
                  i, vertices, indices);
      rec.SetU32(TextureProjector::kVertexCount, 0);
      rec.SetU32(TextureProjector::kIndexCount, 0);
      return false;
    }
    p.positions.resize(size_t(vertices) * 3);
    p.indices.resize(indices);
    r.Bytes(p.positions.data(), p.positions.size() * sizeof(float));
    r.Bytes(p.indices.data(), p.indices.size() * sizeof(uint16_t));
    CreateTextureProjectorBuffers(static_cast<int>(i));
  }
  LogLoadingTime("Load Proj");
  return true;
}

// 5. Triggers.
bool ReadTriggers(SceneReader& r) {
  uint32_t unused = 0;
  // This word stands before the count and has to be consumed, or the count would be read from the
  // wrong place.
  r.Value(unused);
  TriggerTable.clear();
  uint32_t count = 0, size = kLevelTriggerSize;
  if (!ReadFraming(r, "triggers", count, size, sizeof(LevelTrigger))) return false;
  TriggerTable.assign(count, LevelTrigger{});
  for (uint32_t i = 0; i < count; ++i) {
    // Starts as zeros for each trigger, so fields missing from a shorter file record are 0 and not
    // left over from the trigger before.
    uint8_t record[kLevelTriggerSize] = {};
    if (!r.Record(record, sizeof record, size)) return FailRecord(r, "triggers", i);
    ReadLevelTriggerRecord(TriggerTable[i], record, std::min<size_t>(size, kLevelTriggerSize));
    PrepareLevelTrigger(TriggerTable[i]);
  }
  LogLoadingTime("Load Triggers");
  return true;
}

// 6. Monster generators: skipped.
bool SkipMonsterGenerators(SceneReader& r) {
  uint32_t count = 0, size = 0;
  // With a memSize of 0 the memory limit cannot trigger, since nothing is stored; the check
  // against the rest of the file still holds.
  if (!ReadFraming(r, "monster generators", count, size, 0)) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!r.Skip(size)) return FailRecord(r, "monster generators", i);
  LogLoadingTime("Load MonGens");
  return true;
}

// The person description file by name.
bool ReadPersonDescription(PersonRecord* person, const std::string& file) {
  ResourceFile* f = GetResourceManager()->Open(file);
  if (!f) {
    ENGINE_LOG(3, "Person description \"%s\" cannot be opened", file.c_str());
    return false;
  }
  const bool ok = ReadPersonDescriptionFile(person, f, file);
  ResourceManager::Close(f);
  return ok;
}

// The movement and group set-up that follows every person record.
void SetPersonMovement(PersonRecord* p) {
  // Only persons that reach the end of the loop in ReadPersons get this; dead ones and those whose
  // description or model failed leave it earlier. It must run after the position is known, as
  // moveStart copies it.
  for (int k = 0; k < 3; ++k) p->moveStart[k] = p->position[k];
  p->moveConstants[0] = 6.0f;
  p->moveConstants[1] = 20.0f;
  p->moveFlag = 1;
  p->moveFlag2 = 0;
  p->groupWork[0] = p->groupWork[1] = p->group;
}

// 7. Persons.
bool ReadPersons(SceneReader& r) {
  uint32_t count = 0, size = static_cast<uint32_t>(kPersonSceneBlockSize);
  if (!ReadFraming(r, "persons", count, size, kPersonRecordSize, kPersonTableSize)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // The slot is the current PersonCount, not the record index, so the two can drift apart when a
    // record does not raise the count.
    const int slot = PersonCount;
    PersonRecord* p = AllocatePersonSlot(slot);
    if (!p) {
      SCENE_ERROR(r, "persons: record %u finds no free person slot", i);
      return false;
    }
    // The -1 entries mark empty places and are written before the scene block is read. The emitter
    // slots are raw bytes, hence the memcpy for their index.
    for (auto& array : p->indexArrays)
      for (int32_t& v : array) v = -1;
    for (auto& emitterSlot : p->emitterSlots) {
      const int32_t none = -1;
      std::memcpy(emitterSlot + kEmitterSlotEmitter, &none, 4);
    }
    uint8_t* block = reinterpret_cast<uint8_t*>(p) + kPersonSceneBlockOffset;
    if (!r.Record(block, kPersonSceneBlockSize, size)) return FailRecord(r, "persons", i);
    p->inUse = 0;
    // A dead person gets no description and no model but still takes a slot, so the count goes up.
    if (p->dead) {
      p->inUse = 0;
      p->sceneByte164 = 0;
      ++PersonCount;
      continue;
    }
    const int oldCount = PersonCount;
    const std::string description = FieldText(p->sceneFile, sizeof p->sceneFile);
    if (!description.empty()) {
      // A description name outside the game folder is a file that cannot be opened.
      if (ConfinedFileName(r.name(), "person description", p->sceneFile, sizeof p->sceneFile).empty() ||
          !ReadPersonDescription(p, description)) {
        p->sceneByte164 = 0;
        p->sceneByte128 = 0;
        ++PersonCount;
        continue;
      }
      // Needs the description file, which has just filled descHitPoints. The copies that follow
      // give the person its own working set of the scene parameters, leaving the block from the
      // file untouched.
      p->hitPoints = p->maxHitPoints = static_cast<float>(p->descHitPoints);
      std::memcpy(p->paramsWork, p->sceneParams, sizeof p->paramsWork);
      std::memcpy(p->extraWork, reinterpret_cast<const uint8_t*>(p) + kPersonSceneBlockOffset + 2396,
                  sizeof p->extraWork);
      p->inUse = 0;
      // Turns the heading from scene degrees into the game's radians. It is converted in place, so
      // a second call on the same person would turn it wrongly.
      p->heading = ScenePersonHeading(p->heading);
      const int created = CreatePerson(PersonModelFile(*p).c_str(), p->position, p->heading, false, 0, false, true, 0, -1);
      if (created == -1) {
        p->inUse = 0;
        p->sceneByte164 = 0;
        continue;
      }
      PersonRecord* c = PersonTable[created];
      for (int32_t& t : c->targetIndices) t = -1;
      if (c->toolIdPair[0] != 0 || c->toolIdPair[1] != 0) {
        float values[2];
        if (Hooks.toolPersonValues && Hooks.toolPersonValues(c->toolIdPair[0], values))
          std::memcpy(c->toolValues, values, sizeof values);
      }
      // From here on the row that CreatePerson returned is used, so the movement set-up goes to
      // the created person.
      p = c;
    }
    // Reports a record that did not move PersonCount on. With i and oldCount both 4, a count still
    // at 4 shows the box and a count of 5 does not.
    if (PersonCount == oldCount || PersonCount == static_cast<int32_t>(i)) {
      char text[128];
      std::snprintf(text, sizeof text, "i:%d OldNum:%d NumModels:%d NumPersons:%d", static_cast<int>(i), oldCount,
                    PersonCount, static_cast<int>(count));
      MessageBoxA(nullptr, text, "Qyd", 0);
    }
    SetPersonMovement(p);
  }
  LogLoadingTime("Load Persons");
  return true;
}

// 8. World items.
bool ReadWorldItems(SceneReader& r) {
  // Loaded before the records are looked at, so the icon is there even for a level without items.
  WorldItemIcon = LoadModelTexture("tools/icons/global_icon.dds");
  WorldItemRecords.clear();
  uint32_t count = 0, size = WorldItemRecord::kSize;
  if (!ReadFraming(r, "world items", count, size, WorldItemRecord::kSize, kWorldItemTableSize)) return false;
  WorldItemRecords.assign(count, WorldItemRecord());
  for (uint32_t i = 0; i < count; ++i) {
    WorldItemRecord& item = WorldItemRecords[i];
    if (!r.Record(item.bytes, item.kSize, size)) return FailRecord(r, "world items", i);
    RecordToRadians(item, WorldItemRecord::kYaw, 3);
    const std::string tool = ConfinedFileName(r.name(), "tool file", item.bytes + WorldItemRecord::kToolFile,
                                              WorldItemRecord::kToolId - WorldItemRecord::kToolFile);
    // An id of 0 means no tool. Without the hook each item gets 0 and is marked as having none,
    // but its row stays, so item numbers keep matching the file.
    const int id = Hooks.loadToolByFileName ? Hooks.loadToolByFileName(tool.c_str(), static_cast<int>(i), 0) : 0;
    item.SetI32(WorldItemRecord::kToolId, id);
    if (id == 0) item.SetU8(WorldItemRecord::kNoTool, 1);
  }
  LogLoadingTime("Load Tools");
  return true;
}

// 9. EAX zones.
bool ReadEaxZones(SceneReader& r) {
  uint32_t count = 0, size = EaxZone::kSize;
  EaxZones.clear();
  if (!ReadFraming(r, "EAX zones", count, size, EaxZone::kSize)) return false;
  EaxZones.assign(count, EaxZone());
  for (uint32_t i = 0; i < count; ++i)
    if (!r.Record(EaxZones[i].bytes, EaxZone::kSize, size)) return FailRecord(r, "EAX zones", i);
  SetUpEaxZones();
  LogLoadingTime("Load Eax_Zone");
  return true;
}

// 10. Point sounds.
bool ReadPointSounds(SceneReader& r) {
  // The switch stands before the count. A file that ends here leaves it at its earlier value.
  r.Value(PointSoundSwitch);
  LevelSoundPointRecords.clear();
  uint32_t count = 0, size = LevelSoundPointRecord::kSize;
  if (!ReadFraming(r, "point sounds", count, size, LevelSoundPointRecord::kSize)) return false;
  LevelSoundPointRecords.assign(count, LevelSoundPointRecord());
  for (uint32_t i = 0; i < count; ++i) {
    LevelSoundPointRecord& s = LevelSoundPointRecords[i];
    if (!r.Record(s.bytes, s.kSize, size)) return FailRecord(r, "point sounds", i);
    const float position[3] = {s.F32(LevelSoundPointRecord::kPosition), s.F32(LevelSoundPointRecord::kPosition + 4),
                               s.F32(LevelSoundPointRecord::kPosition + 8)};
    const std::string file =
        ConfinedFileName(r.name(), "point sound", s.bytes + LevelSoundPointRecord::kFile, LevelSoundPointRecord::kFileSize);
    const int voice = Register(file, s.F32(LevelSoundPointRecord::kMinDistance),
                                    s.F32(LevelSoundPointRecord::kMaxDistance), s.I32(LevelSoundPointRecord::kVolume),
                                    s.U8(LevelSoundPointRecord::kIs3D), position, s.U8(LevelSoundPointRecord::kLoop));
    s.SetI32(LevelSoundPointRecord::kVoice, voice);
    // Whether the voice is active comes from the record, not from the registration, so it is set
    // once the voice exists; a voice that cannot be looked up is passed over.
    if (SoundVoice* v = GetSoundVoice(voice)) v->Active = s.U8(LevelSoundPointRecord::kVoiceFlag);
    s.SetU32(LevelSoundPointRecord::kRuntime0, 0);
    s.SetU32(LevelSoundPointRecord::kRuntime1, 0);
  }
  LogLoadingTime("Load SoundEmitters");
  return true;
}

// 11. Level volumes.
bool ReadLevelVolumes(SceneReader& r) {
  LevelVolumeRecords.clear();
  uint32_t count = 0, size = LevelVolumeRecord::kSize;
  if (!ReadFraming(r, "level volumes", count, size, LevelVolumeRecord::kSize)) return false;
  LevelVolumeRecords.assign(count, LevelVolumeRecord());
  for (uint32_t i = 0; i < count; ++i) {
    if (!r.Record(LevelVolumeRecords[i].bytes, LevelVolumeRecord::kSize, size)) return FailRecord(r, "level volumes", i);
    RecordToRadians(LevelVolumeRecords[i], LevelVolumeRecord::kYaw, 3);
  }
  if (Hooks.updateLevelVolumes) Hooks.updateLevelVolumes();
  LogLoadingTime("Load PVolumes");
  return true;
}

// 12. Particle emitters: records in the emitter file's layout, read field by
// field over fresh instances.
bool ReadEmitters(SceneReader& r) {
  ClearEmitterInstanceTable();
  uint32_t count = 0, size = kEmitterRecordBytes;
  if (!ReadFraming(r, "particle emitters", count, size, kEmitterRecordBytes, kEmitterTableSize)) return false;
  // Held until the function returns, because EmitterCount is raised before the instances behind it
  // exist. Other users of the table that take this lock cannot see the half-filled rows. The mutex
  // is recursive, so calls made from here may take it again on this thread.
  std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
  EmitterCount = LevelEmitterCount = count;
  uint8_t bytes[kEmitterRecordBytes];
  for (uint32_t i = 0; i < count; ++i) {
    EmitterInstanceTable[i].reset(new EmitterInstance());
    EmitterInstance& e = *EmitterInstanceTable[i];
    e.textureSlot = 0;
    e.soundVoice = 0;
    e.softDistance = kEmitterDefaultSoftDistance;
    // One buffer serves all emitters; without clearing it, a shorter record would be followed by
    // the tail of the emitter before.
    std::memset(bytes, 0, sizeof bytes);
    if (!r.Record(bytes, sizeof bytes, size)) {
      // Rows 0 to i exist at this point, so the count is cut to i + 1 and does not cover rows that
      // were never created.
      EmitterCount = LevelEmitterCount = i + 1;
      return FailRecord(r, "particle emitters", i);
    }
    ReadEmitterRecord(bytes, std::min<uint32_t>(size, kEmitterRecordBytes), e);
  }
  uint64_t particleBytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    EmitterInstance& e = *EmitterInstanceTable[i];
    const uint8_t kind = e.kind;
    if (e.heatHaze && (kind == 2 || kind == 5 || kind == 7 || kind == 9 || kind == 10 || kind == 11 || kind == 12))
      e.kindUsesAlpha = 1;
    e.isFinished = 0;
    const std::string texture = ConfinedFileName(r.name(), "emitter texture", e.textureName, sizeof e.textureName);
    e.textureSlot = LoadModelTexture(texture, kFormatDXT3);
    e.spawnedSinceDraw = 0;
    // Counts stored in the file never index the particle array.
    e.liveCount = e.drawCount = e.vertexBytes = 0;
    const uint64_t bytesNeeded = uint64_t(e.maxParticles) * sizeof(Particle);
    // An emitter over a limit loses its particles but does not stop the load: maxParticles goes to
    // 0 to match the empty array, and the emitter itself stays. Its bytes are not added to the
    // total, so smaller emitters after it can still fit.
    if (e.maxParticles > kEmitterMaxParticles || bytesNeeded > kParticleMemoryLimit ||
        particleBytes + bytesNeeded > kAllParticlesMemoryLimit) {
      MessageBoxA(nullptr, "Error Smoke_Emitter[i].Patrticles", "Qyd", 0);
      e.maxParticles = 0;
      e.hasParticles = true;
    } else {
      particleBytes += bytesNeeded;
      e.particles.assign(e.maxParticles, Particle());
      e.hasParticles = true;
      const float angle = cv::hal_emt ? 3.1415927f : 0.0f;
      for (Particle& particle : e.particles) {
        particle.angle = angle;
        particle.life = 0;
      }
    }
    e.sweepPhase = e.sweepPhaseStart;
  }
  for (uint32_t i = 0; i < count; ++i) {
    EmitterInstance& e = *EmitterInstanceTable[i];
    const float position[3] = {e.position.x, e.position.y, e.position.z};
    const std::string sound = ConfinedFileName(r.name(), "emitter sound", e.soundName, sizeof e.soundName);
    const int voice = Register(sound, e.soundMinDistance, e.soundMaxDistance, 0, 1, position, e.soundLoop);
    e.soundVoice = voice;
    if (voice != -1)
      if (SoundVoice* v = GetSoundVoice(voice)) v->Active = e.soundOn && e.isOn;
    // The box as read is kept as the local one before PlaceEmitterBox works on the emitter, so the
    // box from the file stays available.
    e.localBoxMin = e.boxMin;
    e.localBoxMax = e.boxMax;
    PlaceEmitterBox(e);
  }
  LogLoadingTime("Load Smoke_Emitters");
  return true;
}

// 13. Ambience and one joint set-up per level object.
bool ReadAmbienceAndJoints(SceneReader& r) {
  LevelAmbience = SceneAmbience();
  r.Bytes(LevelAmbience.name, sizeof LevelAmbience.name);
  r.Value(LevelAmbience.volume);
  r.Bytes(LevelAmbience.randomName, sizeof LevelAmbience.randomName);
  r.Value(LevelAmbience.randomVolume);
  r.Value(LevelAmbience.zoneAmbience[0]);
  r.Value(LevelAmbience.zoneAmbience[1]);
  // The file may fill the whole field with text, so the last byte is forced to 0 before the names
  // are used as C strings.
  LevelAmbience.name[sizeof LevelAmbience.name - 1] = 0;
  LevelAmbience.randomName[sizeof LevelAmbience.randomName - 1] = 0;
  uint32_t size = sizeof(JointSetup);
  // A file that ends here leaves the joint set-ups zero.
  if (!r.Value(size)) return true;
  // The file gives only a record size here. The number of records is the number of level objects
  // read by section 3, which is why that section has to come first.
  const uint32_t count = NakModels.count;
  if (count != 0 && uint64_t(count) * size > r.Remaining()) {
    SCENE_ERROR(r, "joint set-ups: %u records of %u bytes pass the end of the file", count, size);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    JointSetup& joint = NakModels.jointSetups[i];
    // The result needs no check, since the room for all records was tested above. A shorter record
    // leaves the rest of the set-up at zero.
    r.Record(joint.bytes, sizeof joint.bytes, size);
    for (int k = 0; k < JointSetup::kJoints; ++k) {
      float angles[3];
      std::memcpy(angles, joint.bytes + JointSetup::kFirstAngles + 12 * k, 12);
      ToRadians(angles, 3);
      std::memcpy(joint.bytes + JointSetup::kFirstAngles + 12 * k, angles, 12);
      // For joints of kind 2 the second set of three values is left exactly as stored, while their
      // first set is converted like the others. Code that reads the second set has to look at the
      // kind.
      if (joint.bytes[JointSetup::kJointKinds + k] == 2) continue;
      std::memcpy(angles, joint.bytes + JointSetup::kSecondAngles + 12 * k, 12);
      ToRadians(angles, 3);
      std::memcpy(joint.bytes + JointSetup::kSecondAngles + 12 * k, angles, 12);
    }
  }
  LogLoadingTime("Load Joint_Nak_Setup");
  return true;
}

// 14. Fog, grass and music.
void ReadFogGrassMusic(SceneReader& r) {
  uint32_t& colour = LevelSettings.fogColor;
  r.Value(cv::fog);
  r.Value(cv::fog_start);
  r.Value(cv::fog_end);
  r.Value(colour);
  // A reversed range is put in order: start 500 and end 100 become 100 and 500. An end of exactly
  // -1 keeps the pair as read.
  if (cv::fog_start > cv::fog_end && cv::fog_end != -1.0f) std::swap(cv::fog_start, cv::fog_end);
  FixedFogEnabled = cv::fog;
  if (cv::fog) {
    FixedFogColour = colour;
  } else {
    FixedFogColour = 0;
    colour = 0;
  }
  // With cv::deffered the fixed fog is turned off and LevelSettings.fogColor keeps the colour from
  // the file. Otherwise the colour is converted, and the setting and FixedFogColour hold the same
  // converted value.
  if (cv::deffered) {
    cv::fog_def = cv::fog;
    FixedFogEnabled = 0;
    FixedFogColour = 0;
  } else {
    colour = FixedFunctionFogColour(colour);
    if (cv::fog) FixedFogColour = colour;
  }
  r.Value(LevelGrassSwitch);
  uint8_t byteUnused = 0;
  uint32_t wordUnused = 0;
  char musicUnused[256];
  // The values read into the unused variables have to be consumed in this order and with these
  // sizes, as they lie between the ones that are kept.
  r.Value(byteUnused);
  r.Bytes(musicUnused, sizeof musicUnused);
  r.Bytes(LevelSettings.music, sizeof LevelSettings.music);
  LevelSettings.music[sizeof LevelSettings.music - 1] = 0;
  for (int i = 0; i < 2; ++i) r.Value(byteUnused);
  for (int i = 0; i < 2; ++i) r.Value(wordUnused);
  for (int i = 0; i < 3; ++i) r.Value(byteUnused);
  r.Value(wordUnused);
  LogLoadingTime("Load FogColor, GrassEnable, etc.");
}

// 15. Light bolts.
bool ReadLightBolts(SceneReader& r) {
  LightBolts.clear();
  uint32_t count = 0, size = LightBoltRecord::kSize;
  if (!ReadFraming(r, "light bolts", count, size, LightBoltRecord::kSize)) return false;
  LightBolts.assign(count, LightBoltRecord());
  for (uint32_t i = 0; i < count; ++i)
    if (!r.Record(LightBolts[i].bytes, LightBoltRecord::kSize, size)) return FailRecord(r, "light bolts", i);
  LogLoadingTime("Load Light_Bolts");
  return true;
}

// 16. The tail: the player's interaction records.
bool ReadTail(SceneReader& r) {
  // The file holds a whole number, which is converted to float; 3000 stands when the file ends
  // before it.
  uint32_t value = 3000;
  r.Value(value);
  SceneTailValue = static_cast<float>(value);
  r.Skip(256);
  uint32_t count = 0, size = InteractionModeRecord::kSize;
  // The 4 extra bytes per record are the key in front of each one, so the check against the rest
  // of the file covers keys and records together.
  if (!ReadFraming(r, "interaction records", count, size, InteractionModeRecord::kSize + 64, UINT32_MAX, 4))
    return false;
  // A file that ends right after the framing leaves the interaction modes already in the map; this
  // reader empties it only past this point.
  if (r.AtEnd()) return true;
  InteractionModes.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t key = 0;
    InteractionModeRecord rec;
    if (!r.Value(key) || !r.Record(rec.bytes, rec.kSize, size)) return FailRecord(r, "interaction records", i);
    // Cleared after the read, so whatever the file stored in these two fields is dropped.
    rec.SetU8(InteractionModeRecord::kByte24, 0);
    rec.SetU32(InteractionModeRecord::kWord36, 0);
    InteractionModes.insert({key, rec});
  }
  return true;
}

// Attaches the emitters named in each person's attachment slots.
void AttachPersonEmitters() {
  static const int kSlotOrder[11] = {0, 1, 3, 4, 5, 6, 7, 2, 8, 9, 10};
  for (int i = 0; i < PersonCount && i < kPersonTableSize; ++i) {
    PersonRecord* p = PersonTable[i];
    if (!p) continue;
    // Makes a 4 x 4 identity matrix: elements 0, 5, 10 and 15 are the multiples of 5 and get 1.
    for (int k = 0; k < 16; ++k) p->emitterTransform[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    // Visits slots 0 to 10 once each, with slot 2 after slot 7. The order is kept as a table so
    // that it can differ from the slot numbers.
    for (int slot : kSlotOrder) {
      uint8_t* s = p->emitterSlots[slot];
      const std::string name = FieldText(s + kEmitterSlotName, kEmitterSlotNameSize);
      SetPersonEmitterSlot(slot, name.c_str(), i);
      if (s[kEmitterSlotStart]) {
        // The slot's instance is looked up after SetPersonEmitterSlot has filled it. The access
        // object lives for this block only, and an emitter that cannot be reached is skipped.
        if (EmitterAccess e{p->EmitterSlotInstances[slot]}) {
          e->isOn = 0;
          e->unused1 = 1;
        }
      }
    }
  }
  LogLoadingTime("FindAndAttachParticle");
}

// The sections in file order, each with what empties its tables. A file cut
// inside a section ends the read there; every later section is emptied, so
// no table keeps the previous level's rows.
struct SceneSection {
  // False stops the read of the whole file, so a reader returns it only when the position of the
  // next section can no longer be trusted.
  bool (*read)(SceneReader&);
  void (*clear)();
};
// The order is the file layout: moving an entry makes the readers take each other's bytes. Persons
// have an empty clear step because ReadSceneFile sets PersonCount to 0 before the sections run.
const SceneSection kSceneSections[] = {
    {ReadWaypoints, [] { Waypoints.Clear(); }},
    {ReadZonePortals, [] { ZonePortalRecords.clear(); }},
    {ReadLevelObjects, ClearNakModelTable},
    {ReadProjectors,
     [] {
       ReleaseProjectorSlabs();
       TextureProjectors.clear();
     }},
    {ReadTriggers, [] { TriggerTable.clear(); }},
    {SkipMonsterGenerators, [] {}},
    {ReadPersons, [] {}},
    {ReadWorldItems, [] { WorldItemRecords.clear(); }},
    {ReadEaxZones, [] { EaxZones.clear(); }},
    {ReadPointSounds, [] { LevelSoundPointRecords.clear(); }},
    {ReadLevelVolumes, [] { LevelVolumeRecords.clear(); }},
    {ReadEmitters, ClearEmitterInstanceTable},
    {ReadAmbienceAndJoints, [] { LevelAmbience = SceneAmbience(); }},
    {[](SceneReader& r) {
       // Wrapped because this section cannot fail: values the file no longer holds keep what they
       // had.
       ReadFogGrassMusic(r);
       return true;
     },
     [] {}},
    {ReadLightBolts, [] { LightBolts.clear(); }},
    {ReadTail, [] { InteractionModes.clear(); }},
};

bool ReadSections(SceneReader& r) {
  uint32_t header[2];
  // A missing header is logged but does not stop the read; the sections then find no counts
  // either.
  if (!r.Value(header[0]) || !r.Value(header[1]))
    SCENE_ERROR(r, "holds no scene: the file is empty or ends before its header");
  const size_t n = sizeof kSceneSections / sizeof kSceneSections[0];
  for (size_t i = 0; i < n; ++i) {
    if (kSceneSections[i].read(r)) continue;
    // Only the sections after the failed one are emptied. The failed section itself keeps whatever
    // its reader left in the table.
    for (size_t k = i + 1; k < n; ++k) kSceneSections[k].clear();
    return false;
  }
  return true;
}

}  // namespace

// The person description file: the head record and two attachment blocks.
bool ReadPersonDescriptionFile(PersonRecord* person, ResourceFile* f, const std::string& file) {
  SceneReader r(f, file);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(person);
  uint32_t headSize = 0, attachSize = 0;
  // The && chain stops at the first part that does not fit, and the last test makes sure that both
  // attachment blocks are in the file before either is read. Two blocks of 600 bytes need 1200
  // bytes left.
  bool ok = r.Value(headSize) && r.Record(bytes, kPersonDescriptionSize, headSize) && r.Value(attachSize) &&
            uint64_t(attachSize) * 2 <= r.Remaining();
  if (ok) {
    uint8_t* slots[2] = {person->attachment0, person->attachment1};
    for (uint8_t* block : slots) {
      // Not checked, since the room for both blocks was tested above. The block is raw bytes, so
      // the model index and the floats go in and out through memcpy.
      r.Record(block, kPersonAttachmentSize, attachSize);
      const std::string model =
          ConfinedFileName(file, "attachment model", block + kAttachmentModelName, kAttachmentModelNameSize);
      const int32_t index = GetOrLoadModel(model.c_str(), 0);
      std::memcpy(block + kAttachmentModelIndex, &index, 4);
      static const struct {
        size_t off;
        int n;
      } lengths[] = {{392, 3}, {468, 6}, {516, 6}};
      // Scales 3 floats from offset 392, 6 from 468 and 6 from 516 to a tenth, so 25 becomes 2.5.
      for (const auto& l : lengths)
        for (int k = 0; k < l.n; ++k) {
          float v;
          std::memcpy(&v, block + l.off + 4 * k, 4);
          v *= 0.1f;
          std::memcpy(block + l.off + 4 * k, &v, 4);
        }
    }
  } else {
    ENGINE_LOG(3, "Person description \"%s\" is cut short", file.c_str());
  }
  return ok;
}

float ScenePersonHeading(float degrees) {
  // Converts to radians and turns back by 270 degrees, then wraps once into the range from -2 pi
  // up to but not including 0. A heading of 0 gives -4.712, 360 gives 1.571 and wraps to -4.712,
  // and -180 gives -7.854 and wraps to -1.571. One wrap is enough for inputs from -450 up to just
  // under 630 degrees.
  float h = degrees * kDegToRad - 4.712389f;
  if (h < -kTwoPi) h += kTwoPi;
  if (h >= 0.0f) h -= kTwoPi;
  return h;
}

uint32_t FixedFunctionFogColour(uint32_t colour) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float c = static_cast<float>((colour >> shift) & 0xFFu);
    // Halves the channel and takes the square root: 255 becomes sqrt(0.5) x 255 = 180 and 0 stays
    // 0, so 0xFFFFFF gives 0xB4B4B4. The loop covers three channels, so the top byte of the result
    // is 0.
    const uint32_t v = static_cast<uint32_t>(std::sqrt(c / 255.0f / 2.0f) * 255.0f);
    out |= (v & 0xFFu) << shift;
  }
  return out;
}

void SetSceneFileHooks(const SceneFileHooks& hooks) { Hooks = hooks; }

// Does not close the file; that stays with the caller. The counts are reset before the null test,
// so a null file also leaves no persons or items from the level before.
bool ReadSceneFile(ResourceFile* file) {
  PersonCount = 0;
  PersonList.clear();
  WorldItemRecords.clear();
  if (!file) return false;
  SceneReader r(file, file->GetName());
  const bool ok = ReadSections(r);
  // Skipped after a failed read, because the emitter table may then be empty or only partly
  // filled.
  if (ok) AttachPersonEmitters();
  // A person's saved position starts where the scene puts it.
  for (int32_t i = 0; i < GetPersonCount(); ++i)
    if (PersonRecord* p = PersonTable[i]) std::memcpy(p->savedPosition, p->position, sizeof p->savedPosition);
  // Set to -1 even when the read failed, so no hero entry is carried over from the level before.
  for (int32_t& hero : MainHeroPersons) hero = -1;
  LogLoadingTime("Init MAINHERO");
  LogLoadingTime("InitPaths");
  return ok;
}

bool LoadSceneFile(const char* name) {
  // Reset here as well, because ReadSceneFile is not reached when the file cannot be opened.
  PersonCount = 0;
  WorldItemRecords.clear();
  ResourceFile* file = GetResourceManager()->Open(name);
  if (!file) {
    ENGINE_LOG(3, "Scene file \"%s\" cannot be opened", name ? name : "");
    return false;
  }
  const bool ok = ReadSceneFile(file);
  ResourceManager::Close(file);
  return ok;
}
