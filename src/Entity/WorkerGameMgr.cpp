#include "Entity/WorkerGameMgr.h"

#include "Entity/Ability/AnimationAb.h"
#include "Entity/ConsoleEntityHooks.h"
#include "Entity/ModelDrawRequests.h"
#include "Entity/UpdatableEntity.h"
#include "LUA/LogMgr.h"
#include "LUA/SIManager.h"
#include "Boxes/ParticleEmitter.h"
#include "PhysX/Physics.h"
#include "core/Profiler.h"

namespace {
StepTime g_stepTime;
EntityList g_entities;
}  // namespace

StepTime* GetStepTime() { return &g_stepTime; }

// Entities have no abilities, brains or behaviours yet.
void CEntity::PostStepAbilities() {}
void CEntity::SendEvent(CEvent&) {}

CEntity* EntityList::GetActive(unsigned i) { return i < active.size() ? active[i] : nullptr; }
unsigned EntityList::GetActiveCount() const { return static_cast<unsigned>(active.size()); }
void EntityList::UpdateAbilities(uint32_t) {}

GameMgr::GameMgr() {
  ENGINE_LOG(2, "Creating Game");
  paused = 1;
}

// The profiler lives as long as the game object.
GameMgr::~GameMgr() { DestroyProfilerManager(); }

void GameMgr::Init() {
  ModelDrawList.clear();
  entities = &g_entities;
  // The widget manager lives for the rest of the program.
  widgets = CreateWidgetManager();
  if (!physics) physics = new Physics();
  CreateParticleEmittersFactory();
  m_initialised = 1;
}
void GameMgr::Release() {
  ModelDrawList.clear();
  m_initialised = 0;
  delete physics;
  physics = nullptr;
  DestroyParticleEmittersFactory();
}
// The update list (the widget manager among it).
void GameMgr::Update(float step) {
  UpdatePersonAnimationAbilities();
  UpdateUpdatableEntities(step);
}
// The per-step physics counters roll over; the animation abilities finish
// their step.
void GameMgr::UpdateAfterPhysics(float step) {
  if (physics && !ConsolePauseFlags[0]) physics->updateCounters(step);
  PostStepPersonAnimationAbilities();
}
// One simulated physics step, fetched before the call returns.
void GameMgr::StepPhysics(float step) {
  if (!physics || ConsolePauseFlags[0]) return;
  physics->startSimulation(step);
  physics->fetchResults();
}

std::atomic<uint8_t> SavedGameLoading{0};
void LoadGameData() {}
void ReadSavedGameHeaderRest(FILE*) {}
