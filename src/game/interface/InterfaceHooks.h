// What the in-game interface asks of the entities above the game layer, set
// at start-up (app/InterfaceBindings.cpp). An unset entry answers as for a
// level without entities: no behaviour (-1), no animation, nothing moved.
#pragma once

#include <cstdint>
#include <string>

struct InterfaceEntityHooks {
  // The behaviour type of the entity with this ID (1 Stay), -1 without it.
  int32_t (*behaviorType)(uint32_t id) = nullptr;
  // Plays the named animation on the entity.
  void (*playAnimation)(uint32_t id, const std::string& name) = nullptr;
  // Turns the entity to the facing angle (radians).
  void (*setDirection)(uint32_t id, float angle) = nullptr;
  // The name of the animation the entity plays, empty without one.
  std::string (*playingAnimation)(uint32_t id) = nullptr;
  // The entity's position; false without the entity.
  bool (*position)(uint32_t id, float out[3]) = nullptr;
};

void SetInterfaceEntityHooks(const InterfaceEntityHooks& hooks);
const InterfaceEntityHooks& GetInterfaceEntityHooks();

// The interactive-text number of the entity the player controller holds
// under the cursor, -1 with none. Set by the player controller's orders;
// unset, no entity hint is appended to the selected item's hint.
void SetCursorEntityTextHook(int32_t (*cursorEntityText)());
