// The door brain and the slot brain.
//
// A door binds each of its two sides (the exit bones "hlp_position" and
// "hlp_rposition" of its skeleton) to the nearest free waypoint, so that
// paths through the door run from one side's waypoint to the other's, and
// tells a walker asking for the passage between two waypoints where to
// stand, which way to face, what to play and whether the door is locked.
//
// A person drawn from several part models keeps them in named slots: the
// slot brain loads the part models once, hands them to the person's model
// instance to be joined, and writes every step the parts of the enabled
// slots as the instance's visible parts. Scripts switch slots by name
// ("EnableSlot", question kind 10) and give a slot's part a texture
// ("SetSlotTexture").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "entity/brains/Brain.h"
#include "base/winapi/d3dx_math.h"

class CDoorBrain : public CBrain {
 public:
  CDoorBrain() {
    brainType = kBrainTypeDoor;
    className = "CDoorBrain";
  }
  // Only the entity with that ID may pass; -1 lets anyone.
  void SetLockPerson(int32_t person) { lockPerson = person; }
  // Counts the busy time down and binds the sides until they are bound.
  void Update() override;
  // Answers the door-passage question (kind 6) for its two nodes.
  bool OnEvent(CEvent& event) override;
  void Serialize(EntityArchive& ar) override;
  // Binds each side to its nearest free waypoint once the owner's skeleton
  // has both exit bones.
  void ResolveExits();
  // The exit points given: each side's nearest free waypoint (when there is
  // one) is moved onto the side's point and names the door; resolved.
  void BindExits(const D3DXVECTOR3& left, const D3DXVECTOR3& right);
  // Among the enabled, unblocked waypoints of group 0, the nearest to the
  // point (the first of equally near ones); -1 for none.
  static int32_t FindNearestFreeNode(const D3DXVECTOR3& point);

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
  // Resolves the parts once, then writes the visible parts.
  void Update() override;
  // After a saved game: the slots again from the description element at
  // the saved path.
  void Rebind(CEntity* entity) override;
  // Loads every part's model and hands them to the person's model instance
  // to be joined; nothing (tried again next step) without a model instance.
  void ResolveParts();
  // The model indices of the enabled slots' parts become the instance's
  // visible parts.
  void RefreshVisibleParts();
  // Question kind 10 switches every slot of the question's name; the event
  // goes on to the other brains.
  bool OnEvent(CEvent& event) override;
  // The slot's first part's model gets the texture, loaded by name, on its
  // material of that index (a shared model: every person showing it).
  void SetSlotTexture(const std::string& slot, const std::string& texture, int32_t material);
  void Serialize(EntityArchive& ar) override;

  bool resolved = false;
  std::vector<TSlot> slots;
  std::string nodePath;  // the element's path in the description, to read it again after a load
};

// Enters the creators of "DoorBrain" and "Slot" in the brain factory.
void RegisterDoorSlotBrains();
