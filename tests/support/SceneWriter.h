// Writes scene files (the level's placed things) for tests and the demo
// level generator: every section in file order with its count, record size
// and records, little-endian, field by field. Header-only; no engine headers.
//
// A section's records are byte blocks of any length: each is written with
// exactly the section's record size (cut or zero-padded), so a test can
// write older, shorter records or longer ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace scenewriter {

// A record image: set fields at their offsets inside the record.
class Record {
 public:
  Record() = default;
  explicit Record(size_t size) : m_bytes(size, 0) {}

  Record& U8(size_t off, uint8_t v) { return Put(off, &v, 1); }
  Record& U16(size_t off, uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return Put(off, b, 2);
  }
  Record& U32(size_t off, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return Put(off, b, 4);
  }
  Record& I32(size_t off, int32_t v) { return U32(off, static_cast<uint32_t>(v)); }
  Record& F32(size_t off, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return U32(off, u);
  }
  Record& Vec3(size_t off, float x, float y, float z) { return F32(off, x).F32(off + 4, y).F32(off + 8, z); }
  // A zero-terminated text in a field of fieldSize bytes (cut to fit).
  Record& Text(size_t off, const std::string& text, size_t fieldSize) {
    std::string t = text.substr(0, fieldSize ? fieldSize - 1 : 0);
    Put(off, t.data(), t.size());
    return U8(off + t.size(), 0);
  }
  Record& Bytes(size_t off, const void* data, size_t n) { return Put(off, data, n); }

  const std::vector<uint8_t>& bytes() const { return m_bytes; }
  size_t size() const { return m_bytes.size(); }

 private:
  Record& Put(size_t off, const void* data, size_t n) {
    if (off + n > m_bytes.size()) m_bytes.resize(off + n, 0);
    std::memcpy(m_bytes.data() + off, data, n);
    return *this;
  }
  std::vector<uint8_t> m_bytes;
};

// The little-endian output stream.
class Out {
 public:
  void U8(uint8_t v) { m_data.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
  // A text in a fixed field of n bytes, zero-padded (cut to n - 1 characters).
  void FixedText(const std::string& text, size_t n) {
    std::string t = text.substr(0, n ? n - 1 : 0);
    m_data.append(t);
    m_data.append(n - t.size(), '\0');
  }
  // A record written with exactly size bytes.
  void RecordBytes(const Record& r, uint32_t size) {
    const auto& b = r.bytes();
    for (uint32_t i = 0; i < size; ++i) U8(i < b.size() ? b[i] : 0);
  }
  size_t size() const { return m_data.size(); }
  std::string& data() { return m_data; }

 private:
  std::string m_data;
};

// Record sizes of today's files.
constexpr uint32_t kWaypointSize = 56;
constexpr uint32_t kZonePortalSize = 1260;
constexpr uint32_t kNakModelSize = 9116;
constexpr uint32_t kProjectorSize = 680;
constexpr uint32_t kTriggerSize = 1440;
constexpr uint32_t kPersonBlockSize = 2492;
constexpr uint32_t kWorldItemSize = 1056;
constexpr uint32_t kEaxZoneSize = 456;
constexpr uint32_t kPointSoundSize = 180;
constexpr uint32_t kLevelVolumeSize = 932;
constexpr uint32_t kEmitterSize = 924;
constexpr uint32_t kJointSetupSize = 11776;
constexpr uint32_t kLightBoltSize = 460;
constexpr uint32_t kInteractionSize = 52;

// A waypoint node: the record (link count at +20 is written from links).
struct Waypoint {
  Record record{kWaypointSize};
  std::vector<uint32_t> links;
};

// A texture projector: the record (vertex and index counts at +204 and +208
// are written from the payloads) followed by its positions and indices.
struct Projector {
  Record record{kProjectorSize};
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<uint16_t> indices;
};

// A player interaction record under its key.
struct Interaction {
  uint32_t key = 0;
  Record record{kInteractionSize};
};

// Section numbers as the file orders them (1..16; 17 is the end of the file).
enum Section {
  kWaypoints = 1,
  kZonePortals,
  kLevelObjects,
  kProjectors,
  kTriggers,
  kMonsterGenerators,
  kPersons,
  kWorldItems,
  kEaxZones,
  kPointSounds,
  kLevelVolumes,
  kEmitters,
  kAmbience,
  kFog,
  kLightBolts,
  kTail,
  kEnd
};

struct SceneFile {
  uint32_t header[2] = {0, 0};

