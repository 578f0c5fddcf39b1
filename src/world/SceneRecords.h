// The records the scene file places besides level objects, triggers and
// persons, and the tables that hold them: waypoints with their links, zone
// portals, world items, EAX zones, point sounds, level volumes, light bolts
// and the player's interaction records (the texture projectors' table is
// the projectors' own, effects/TextureProjectors.h). Their subsystems own
// the layouts beyond the fields named here; until those exist the records
// are kept as byte images of the file layout with the named fields at their
// offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/RecordImage.h"
#include "base/winapi/d3dx_math.h"
#include "effects/TextureProjectors.h"
// The EAX zone table (EaxZone, EaxZones) is the sound system's.
#include "sound/EaxZones.h"

struct IDirect3DVertexBuffer9;

// Waypoint node (56 bytes). The link array's place (+24) holds nothing
// here: the links live in WaypointWeb::links. The navigation code owns the
// trailing fields: the blocked flag, the door entity, the busy-until game
// time and the analyzer's visit stamp.
struct WaypointNode {
  int32_t group = 0;
  float position[3] = {0, 0, 0};
  uint8_t enabled = 0;
  uint8_t pad17[3] = {};
  uint32_t linkCount = 0;
  uint32_t linksRef = 0;
  uint8_t pad28[12] = {};
  uint8_t blocked = 0;
  uint8_t kind = 0;  // as written in the file; a walker is put straight onto a node of kind 1
  uint8_t pad42[2] = {};
  int32_t doorEntity = -1;
  float busyUntil = 0.0f;
  uint8_t visitStamp = 0;
  uint8_t pad53[3] = {};
};
static_assert(offsetof(WaypointNode, enabled) == 16, "WaypointNode enabled");
static_assert(offsetof(WaypointNode, linkCount) == 20, "WaypointNode linkCount");
static_assert(offsetof(WaypointNode, linksRef) == 24, "WaypointNode links");
static_assert(offsetof(WaypointNode, blocked) == 40, "WaypointNode +40");
static_assert(offsetof(WaypointNode, kind) == 41, "WaypointNode +41");
static_assert(offsetof(WaypointNode, doorEntity) == 44, "WaypointNode +44");
static_assert(offsetof(WaypointNode, busyUntil) == 48, "WaypointNode +48");
static_assert(offsetof(WaypointNode, visitStamp) == 52, "WaypointNode +52");
static_assert(sizeof(WaypointNode) == 56, "WaypointNode size");

// The level's navigation nodes with their link lists (node indices, each
// below the node count). The generation changes with every new web, so that
// data built from it (the next-hop table) is rebuilt.
struct WaypointWeb {
  std::vector<WaypointNode> nodes;
  std::vector<std::vector<int32_t>> links;
  uint32_t generation = 0;
  void Clear() {
    nodes.clear();
    links.clear();
    ++generation;
  }
};
extern WaypointWeb Waypoints;
// Node `node`'s position; false for no such node.
bool GetWaypointPosition(int32_t node, float out[3]);

// Zone portal (1260 bytes): the open byte, the name (+1), the jump-target
// byte (+578) and the portal's own name, its label (+579, 256 bytes).
struct ZonePortalRecord : RecordImage<1260> {
  static constexpr size_t kOpen = 0, kName = 1, kJumpTarget = 578, kLabel = 579, kLabelSize = 256;
};
extern std::vector<ZonePortalRecord> ZonePortalRecords;
// Index of the first zone portal whose own name (its label) equals `name`
// exactly, -1 when none (or for an empty name).
int FindZonePortalByName(const char* name);

// World item (1056 bytes): a tool lying in the world. The byte at +0 is the
// item's disabled flag (set when no tool loads for it, or when the tool has
// no model); an item whose +1 byte is 1 is inactive and gets no body at level
// start. `taken` and `body` are run-time state kept with the row (no other
// copy of the table exists). Lengths in cm, angles in radians once loaded.
struct WorldItemRecord : RecordImage<1056> {
  static constexpr size_t kNoTool = 0, kInactive = 1, kPresent = 4, kPosition = 8, kYaw = 20, kPitch = 24,
                          kRoll = 28, kToolFile = 34, kToolId = 676, kAmmo = 680, kSecondAmmo = 684,
                          kAttached = 688, kFollowRow = 692, kModelFlag = 696, kModelIndex = 700, kOwnRow = 704,
                          kWorldMatrix = 708, kBodyPosition = 772;
  uint8_t taken = 0;
  void* body = nullptr;  // the item's physical body (a GameDynamicBody), null when none
  // The overlay pass of the item's model (switch, value, level), handed to
  // the model each time the body draws it.
  uint8_t overlayOn = 0;
  int32_t overlayValue = 0;
  float overlayLevel = 0.0f;
};
constexpr size_t kWorldItemTableSize = 4096;
extern std::vector<WorldItemRecord> WorldItemRecords;
extern int32_t WorldItemIcon;

// Point sound (180 bytes). Its voice flag (+142) is the sound's enabled byte
// that trigger actions switch.
struct LevelSoundPointRecord : RecordImage<180> {
  static constexpr size_t kFile = 0, kFileSize = 128, kMinDistance = 128, kMaxDistance = 132, kVolume = 136,
                          kIs3D = 140, kLoop = 141, kVoiceFlag = 142, kPosition = 144, kVoice = 156,
                          kRuntime0 = 164, kRuntime1 = 168;
};
extern uint8_t PointSoundSwitch;
extern std::vector<LevelSoundPointRecord> LevelSoundPointRecords;

// Level volume (932 bytes): the enabled byte first, the disabled byte second.
// Kind, position and the world box are the physics side's values, kept with
// the row (set by its volume update) until it lays out the rest of the row.
struct LevelVolumeRecord : RecordImage<932> {
  static constexpr size_t kEnabled = 0, kDisabled = 1, kYaw = 28, kPitch = 32, kRoll = 36;
  int32_t kind = 0;
  float position[3] = {0, 0, 0};
  float boxCentre[3] = {0, 0, 0};
  float halfExtents[3] = {0, 0, 0};
  uint8_t Enabled() const { return U8(kEnabled); }
  uint8_t Disabled() const { return U8(kDisabled); }
};
extern std::vector<LevelVolumeRecord> LevelVolumeRecords;

// Light bolt (rotating and swinging level record, 460 bytes).
struct LightBoltRecord : RecordImage<460> {
  static constexpr size_t kDisabled = 0, kEnabled = 1, kKind = 412;
};
extern std::vector<LightBoltRecord> LightBolts;

// Player interaction record (52 bytes) by key.
struct InteractionModeRecord : RecordImage<52> {
  static constexpr size_t kByte24 = 24, kWord36 = 36;
};
extern std::map<uint32_t, InteractionModeRecord> InteractionModes;
