// The brain ability (slot 8): the entity's brains in the order they were
// added, which is the order of their updates and of event offers. The first
// update after the ability is made runs no brain. While the ability is
// inactive only the spine, head (perception refresh), slot and damage rules
// run.
#pragma once

#include <vector>

#include "entity/Entity.h"

class CBrain;
struct CEvent;

class CBrainAb : public CAbility {
 public:
  CBrainAb();
  ~CBrainAb() override;

  void Init() override;
  void Update() override;
  void LoadFromXml(const XmlNode* node) override;
  void Serialize(EntityArchive& ar) override;
  void SetOwner(CEntity* entity) override;

  // Appends an owned brain; a brain of a type already present is logged
  // ("duplaicate brain loaded", once per such brain) and kept.
  void AddBrain(CBrain* brain);
  CBrain* GetBrain(int type) const;
  // Offers the event to each brain in order; true at the first that handles it.
  bool SendEvent(CEvent& event);
  // Flags every brain of the type, then deletes every flagged brain.
  void RemoveBrains(int type);
  const std::vector<CBrain*>& Brains() const { return brains; }

  std::vector<CBrain*> brains;
  bool started = false;

 private:
  void DeleteFlagged();
};