  uint32_t waypointSize = kWaypointSize;
  std::vector<Waypoint> waypoints;
  uint32_t zonePortalSize = kZonePortalSize;
  std::vector<Record> zonePortals;
  uint32_t nakModelSize = kNakModelSize;
  std::vector<Record> nakModels;
  uint32_t projectorSize = kProjectorSize;
  std::vector<Projector> projectors;
  uint32_t triggerLead = 0;
  uint32_t triggerSize = kTriggerSize;
  std::vector<Record> triggers;
  uint32_t monsterGeneratorSize = 64;
  std::vector<Record> monsterGenerators;
  uint32_t personSize = kPersonBlockSize;
  std::vector<Record> persons;
  uint32_t worldItemSize = kWorldItemSize;
  std::vector<Record> worldItems;
  uint32_t eaxZoneSize = kEaxZoneSize;
  std::vector<Record> eaxZones;
  uint8_t pointSoundSwitch = 0;
  uint32_t pointSoundSize = kPointSoundSize;
  std::vector<Record> pointSounds;
  uint32_t levelVolumeSize = kLevelVolumeSize;
  std::vector<Record> levelVolumes;
  uint32_t emitterSize = kEmitterSize;
  std::vector<Record> emitters;

  // Ambience and the joint set-ups (one per level object).
  std::string ambienceName;
  int32_t ambienceVolume = 0;
  std::string ambienceRandomName;
  int32_t ambienceRandomVolume = 0;
  int32_t zoneAmbience[2] = {0, 0};
  uint32_t jointSetupSize = kJointSetupSize;
  std::vector<Record> jointSetups;  // missing entries are written as zero records

  // Fog, grass and music.
  uint8_t fogSwitch = 0;
  float fogStart = 0.0f;
  float fogEnd = 0.0f;
  uint32_t fogColour = 0;
  uint8_t grassSwitch = 0;
  std::string musicName1;
  std::string musicName2;

  uint32_t lightBoltSize = kLightBoltSize;
  std::vector<Record> lightBolts;

  // The tail: left out entirely when writeTail is false.
  bool writeTail = true;
  uint32_t tailValue = 3000;
  uint32_t interactionSize = kInteractionSize;
  std::vector<Interaction> interactions;

  // Filled by Write: the file offset at which each section starts
  // (index 1..16) and the file size (index 17).
  size_t sectionOffset[18] = {};

