// What the player's orders ask of the entities above the game layer, set at
// start-up (app/PlayerOrderBindings.cpp). Entities are named by their IDs
// (the hero is 0, the partner person 9; -1 is none). An unset entry answers
// "no entity": nothing is picked as a person, no order is given.
#pragma once

#include <cstdint>
#include <string>

class NxActor;

// Question kinds the orders ask.
constexpr int kQuestionBusy = 8;       // answered: the person takes no order now
constexpr int kQuestionWalkTo = 9;     // answered: walk to the answer point instead of acting

// Behaviour type codes the orders test.
constexpr int kBehaviorTypeDummy = 0;
constexpr int kBehaviorTypeStay = 1;
constexpr int kBehaviorTypeAction = 31;

// The playing animation of an entity.
struct OrderAnimationState {
  std::string name;
  bool ignoreAction = false;  // orders are stored instead of started
  bool notVisible = false;    // no fight starts
};

// The interaction parameters of an entity's RPG ability.
struct OrderInteraction {
  bool usable = false;     // "Rpg::InteractivePerson"
  int32_t hintLine = -1;   // "Rpg::InteractiveText"
  std::string cursorName;  // "Rpg::InteractiveCursorName"
};

struct PlayerOrderHooks {
  // The hero's ID: the level's player entity (its main hero), which levels
  // put first (ID 0); 0 when unset.
  int (*heroId)() = nullptr;
  bool (*exists)(int id) = nullptr;
  // The entity's position (engine units); false without one.
  bool (*position)(int id, float out[3]) = nullptr;
  // Asks the entity a question of `kind` from `asker`: whether it answered,
  // and the answer point (engine units) when it gave one.
  bool (*ask)(int id, int kind, int asker, float answer[3]) = nullptr;
  // The type code of the current (else default) behaviour; -1 for none.
  int (*behaviorType)(int id) = nullptr;
  // The target of the current (else default) behaviour when it is an
  // action; -1 otherwise.
  int (*actionTarget)(int id) = nullptr;
  // The playing animation; false without one.
  bool (*animation)(int id, OrderAnimationState* out) = nullptr;
  // Queues a move order to the point with the style ("" or "warily").
  void (*move)(int id, const float point[3], const std::string& style) = nullptr;
  // Queues an action order on the target.
  void (*action)(int id, int target, const std::string& action, const std::string& style) = nullptr;
  // Switches the entity to standing at once.
  void (*stayInstant)(int id) = nullptr;
  // Queues the animation.
  void (*playAnimation)(int id, const std::string& name) = nullptr;
  // Queues standing.
  void (*stay)(int id) = nullptr;
  // The entity a physics actor belongs to; -1 for none.
  int (*entityOfActor)(const NxActor* actor) = nullptr;
  // The interaction parameters; false without an RPG ability.
  bool (*interaction)(int id, OrderInteraction* out) = nullptr;
  // The entity has a door brain.
  bool (*isDoor)(int id) = nullptr;
  // The entity has an interaction animation with `other` for the action.
  bool (*hasActionAnimation)(int id, int other, const std::string& action) = nullptr;
  bool (*hasItem)(int id, const std::string& item) = nullptr;
  // Switches the entity at once to fighting the target from the point;
  // false when the program has no fight behaviour.
  bool (*fight)(int id, int target, const float point[3]) = nullptr;
  // Locks or unlocks the entity's behaviour ability.
  void (*setLocked)(int id, bool locked) = nullptr;
  // Whether the web has a path from node to node.
  bool (*pathExists)(int32_t from, int32_t to) = nullptr;
};

void SetPlayerOrderHooks(const PlayerOrderHooks& hooks);
const PlayerOrderHooks& GetPlayerOrderHooks();

// Set by the console while the player is not seen by anyone.
extern uint8_t PlayerInvisible;

// The nearest usable waypoint node of `kind` within `radius` of the point
// (squared distances, the first of equals wins); -1 for none.
int32_t FindNearestWaypointNode(const float point[3], float radius, int kind);
// The first level volume of kind 24 (a room) that holds both points; -1 for none.
int32_t FindRoomOfPoints(const float a[3], const float b[3]);

// The hero's entity ID (the player entity; 0 without one).
int PlayerOrderHeroId();
