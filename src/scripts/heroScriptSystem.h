// The main hero's state kept for saved games: the waypoint groups that
// scripts switched off (a loaded game switches the same groups off again),
// two slots for the killed camera's physics objects, a few values held and
// saved unchanged, and the ".mhsav" file, which also carries the alarm
// music state and the in-game interface state in archives of their own.
// The game object makes it in its initialisation and deletes it in its
// release; it joins the update registry, and its update does nothing.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/EntityRegistries.h"

class NxActor;

class HeroStateAbilities : public UpdatableEntity {
 public:
  HeroStateAbilities();
  ~HeroStateAbilities() override;

  bool Update(float) override { return true; }

  // Group numbers 0..255: appended once, removed at the first match.
  void AddDisabledGroup(int group);
  void RemoveDisabledGroup(uint8_t group);
  const std::vector<int32_t>& DisabledGroups() const { return m_disabledGroups; }

  // Releases the killed camera's actor and physics object when set.
  void ReleaseKilledCamera();

  // The ".mhsav" file: false (with a log row) when not written, or when the
  // file is refused; a refused file changes nothing.
  bool Save(std::ostream& out);
  bool Load(std::istream& in, const std::string& source);

  // Held, saved and loaded unchanged, in file order.
  struct Values {
    uint8_t flags[2] = {0, 0};
    float angles[2] = {3.14159274f, 3.14159274f};
    float values[2] = {0.0f, 0.0f};
    uint8_t byteValue = 0;
    int32_t index = -1;
    int32_t counters[3] = {0, 0, 0};
    float pair[2] = {0.0f, 0.0f};
    float afterCamera[2] = {0.0f, 0.0f};
  };
  Values saved;
  uint8_t unsavedByte = 0;
  NxActor* killedCameraActor = nullptr;
  void* killedCameraObject = nullptr;  // nothing fills it
  float unsaved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float unsavedScale = 1.0f;

 private:
  std::vector<int32_t> m_disabledGroups;
};

// The in-game interface's part of the ".mhsav" file (its own archive on the
// stream; with apply false only read and checked), bound at start-up by the
// interface above the scripts. Unbound, the part is neither written nor read.
struct HeroStateInterfacePart {
  bool (*save)(std::ostream& out) = nullptr;
  bool (*load)(std::istream& in, bool apply) = nullptr;
};
void SetHeroStateInterfacePart(const HeroStateInterfacePart& part);

// The game object's hero state (null outside a game).
HeroStateAbilities* GetHeroState();
// Where the game object keeps it (made by its Init, deleted by its Release).
HeroStateAbilities*& HeroStateSlot();

// Switches the waypoint nodes of `group` that are not blocked on or off and
// tells the hero state, which keeps the groups switched off for saved games.
void WaypointsEnable(int group, bool on);

// The value kept in this file only, and the engine byte also kept in the
// slot header; both go through saved games unchanged.
extern int32_t HeroStateReservedValue;
extern uint8_t HeroStateReservedByte;