  std::string Write() {
    Out o;
    o.U32(header[0]);
    o.U32(header[1]);

    sectionOffset[kWaypoints] = o.size();
    o.U32(static_cast<uint32_t>(waypoints.size()));
    o.U32(waypointSize);
    for (const Waypoint& w : waypoints) {
      Record r = w.record;
      r.U32(20, static_cast<uint32_t>(w.links.size()));
      o.RecordBytes(r, waypointSize);
      for (uint32_t link : w.links) o.U32(link);
    }

    sectionOffset[kZonePortals] = o.size();
    Records(o, zonePortals, zonePortalSize);
    sectionOffset[kLevelObjects] = o.size();
    Records(o, nakModels, nakModelSize);

    sectionOffset[kProjectors] = o.size();
    o.U32(static_cast<uint32_t>(projectors.size()));
    o.U32(projectorSize);
    for (const Projector& p : projectors) {
      Record r = p.record;
      r.U32(204, static_cast<uint32_t>(p.positions.size() / 3));
      r.U32(208, static_cast<uint32_t>(p.indices.size()));
      o.RecordBytes(r, projectorSize);
      for (size_t i = 0; i + 2 < p.positions.size(); i += 3) {
        o.F32(p.positions[i]);
        o.F32(p.positions[i + 1]);
        o.F32(p.positions[i + 2]);
      }
      for (uint16_t index : p.indices) o.U16(index);
    }

    sectionOffset[kTriggers] = o.size();
    o.U32(triggerLead);
    Records(o, triggers, triggerSize);
    sectionOffset[kMonsterGenerators] = o.size();
    Records(o, monsterGenerators, monsterGeneratorSize);
    sectionOffset[kPersons] = o.size();
    Records(o, persons, personSize);
    sectionOffset[kWorldItems] = o.size();
    Records(o, worldItems, worldItemSize);
    sectionOffset[kEaxZones] = o.size();
    Records(o, eaxZones, eaxZoneSize);
    sectionOffset[kPointSounds] = o.size();
    o.U8(pointSoundSwitch);
    Records(o, pointSounds, pointSoundSize);
    sectionOffset[kLevelVolumes] = o.size();
    Records(o, levelVolumes, levelVolumeSize);
    sectionOffset[kEmitters] = o.size();
    Records(o, emitters, emitterSize);

    sectionOffset[kAmbience] = o.size();
    o.FixedText(ambienceName, 256);
    o.I32(ambienceVolume);
    o.FixedText(ambienceRandomName, 256);
    o.I32(ambienceRandomVolume);
    o.I32(zoneAmbience[0]);
    o.I32(zoneAmbience[1]);
    o.U32(jointSetupSize);
    for (size_t i = 0; i < nakModels.size(); ++i)
      o.RecordBytes(i < jointSetups.size() ? jointSetups[i] : Record(), jointSetupSize);

    sectionOffset[kFog] = o.size();
    o.U8(fogSwitch);
    o.F32(fogStart);
    o.F32(fogEnd);
    o.U32(fogColour);
    o.U8(grassSwitch);
    o.U8(0);
    o.FixedText(musicName1, 256);
    o.FixedText(musicName2, 256);
    o.U8(0);
    o.U8(0);
    o.U32(0);
    o.U32(0);
    o.U8(0);
    o.U8(0);
    o.U8(0);
    o.U32(0);

    sectionOffset[kLightBolts] = o.size();
    Records(o, lightBolts, lightBoltSize);

    sectionOffset[kTail] = o.size();
    if (writeTail) {
      o.U32(tailValue);
      for (int i = 0; i < 256; ++i) o.U8(0);
      o.U32(static_cast<uint32_t>(interactions.size()));
      o.U32(interactionSize);
      for (const Interaction& e : interactions) {
        o.U32(e.key);
        o.RecordBytes(e.record, interactionSize);
      }
    }
    sectionOffset[kEnd] = o.size();
    return o.data();
  }

 private:
  static void Records(Out& o, const std::vector<Record>& records, uint32_t size) {
    o.U32(static_cast<uint32_t>(records.size()));
    o.U32(size);
    for (const Record& r : records) o.RecordBytes(r, size);
  }
};

// A person description file: a head record of headSize bytes and two
// attachment blocks of attachmentSize bytes.
struct PersonDescription {
  Record head{600};
  uint32_t attachmentSize = 616;
  Record attachments[2] = {Record(616), Record(616)};

  std::string Write() const {
    Out o;
    o.U32(static_cast<uint32_t>(head.size()));
    o.RecordBytes(head, static_cast<uint32_t>(head.size()));
    o.U32(attachmentSize);
    o.RecordBytes(attachments[0], attachmentSize);
    o.RecordBytes(attachments[1], attachmentSize);
    return o.data();
  }
};

// Level-object record fields that a level most often sets.
inline Record MakeNakModel(const std::string& modelFile, float x, float y, float z) {
  Record r(kNakModelSize);
  r.U8(0, 1).U8(1, 1);             // active, visible
  r.Text(60, modelFile, 320);      // model file
  r.Vec3(380, x, y, z);            // position
  r.Vec3(404, 1.0f, 1.0f, 1.0f);   // scale
  r.I32(1448, 100);                // start hit points
  r.I32(8904, -1);                 // no late start: updated from the first frame
  return r;
}

// A waypoint node at a position with links to other nodes.
inline Waypoint MakeWaypoint(int32_t group, float x, float y, float z, std::vector<uint32_t> links) {
  Waypoint w;
  w.record.I32(0, group).Vec3(4, x, y, z).U8(16, 1);
  w.links = std::move(links);
  return w;
}

}  // namespace scenewriter
