/*
 * Keeps the hero's saved state, switches waypoint groups and moves both through a binary
 * saved-game stream. WaypointsEnable changes the nodes and records the switched-off groups in the
 * current hero state; Save writes that list after the raw values and the alarm music and interface
 * parts, and Load reads the same sequence back and replays the list onto the nodes. Save and Load
 * must therefore change together, and the interface part has to be bound the same way for both,
 * since the stream holds no mark for a part left out.
 */
#include "scripts/heroScriptSystem.h"

#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <sstream>

#include "base/log/LogMgr.h"
#include "physics/Physics.h"
#include "core/ConsoleVars.h"
#include "base/files/CheckedArchive.h"
#include "sound/AlarmMusic.h"
#include "world/LevelTrigger.h"
#include "world/SceneRecords.h"

int32_t HeroStateReservedValue = 0;
uint8_t HeroStateReservedByte = 0;

namespace {
constexpr std::size_t kMaxFileBytes = 1u << 20;
constexpr int kGroupCount = 256;

HeroStateInterfacePart g_interfacePart;

// Blocked nodes keep their flag.
void SwitchWaypointGroup(int group, bool on) {
  for (WaypointNode& node : Waypoints.nodes)
    if (!node.blocked && node.group == group) node.enabled = on ? 1 : 0;
}
}  // namespace

void SetHeroStateInterfacePart(const HeroStateInterfacePart& part) { g_interfacePart = part; }

HeroStateAbilities::HeroStateAbilities() {
  ENGINE_LOG(1, "Creating HeroStateAbilities");
  cv::noclip = 0;
}

HeroStateAbilities::~HeroStateAbilities() = default;

void HeroStateAbilities::AddDisabledGroup(int group) {
  if (std::find(m_disabledGroups.begin(), m_disabledGroups.end(), group) == m_disabledGroups.end())
    m_disabledGroups.push_back(group);
}

void HeroStateAbilities::RemoveDisabledGroup(uint8_t group) {
  auto it = std::find(m_disabledGroups.begin(), m_disabledGroups.end(), int32_t(group));
  if (it != m_disabledGroups.end()) m_disabledGroups.erase(it);
}

// A missing scene skips the release but still drops the pointer, and the cleared pointer makes a
// second call release nothing.
void HeroStateAbilities::ReleaseKilledCamera() {
  Physics* physics = GetPhysics();
  if (killedCameraActor) {
    if (physics && physics->scene()) physics->scene()->releaseActor(*killedCameraActor);
    killedCameraActor = nullptr;
  }
  killedCameraObject = nullptr;
}

namespace {

// The raw values, in file order, for both directions.
template <class F>
void RawFields(HeroStateAbilities::Values& h, F&& field) {
  // The fields go one by one, 51 bytes in total, so the alignment padding after the two flag bytes
  // stays out of the file.
  field(&h.flags[0], 1);
  field(&h.flags[1], 1);
  field(&h.angles[0], 4);
  field(&h.angles[1], 4);
  field(&h.values[0], 4);
  field(&h.values[1], 4);
  field(&h.byteValue, 1);
  field(&h.index, 4);
  for (int32_t& c : h.counters) field(&c, 4);
  field(&h.pair[0], 4);
  field(&h.pair[1], 4);
  field(&h.afterCamera[0], 4);
  field(&h.afterCamera[1], 4);
}

}  // namespace

bool HeroStateAbilities::Save(std::ostream& out) {
  try {
    boost::archive::binary_oarchive ar(out);
    RawFields(saved, [&ar](void* p, std::size_t n) { ar.save_binary(p, n); });
    const int32_t reserved = HeroStateReservedValue;
    const int32_t triggers = TriggersEnabled.load();
    ar.save_binary(&reserved, 4);
    ar.save_binary(&triggers, 4);
    // This part goes to the same stream, so it lands between the raw values and the group list; a
    // failure here leaves the bytes already written in place.
    if (!AlarmMusicManager::Instance()->Save(out)) return false;
    if (g_interfacePart.save && !g_interfacePart.save(out)) return false;
    ar << m_disabledGroups;
    const uint8_t byte = HeroStateReservedByte;
    ar.save_binary(&byte, 1);
  } catch (const std::exception& e) {
    ENGINE_LOG(4, "main hero state not saved: %s", e.what());
    return false;
  }
  return bool(out);
}

bool HeroStateAbilities::Load(std::istream& in, const std::string& source) {
  std::string bytes;
  // Read twice: once to check the whole file, then to take it, so that a
  // damaged file changes nothing (the alarm music and interface parts too).
  for (bool apply : {false, true}) {
    try {
      // Only the first pass consumes the caller's stream; the second parses the kept bytes again.
      if (!apply) bytes = ReadSaveFileBytes(in, kMaxFileBytes);
      std::stringbuf buffer(bytes, std::ios_base::in);
      std::istream stream(&buffer);
      CheckedBinaryIArchive ar(buffer, bytes.size(), ArchiveLimits());
      Values values;
      RawFields(values, [&ar](void* p, std::size_t n) { ar.load_binary(p, n); });
      int32_t reserved = 0, triggers = 0;
      ar.load_binary(&reserved, 4);
      ar.load_binary(&triggers, 4);
      // The stream shares its buffer with ar, so this part starts where ar stopped and ar goes on
      // where the part ends.
      if (!AlarmMusicManager::Instance()->Load(stream, apply)) throw SaveFileError("alarm music part refused");
      if (g_interfacePart.load && !g_interfacePart.load(stream, apply))
        throw SaveFileError("interface part refused");
      std::vector<int32_t> groups;
      ar >> groups;
      for (int32_t g : groups)
        if (g < 0 || g >= kGroupCount) throw SaveFileError("waypoint group out of range");
      uint8_t byte = 0;
      ar.load_binary(&byte, 1);
      if (!apply) continue;
      saved = values;
      HeroStateReservedValue = reserved;
      TriggersEnabled.store(triggers);
      HeroStateReservedByte = byte;
      // Every group but those saved off is switched on (255 is left alone),
      // then the saved ones off in their order.
      m_disabledGroups.clear();
      // With saved groups 3 and 7, this loop enables 0 to 2, 4 to 6 and 8 to 254, and the next one
      // disables 3 and 7.
      for (int g = 0; g < kGroupCount - 1; ++g)
        if (std::find(groups.begin(), groups.end(), g) == groups.end()) SwitchWaypointGroup(g, true);
      for (int32_t g : groups) {
        SwitchWaypointGroup(g, false);
        // Rebuilding the list through AddDisabledGroup drops duplicates found in the file.
        AddDisabledGroup(g);
      }
    } catch (const std::exception& e) {
      ENGINE_LOG(4, "main hero state [%s] refused: %s", source.c_str(), e.what());
      return false;
    }
  }
  return true;
}

HeroStateAbilities*& HeroStateSlot() {
  static HeroStateAbilities* hero = nullptr;
  return hero;
}

HeroStateAbilities* GetHeroState() { return HeroStateSlot(); }

void WaypointsEnable(int group, bool on) {
  SwitchWaypointGroup(group, on);
  // Without a hero state the nodes still switch, but nothing is recorded. The list takes just the
  // low byte of the group, which keeps its entries within the 0 to 255 that Load accepts.
  if (HeroStateAbilities* hero = GetHeroState()) {
    if (on)
      hero->RemoveDisabledGroup(uint8_t(group));
    else
      hero->AddDisabledGroup(group & 0xFF);
  }
}
