// The game object and entities as the game worker and the level start use them.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

class Physics;
class ScripInterfaceManager;

// Length of the current fixed step, game time now and at the previous step.
struct StepTime {
  float step = 0.0f;
  float now = 0.0f;
  float previous = 0.0f;
};
StepTime* GetStepTime();

// AI events sent to entities after every step.
struct CEvent {
  virtual ~CEvent() = default;
  int type = 0;
};
struct CPingEvent : CEvent {
  uint8_t flag = 0;
  CPingEvent() { type = 9; }
};
struct CQuestionEvent : CEvent {
  int question = 0;
  CQuestionEvent() { type = 11; }
};

class CEntity {
 public:
  // Calls the post-step hook of each of the entity's abilities.
  void PostStepAbilities();
  // Hands an event to the entity's brains, then to its behaviour.
  void SendEvent(CEvent& event);
};

class EntityList {
 public:
  // The entity of the i-th active entry (null for an empty slot).
  CEntity* GetActive(unsigned i);
  unsigned GetActiveCount() const;
  // Per-step update of the abilities selected by mask on every active entity.
  void UpdateAbilities(uint32_t mask);

  std::vector<CEntity*> active;
};

// The static game object, constructed at start-up after the engine log (its
// constructor writes "Creating Game") and destroyed before it.
class GameMgr {
 public:
  GameMgr();
  ~GameMgr();
  GameMgr(const GameMgr&) = delete;
  GameMgr& operator=(const GameMgr&) = delete;

  void Init();
  void Release();
  bool Initialised() const { return m_initialised.load() != 0; }
  void Update(float step);
  void UpdateAfterPhysics(float step);
  void StepPhysics(float step);

  EntityList* entities = nullptr;
  Physics* physics = nullptr;
  ScripInterfaceManager* widgets = nullptr;
  // Set by the constructor.
  uint8_t paused = 0;

 private:
  std::atomic<uint8_t> m_initialised{0};
};
// The game object (defined with the other ordered start-up objects).
GameMgr* game();

// Saved games as the level start sees them.
// Set while a saved game is being loaded; the level start clears it.
extern std::atomic<uint8_t> SavedGameLoading;
// Loads the game waiting in the working save slot, if any.
void LoadGameData();
// Reads the rest of a saved game's header (the block after the part that
// LoadGameHeader read) from the open header file.
void ReadSavedGameHeaderRest(FILE* file);
