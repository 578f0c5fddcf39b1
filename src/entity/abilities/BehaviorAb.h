// Ability slot 9: runs one behaviour at a time for its entity, keeps one
// request waiting behind it and falls back to a default behaviour. While a
// script holds the entity (locked) it keeps the entity idle with the Dummy
// behaviour whenever the running one ends. It owns every behaviour handed
// to it.
#pragma once

#include "entity/Entity.h"

class CBehavior;

class CBehaviorAb : public CAbility {
 public:
  CBehaviorAb() { name = "CBehaviorAb"; }
  ~CBehaviorAb() override;

  void Update() override;
  void LoadFromXml(const XmlNode* node) override;
  void Serialize(EntityArchive& ar) override;
  // The behaviour section of a saved game that follows the ability's own
  // record: the default, current and next behaviours, each a presence flag
  // and, when present, the behaviour. A loaded one replaces the field's.
  void SerializeBehaviors(EntityArchive& ar);
  // After loading: every held behaviour re-attached to the owner.
  void ReattachBehaviors();

  // Queues the request (ownership passes in every outcome; null is refused).
  void SetBehavior(CBehavior* request);
  // Replaces current and next at once (null does nothing).
  void SetBehaviorInstant(CBehavior* behavior);
  void SetLocked(bool value);
  void SetAsDefault();
  void ClearCurrentBehavior();
  void ClearNextBehavior();

  CBehavior* GetCurrent() const { return currentBehavior; }
  CBehavior* GetNext() const { return nextBehavior; }
  CBehavior* GetDefault() const { return defaultBehavior; }
  // The behaviour that runs: the current one, else the default.
  CBehavior* GetRunning() const { return currentBehavior ? currentBehavior : defaultBehavior; }

  bool locked = false;
  bool passEvents = false;

 private:
  void Adopt(CBehavior* behavior);

  CBehavior* defaultBehavior = nullptr;
  CBehavior* currentBehavior = nullptr;
  CBehavior* nextBehavior = nullptr;
};
