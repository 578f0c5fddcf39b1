// The game-logic object built on one level person: CEntity wraps one person
// record, reads the person's XML description and carries up to ten ability
// components. Also the ability base CAbility and the conversions between engine and physics matrices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/StepTime.h"
#include "base/winapi/d3dx_math.h"

class CEntity;
struct CEvent;
class EntityArchive;
class EntityDataRecords;
class EntityList;
class XmlNode;
struct PersonRecord;


// Ability slots; the update mask bit of slot i is 1 << i.
enum AbilitySlot : int {
  kRpgSlot = 0,
  kAnimationSlot = 1,
  kPerceptionSlot = 2,
  kMoverSlot = 3,
  kMoverPostUpdateSlot = 4,
  kPlayerCarrySlot = 5,
  kRagdollSlot = 6,
  kInventorySlot = 7,
  kBrainSlot = 8,
  kBehaviorSlot = 9,
  kAbilitySlotCount = 10,
};

class CAbility {
 public:
  CAbility() = default;
  virtual ~CAbility() = default;
  CAbility(const CAbility&) = delete;
  CAbility& operator=(const CAbility&) = delete;

  virtual void Init() {}
  virtual void Update() {}
  virtual void LoadFromXml(const XmlNode*) {}
  virtual void PostStep() {}
  virtual void Deactivate() { active = 0; }
  virtual void Activate() { active = 1; }
  // Also the rebind after a saved game is loaded: turns the saved IDs and
  // indices back into pointers.
  virtual void SetOwner(CEntity* entity) { owner = entity; }
  // The saved-game record, one operation for both directions: the base
  // part (name, active, initialised), then a derived class's own fields.
  // The owner is not saved; the loader calls SetOwner afterwards.
  virtual void Serialize(EntityArchive& ar);

  CEntity* GetOwner() const { return owner; }

  CEntity* owner = nullptr;
  uint8_t active = 1;
  uint8_t initialised = 0;
  std::string name;
};

class CEntity {
 public:
  CEntity(PersonRecord* person, int index);
  // An empty entity without a person (the save loader fills it).
  CEntity();
  virtual ~CEntity();
  CEntity(const CEntity&) = delete;
  CEntity& operator=(const CEntity&) = delete;

  PersonRecord* GetPersRecord() const { return m_person; }
  int GetID() const { return m_id; }
  const std::string& GetName() const { return m_name; }
  const std::string& GetDescriptionPath() const { return m_descriptionPath; }
  const XmlNode* GetDescription() const { return m_description; }
  EntityList* GetList() const { return m_list; }
  void SetList(EntityList* list) { m_list = list; }

  void CreateAbilities();
  void InitAbilities();
  void ReloadDescription();
  void LoadDescription(const XmlNode* node);
  // Replaces the data records by those of the description's "Data".
  void LoadData(const XmlNode* node);
  // The entity's data records (an empty container before a description).
  const EntityDataRecords* GetDataRecords() const { return m_data.get(); }
  void DeleteAbility(int slot);
  void DeleteAbilities();
  // Puts an ability into an empty or occupied slot (the old one is deleted);
  // the entity owns it from then on. For the subsystems whose abilities
  // come later, and tests.
  void SetAbility(int slot, CAbility* ability);
  CAbility* GetAbility(int slot) const { return slot >= 0 && slot < kAbilitySlotCount ? m_abilities[slot] : nullptr; }
  // The ability in the slot when it is of that class, else null.
  template <class T>
  T* Ability(int slot) const {
    return dynamic_cast<T*>(GetAbility(slot));
  }

  void Enable();
  void Disable();
  bool IsEnabled() const;
  bool IsActive() const { return m_active != 0; }
  // The person's player flag: the player-controlled person.
  bool IsPlayer() const;

  void Update(uint32_t mask);
  void UpdateAbilities(uint32_t mask);
  void PostStepAbilities();
  void SendEvent(CEvent& event);

  void SetPosition(const D3DXVECTOR3& point);
  const D3DXVECTOR3& GetPosition() const { return m_position; }
  void SetYaw(float radians);
  float GetYaw() const { return m_yaw; }
  const D3DXMATRIX& GetWorldMatrix();

  void MakeDescriptionPath(std::string& path, std::string& name) const;

  // After a saved game is loaded into an entity made by the default
  // constructor: its person by ID, its description read again from the saved path, its place
  // and the two mirrored values of the person's model instance.
  void SetID(int id) { m_id = id; }
  void RebuildAfterLoad();
  // The animation ability reads the description again and rebuilds its
  // player's tracks from their saved snapshots.
  void RestoreAnimation(const XmlNode* node);
  // The entity's own saved fields (ID, hostility group, name, description
  // path, the flags and the two mirrored instance values).
  void Serialize(EntityArchive& ar);

  int hostilityGroup = -1;
  uint8_t heroFlag = 0;
  uint8_t instanceFlag = 0;
  uint8_t instanceByteCopy = 1;
  float instanceFloatCopy = 0.0f;

 private:
  CAbility* m_abilities[kAbilitySlotCount] = {};
  std::unique_ptr<EntityDataRecords> m_data;
  PersonRecord* m_person = nullptr;
  int m_id = -1;
  std::string m_name;
  std::string m_descriptionPath;
  EntityList* m_list = nullptr;
  XmlNode* m_description = nullptr;
  uint8_t m_active = 0;
  D3DXVECTOR3 m_position{0, 0, 0};
  float m_yaw = 0.0f;
  uint8_t m_matrixDirty = 1;
  D3DXMATRIX m_world;
};

// The description path and name of a person's model file: the file part cut
// at its first '.', with ".xml" in the model's folder (split at the last '/',
// else the last '\'); a non-empty override is both path and name.
void MakeEntityDescriptionPath(const std::string& modelFile, const std::string& override, std::string& path,
                               std::string& name);

// The physics rigid transform: rotation row by row and translation (metres).
struct PhysicsMatrix {
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float translation[3] = {0, 0, 0};
};
void ToPhysicsMatrix(PhysicsMatrix& out, const D3DXMATRIX& engine);
void FromPhysicsMatrix(D3DXMATRIX& out, const PhysicsMatrix& physics);
