// The door brain and the slot brain as far as scripts reach them: a door's
// lock person ("SetDoorLockByPerson") and a person's part slots, switched by
// question events ("EnableSlot") and given textures ("SetSlotTexture").
// The door's waypoint binding and answers, and the slot brain's part
// composition, come with their brain rules: until then the factory makes
// neither kind from a description.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Entity/Brain/Brain.h"
#include "platform/d3dx/d3dx_math.h"

class CDoorBrain : public CBrain {
 public:
  CDoorBrain() {
    brainType = kBrainTypeDoor;
    className = "CDoorBrain";
  }
  // Only the entity with that ID may pass; -1 lets anyone.
  void SetLockPerson(int32_t person) { lockPerson = person; }
  void Serialize(EntityArchive& ar) override;

  bool resolved = false;
  D3DXVECTOR3 leftExit{0, 0, 0};   // the door model's "hlp_position" point
  D3DXVECTOR3 rightExit{0, 0, 0};  // its "hlp_rposition" point
  int32_t leftNode = -1;
  int32_t rightNode = -1;
  int32_t lockPerson = -1;
  float busy = 0.0f;  // seconds the door stays locked (not saved)
};

class CSlotBrain : public CBrain {
 public:
  struct TPart {
    std::string model;
    int32_t modelIndex = -1;  // -1 until resolved or when the model cannot be loaded
    bool fatal = false;
    std::string mapping;
    std::string animation;
  };
  struct TSlot {
    bool enabled = false;
    std::string name;
    std::vector<TPart> parts;
    std::vector<std::string> damageBones;
    std::map<std::string, int32_t> inventoryDrop;
  };

  CSlotBrain() {
    brainType = kBrainTypeSlot;
    className = "CSlotBrain";
  }
  // One slot per child element of the brain's element (slots held stay).
  void LoadSlots(const XmlNode* element);
  // Question kind 10 switches every slot of the question's name; the event
  // goes on to the other brains.
  bool OnEvent(CEvent& event) override;
  // The slot's first part's model gets the texture, loaded by name, on its
  // material of that index (a shared model: every person showing it).
  void SetSlotTexture(const std::string& slot, const std::string& texture, int32_t material);
  void Serialize(EntityArchive& ar) override;

  std::vector<TSlot> slots;
  std::string nodePath;  // the element's path in the description, to read it again after a load
};
