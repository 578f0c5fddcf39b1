// The game object: creates and owns the managers of the running game for
// every level (the entity list, the update and draw registries, the physics
// world, the widget manager) and fixes the order of the fixed step's update
// calls and of the per-frame draws. One static object for the whole run.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "scripts/ScriptFactory.h"
#include "scripts/heroScriptSystem.h"
#include "physics/PhysicsWorld.h"

class HeroStateAbilities;
class EntityList;
class EntityMgr;
class Physics;
class ScripInterfaceManager;
class ScriptFactory;

// The update masks of the fixed step (bit i selects ability slot i).
constexpr uint32_t kAnimationMask = 2;
constexpr uint32_t kMoverMask = 8;
constexpr uint32_t kMoverPostUpdateMask = 16;
constexpr uint32_t kLogicMask = 869;  // RPG, perception, carry, ragdoll, brain, behaviour
constexpr uint32_t kInventoryMask = 128;

class GameMgr {
 public:
  GameMgr();
  ~GameMgr();
  GameMgr(const GameMgr&) = delete;
  GameMgr& operator=(const GameMgr&) = delete;

  void Init();
  void Release();
  // True from Init to Release (the worker runs fixed steps only then).
  bool Initialised() const { return m_running.load() != 0; }
  bool NotInitialised() const { return m_notInitialised.load() != 0; }

  // The three calls of one fixed step, in this order.
  void Update(float step);
  void UpdateLogic(float step);
  void StepPhysics(float step);
  // Replaces the physics world (loading a saved game).
  void ResetPhysics();

  // Once per frame of the shader path, before its debug texts.
  void Draw(float frameTime);
  // The registered drawables, the game's bodies and the plain model requests.
  void DrawEntities(float frameTime);

  EntityMgr* GetEntityMgr() const { return m_entityMgr; }

  EntityList* m_pEM = nullptr;
  Physics*& physics = PhysicsWorldSlot();
  ScripInterfaceManager* widgets = nullptr;
  // The level's script objects; made by Init, deleted by Release.
  ScriptFactory*& scripts = ScriptFactorySlot();
  // The main hero's state for saved games; made by Init, deleted by Release.
  HeroStateAbilities*& heroState = HeroStateSlot();

 private:
  EntityMgr* m_entityMgr = nullptr;
  std::atomic<uint8_t> m_notInitialised{1};
  std::atomic<uint8_t> m_running{0};
};
// The program's game object (defined with the other ordered start-up
// objects; it makes itself the current one when built).
GameMgr* game();

// A laser-aim beam queued by the scripts for the frame (engine units).
struct LaserBeam {
  float start[3] = {0, 0, 0};
  float direction[3] = {0, 0, 1};  // unit
  float length = 0.0f;
  uint8_t flag = 0;
  float width = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  uint32_t value = 0;
};
// Queues a beam for the next frame's draw (any thread).
void QueueLaserBeam(const LaserBeam& beam);
// Beams drawn in one batch: the quads the shared quad texture coordinates
// cover. More beams are drawn in further batches.
constexpr size_t kLaserBeamBatch = 250;
// Beams and batches of the last frame's beam draw (tests).
struct LaserBeamStats {
  size_t beams = 0;
  size_t batches = 0;
};
LaserBeamStats LastLaserBeamStats();

// The three pause flags that "pause" sets (game step, mouse camera, physics).
extern uint8_t ConsolePauseFlags[3];
// "pause n": the slow-motion multiplier becomes 0 and the pause switch, the
// slow-motion flag and its counter n != 0. Returns 1 with an argument, 0
// without.
float ConsoleCmdPause(const char* name, const std::string& argument);
// "abreload rpg": every entity's RPG ability reads its description again.
// Returns 1 with an argument, 0 without.
float ConsoleCmdAbreload(const char* name, const std::string& argument);
