// The entities of the running level: one slot per person of the person
// table, indexed by the entity ID (the person's index), the active IDs in
// ascending order, and the player entity (the person with the player flag).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "entity/behaviours/ObjectBehaviorList.h"

class CEntity;
struct PersonRecord;
struct StagedEntityArchive;

class EntityList {
 public:
  explicit EntityList(int personCount);
  ~EntityList();
  EntityList(const EntityList&) = delete;
  EntityList& operator=(const EntityList&) = delete;

  // Gives every person of group 10 an entity; the person with the player flag
  // becomes the player entity and carries the hero flag.
  void Attach(PersonRecord* const* persons);
  void Clear();
  void RebuildActiveIDs();
  void UpdateAbilities(uint32_t mask);
  unsigned GetActiveCount() const { return static_cast<unsigned>(m_activeIDs.size()); }
  CEntity* GetActive(unsigned i) const;
  CEntity* GetByID(int id) const;
  CEntity* GetPlayer() const { return m_player; }
  const std::vector<int>& ActiveIDs() const { return m_activeIDs; }
  // One slot per person of the level, made when the level starts.
  size_t SlotCount() const { return m_entities.size(); }
  // Tells the character controller of every active entity's mover that the
  // physics scene changed (level objects shown, hidden or broken), so that
  // it drops what it kept of the scene.
  void ReportSceneChanged();
  void ReapplyRpgSettings();
  ObjectBehaviorList* GetObjectBehaviors() const { return m_objectBehaviors.get(); }

  // Saved games (entity/EntitySaveArchive.cpp). Save writes the whole
  // entity archive; Load reads one and, only when it is read whole and
  // consistent, replaces the entities (else the list stays as it was and
  // the log names `source`). Install takes the entities of an archive read
  // before (the list is emptied first).
  bool Save(std::ostream& out);
  bool Load(std::istream& in, const std::string& source);
  void Install(StagedEntityArchive& staged);

 private:
  CEntity* m_player = nullptr;
  std::vector<CEntity*> m_entities;
  std::vector<int> m_activeIDs;
  std::unique_ptr<ObjectBehaviorList> m_objectBehaviors = std::make_unique<ObjectBehaviorList>();
};

// The group number that gives a person an entity.
constexpr int32_t kEntityPersonGroup = 10;

// Tells the entity list that the person of this index died (a trigger killed
// it): its entity, when it has one, gets a death request.
void NotifyPersonDied(int32_t person);
