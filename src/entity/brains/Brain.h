// The brain base, the brain factory and the brain catalogue. A brain is one
// small reactive rule of an entity; the entity's brain ability creates its
// brains by element name from the description, updates them once a step and
// offers them its events in order.
#pragma once

#include <cstdint>
#include <string>

#include "base/NameFactory.h"

class CEntity;
class EntityArchive;
class XmlNode;
struct CEvent;

// Brain type ids (13, 15, 22 to 25 and 27 to 29 have no class).
enum BrainType : int32_t {
  kBrainTypeFireOnSeen = 0,
  kBrainTypeSpeaker = 1,
  kBrainTypeUnDangerousSound = 2,
  kBrainTypeDangerousSound = 3,
  kBrainTypeEnemySpotted = 4,
  kBrainTypeDie = 5,
  kBrainTypeHelicopterDie = 6,
  kBrainTypeFear = 7,
  kBrainTypeSuffer = 8,
  kBrainTypeSimpleTurret = 9,
  kBrainTypeMissileLauncher = 10,
  kBrainTypeDamage = 11,
  kBrainTypeWander = 12,
  kBrainTypeFoundCorpse = 14,
  kBrainTypeMarker = 16,
  kBrainTypeSpine = 17,
  kBrainTypeLight = 18,
  kBrainTypeCoverAttack = 19,
  kBrainTypeHead = 20,
  kBrainTypeTeeth = 21,
  kBrainTypeSlot = 26,
  kBrainTypeDoor = 30,
};

class CBrain {
 public:
  CBrain() = default;
  virtual ~CBrain() = default;
  CBrain(const CBrain&) = delete;
  CBrain& operator=(const CBrain&) = delete;

  virtual void SetOwner(CEntity* entity) { owner = entity; }
  // Per-step work.
  virtual void Update() {}
  // True when the brain handled the event (later brains and the behaviour
  // then do not see it).
  virtual bool OnEvent(CEvent&) { return false; }
  // The owner set again after a saved game is loaded.
  virtual void Rebind(CEntity* entity) { owner = entity; }
  // The saved-game record, one operation for both directions: the base
  // part (class name, type id), then a derived class's own fields. The
  // owner and the removal flag are not saved.
  virtual void Serialize(EntityArchive& ar);

  CEntity* owner = nullptr;
  int32_t brainType = -1;
  bool removeFlag = false;
  std::string className;
};

// Brain creators by description element name (the creator takes the element).
class BrainFactory : public NameFactory<CBrain, const XmlNode*> {};
BrainFactory& GetBrainFactory();

// One row of the brain catalogue.
struct BrainCatalogueEntry {
  BrainType type;
  const char* element;    // the factory key
  const char* className;  // the class's own name
};
// The 22 brain classes.
const BrainCatalogueEntry* BrainCatalogue(size_t* count);
// The catalogue row of an element name, null for an unknown one.
const BrainCatalogueEntry* FindBrainCatalogueEntry(const std::string& element);

// Enters the 22 element names. A kind whose rules are not built yet creates
// no brain (the element is skipped).
void RegisterStartupBrains();
