/*
 * Owns the entities of a level in slots indexed by entity ID, and runs operations over them.
 * Attach fills the slots from the person table and then rebuilds the list of active IDs, which the
 * update and notification passes walk. Entities are deleted before the queued events, the
 * animation helper and the patrol routes are let go, both in the destructor and in Clear.
 */
#include "entity/control/EntityList.h"

#include "entity/abilities/MoverAb.h"

#include "entity/abilities/RpgAb.h"
#include "entity/brains/DamageBrain.h"
#include "entity/brains/EventQueue.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/helpers/EntityConfigLoader.h"
#include "entity/helpers/PatrolRoute.h"
#include "core/ConsoleVars.h"
#include "persons/PersonTable.h"
#include "world/LevelText.h"

EntityList::EntityList(int personCount) : m_entities(static_cast<size_t>(personCount > 0 ? personCount : 0), nullptr) {
  CreateAnimationHelper();
  RebuildPatrolRoutes();
}

EntityList::~EntityList() {
  for (CEntity*& entity : m_entities) {
    delete entity;
    entity = nullptr;
  }
  DestroyEventQueue();
  ReleaseAnimationHelper();
  ReleasePatrolRoutes();
  // Game time restarts at 0 with the next list.
  DestroyStepTime();
}

void EntityList::Attach(PersonRecord* const* persons) {
  for (size_t i = 0; i < m_entities.size() && i < size_t(kPersonTableSize); ++i) {
    PersonRecord* person = persons[i];
    // A skipped person leaves its slot as it is, so IDs keep matching person indexes even with
    // gaps.
    if (!person || person->group != kEntityPersonGroup) continue;
    CEntity* entity = new CEntity(person, int(i));
    entity->SetList(this);
    entity->SetPosition(D3DXVECTOR3(person->position[0], person->position[1], person->position[2]));
    entity->SetYaw(person->heading);
    // The player pointer must not outlive the entity that is replaced on the next line.
    if (m_entities[i] == m_player) m_player = nullptr;
    delete m_entities[i];
    m_entities[i] = entity;
    if (person->IsPlayer) {
      entity->heroFlag = 1;
      m_player = entity;
    }
    if (CMoverAb* mover = GetMover(entity)) mover->CreateController();
  }
  RebuildActiveIDs();
  // The level's per-person settings, from the scene file's folder.
  GetEntityConfigLoader()->ApplyEntityFiles(this, LevelSettings.sceneName);
}

void EntityList::RebuildActiveIDs() {
  m_activeIDs.clear();
  // With slots 0 and 2 filled and slot 1 empty, the list becomes 0, 2.
  for (size_t i = 0; i < m_entities.size(); ++i)
    if (m_entities[i]) m_activeIDs.push_back(int(i));
}

void EntityList::UpdateAbilities(uint32_t mask) {
  for (int id : m_activeIDs)
    if (CEntity* entity = m_entities[size_t(id)]) entity->Update(mask);
  // Compacting and route drawing depend on bit 0 of the mask, so update passes without that bit
  // skip them.
  if ((mask & 1u) && m_objectBehaviors) m_objectBehaviors->Compact();
  if ((mask & 1u) && cv::edebug) DrawPatrolRoutes();
}

CEntity* EntityList::GetActive(unsigned i) const {
  if (i >= m_activeIDs.size()) return nullptr;
  // Here i counts active entities and is not an ID: with active IDs 0 and 2, i = 1 gives entity 2.
  return GetByID(m_activeIDs[i]);
}

CEntity* EntityList::GetByID(int id) const {
  return id >= 0 && size_t(id) < m_entities.size() ? m_entities[size_t(id)] : nullptr;
}

void EntityList::Clear() {
  for (CEntity*& entity : m_entities) {
    delete entity;
    entity = nullptr;
  }
  m_player = nullptr;
  // This drops the slots themselves, so Attach creates nothing until the vector has been sized
  // again.
  m_entities.clear();
  m_activeIDs.clear();
  m_objectBehaviors = std::make_unique<ObjectBehaviorList>();
  // Events address entities by ID, so a leftover one could reach a new entity that reuses the
  // number.
  GetEventQueue()->Clear();
  ReleaseAnimationHelper();
  ReleasePatrolRoutes();
  RebuildPatrolRoutes();
  CreateAnimationHelper();
}

void EntityList::ReportSceneChanged() {
  // An active ID can point at an empty slot until the next rebuild, hence the null check.
  for (int id : m_activeIDs) {
    const CEntity* entity = m_entities[size_t(id)];
    const CMoverAb* mover = entity ? entity->Ability<CMoverAb>(kMoverSlot) : nullptr;
    if (mover && mover->GetController()) mover->GetController()->reportSceneChanged();
  }
}

void EntityList::ReapplyRpgSettings() {
  for (int id : m_activeIDs) {
    CEntity* entity = m_entities[size_t(id)];
    if (!entity || !entity->GetDescription()) continue;
    if (CAbility* rpg = entity->GetAbility(kRpgSlot)) rpg->LoadFromXml(entity->GetDescription());
  }
}

// The sign is tested before the cast, because -1 would turn into 4294967295 as an unsigned ID.
void NotifyPersonDied(int32_t person) {
  // The person's entity (its ID is the person's index) dies as by a blow
  // without a killer.
  if (CEntity* entity = person >= 0 ? entityscript::GetEntityByID(uint32_t(person)) : nullptr)
    KillEntity(entity, nullptr, nullptr);
}
