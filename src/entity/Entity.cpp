/*
 * Binds a person record to a fixed set of ability slots and to the XML description that configures
 * them. Creating the abilities comes first, then initialising them, which ends by applying the
 * description; enabling a disabled entity runs the same path and then activates each ability.
 * Updates reach the abilities through a slot mask, while events go to the brains first and to the
 * running behaviour if no brain takes them. The entity owns its abilities, its data records and
 * the description tree, but not the person.
 */
#include "entity/Entity.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/BrainAb.h"
#include "entity/brains/Brain.h"
#include "entity/abilities/RpgAb.h"
#include "entity/abilities/InventoryAb.h"
#include "entity/abilities/PlayerCarryAb.h"
#include "entity/abilities/RagdollAb.h"
#include "entity/EntityData.h"
#include "entity/behaviours/Behavior.h"
#include "entity/brains/EventQueue.h"
#include "entity/control/GameMgr.h"
#include "physics/ragdolls/Ragdoll.h"
#include "base/log/LogMgr.h"
#include "base/files/XmlCVar.h"
#include "entity/control/EntityList.h"
#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "base/files/XmlTree.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "game/weapons/ToolEffects.h"

void MakeEntityDescriptionPath(const std::string& modelFile, const std::string& override, std::string& path,
                               std::string& name) {
  if (!override.empty()) {
    path = name = override;
    return;
  }
  size_t separator = modelFile.rfind('/');
  // A backslash counts only when the path has no forward slash at all.
  if (separator == std::string::npos) separator = modelFile.rfind('\\');
  const std::string folder = separator == std::string::npos ? std::string() : modelFile.substr(0, separator + 1);
  std::string file = separator == std::string::npos ? modelFile : modelFile.substr(separator + 1);
  // Cut at the first dot, not the last: "models/guard.v2.mdl" gives the path "models/guard.xml"
  // and the name "guard".
  const size_t dot = file.find('.');
  if (dot != std::string::npos) file.resize(dot);
  path = folder + file + ".xml";
  name = file;
}

CEntity::CEntity() { D3DXMatrixIdentity(&m_world); }

CEntity::CEntity(PersonRecord* person, int index) : m_person(person), m_id(index) {
  D3DXMatrixIdentity(&m_world);
  if (!person) return;
  // Where the person stands from the start: the default behaviour starts
  // while the description is read (a patrol picks its nearest point).
  m_position = D3DXVECTOR3(person->position[0], person->position[1], person->position[2]);
  m_yaw = person->heading;
  MakeDescriptionPath(m_descriptionPath, m_name);
  // The description lies in the game folder; a path that leaves it, or a
  // file that is missing or does not parse, leaves the entity without one.
  char path[kMaxFileNameLength + 1];
  if (NormalizeConfinedPath(m_descriptionPath.c_str(), path, sizeof path) && DiskPathExists(path))
    m_description = LoadXmlTree(path);
  person->AiControl[0] = person->AiControl[1] = 1;
  person->PersonMovement = 1;
  person->EntityDriven = 1;
  person->CanReload = 1;
  // A forced disable overrides the scene's own setting and must come before the test below, which
  // decides whether abilities are made.
  if (person->ForcedDisable) person->sceneByte128 = 0;
  if (person->sceneByte128) {
    m_active = 1;
    CreateAbilities();
    InitAbilities();
  } else if (!IsPlayer() && !m_abilities[kAnimationSlot]) {
    // A disabled person keeps its animation set loaded in an inactive
    // animation ability and takes no part in the game.
    auto* animation = new CAnimationAb();
    m_abilities[kAnimationSlot] = animation;
    animation->CAbility::SetOwner(this);
    animation->SetOwner(this);
    animation->Init();
    // Marked by hand because InitAbilities is not run here. When Enable runs later,
    // CreateAbilities keeps this ability and InitAbilities does not initialise it a second time.
    animation->initialised = 1;
    animation->LoadFromXml(m_description);
    animation->Deactivate();
  }
}

CEntity::~CEntity() {
  // The abilities go first, while the data records and the description they were loaded from still
  // exist.
  DeleteAbilities();
  m_data.reset();
  if (m_description) {
    m_description->Destroy();
    delete m_description;
  }
}

void CEntity::RebuildAfterLoad() {
  m_list = game()->m_pEM;
  // The person is found again through the id; an id outside the table leaves the entity without
  // one, and the rebuild stops after the old description is freed.
  m_person = m_id >= 0 && m_id < kPersonTableSize ? PersonTable[m_id] : nullptr;
  if (m_description) {
    m_description->Destroy();
    delete m_description;
    // Cleared at once, since the return below or a failed load would otherwise leave a freed
    // pointer for the destructor to delete again.
    m_description = nullptr;
  }
  if (!m_person) return;
  // The saved description path (kept inside the game folder below), else
  // the one the person gives.
  if (m_descriptionPath.empty()) MakeDescriptionPath(m_descriptionPath, m_name);
  char path[kMaxFileNameLength + 1];
  if (NormalizeConfinedPath(m_descriptionPath.c_str(), path, sizeof path) && DiskPathExists(path))
    m_description = LoadXmlTree(path);
  LoadData(m_description);
  SetPosition(D3DXVECTOR3(m_person->position[0], m_person->position[1], m_person->position[2]));
  SetYaw(m_person->heading);
  if (PersonModelInstance* instance = m_person->ModelInstance) {
    // The pairing mirrors Update, where the float copy holds Burning and the byte copy holds
    // BurnValue. The byte drops fractions, so a BurnValue of 3.7 comes back as 3.
    instance->Burning = uint8_t(TruncateToInt32(instanceFloatCopy));
    instance->BurnValue = float(instanceByteCopy);
  }
}

void CEntity::RestoreAnimation(const XmlNode* node) {
  if (auto* animation = Ability<CAnimationAb>(kAnimationSlot)) {
    animation->SetOwner(this);
    // The description is loaded before Init here, the reverse of the order used for a new entity,
    // and the tracks are restored only once both are done.
    animation->LoadFromXml(node);
    animation->Init();
    animation->RestoreTracks();
  }
  LoadData(node);
}

bool CEntity::IsPlayer() const { return m_person && m_person->IsPlayer; }

void CEntity::MakeDescriptionPath(std::string& path, std::string& name) const {
  // Without a person, both outputs keep their earlier values.
  if (!m_person) return;
  // The description record names the model (persons of the scene file);
  // otherwise the model the person was created from.
  std::string model = PersonModelFile(*m_person);
  if (model.empty())
    if (const ModelRecord* record = GetModel(m_person->modelIndex)) model = record->file;
  // The length is bounded by the array's size, so an override that fills the whole field without a
  // terminator is still read correctly.
  MakeEntityDescriptionPath(model,
                            std::string(m_person->DescriptionOverride,
                                        strnlen(m_person->DescriptionOverride, sizeof m_person->DescriptionOverride)),
                            path, name);
}

void CEntity::CreateAbilities() {
  const auto make = [this](int slot, CAbility* ability) {
    // A filled slot keeps its ability and the new one is deleted, so creating abilities again
    // after a Disable preserves the existing ones and their state.
    if (m_abilities[slot]) {
      delete ability;
      return;
    }
    m_abilities[slot] = ability;
    // The qualified call runs the base version only. The animation ability's own SetOwner follows
    // in InitAbilities, just before its Init.
    ability->CAbility::SetOwner(this);
  };
  make(kBehaviorSlot, new CBehaviorAb());
  make(kBrainSlot, new CBrainAb());
  make(kRpgSlot, new CRpgAb());
  make(kMoverSlot, new CMoverAb());
  make(kMoverPostUpdateSlot, new CMoverPostUpdateAb());
  if (IsPlayer()) {
    make(kPlayerCarrySlot, new CPlayerCarryAb());
    // The hero walks and acts on the player's orders through the animation
    // set and the items its description names; without them it has neither.
    if (!m_description || !m_description->FindChild("AnimationAb")) return;
    make(kAnimationSlot, new CAnimationAb());
    make(kInventorySlot, new CInventoryAb());
    return;
  }
  make(kAnimationSlot, new CAnimationAb());
  make(kPerceptionSlot, new CPerceptionAb());
  make(kRagdollSlot, new CRagdollAb());
  make(kInventorySlot, new CInventoryAb());
}

void CEntity::InitAbilities() {
  // Abilities already initialised are skipped, but the description is applied to the whole set
  // each time, so enabling an entity again resets what its abilities read from there.
  for (CAbility* ability : m_abilities)
    if (ability && !ability->initialised) {
      // The animation ability's player needs its owner's person.
      if (ability == m_abilities[kAnimationSlot]) ability->SetOwner(this);
      ability->Init();
      ability->initialised = 1;
    }
  ReloadDescription();
}

void CEntity::ReloadDescription() {
  // Only the path and the name are worked out anew; the settings come from the tree already in
  // memory, so a file changed on disk is not read again.
  MakeDescriptionPath(m_descriptionPath, m_name);
  if (m_description) LoadDescription(m_description);
}

void CEntity::LoadDescription(const XmlNode* node) {
  if (!node) return;
  for (int slot = 0; slot < kAbilitySlotCount; ++slot)
    if (m_abilities[slot] && (slot != kBrainSlot || heroFlag)) m_abilities[slot]->LoadFromXml(node);
  LoadData(node);
  if (const XmlAttribute* group = node->FindAttribute("group")) {
    const char* text = group->GetValue().c_str();
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Text that does not start with a number gives -1, so "3" gives 3 and "none" gives -1. A
    // missing attribute leaves the group unchanged.
    hostilityGroup = end != text ? int(value) : -1;
  }
}

void CEntity::LoadData(const XmlNode* node) {
  // The records are replaced as a whole, so pointers into the earlier ones must not be kept across
  // this call.
  m_data = std::make_unique<EntityDataRecords>();
  m_data->Load(node);
}

void CEntity::DeleteAbility(int slot) {
  if (slot < 0 || slot >= kAbilitySlotCount) return;
  delete m_abilities[slot];
  m_abilities[slot] = nullptr;
}

// Takes ownership in every case, deleting the ability when the slot is out of range. It must not
// be given the ability the slot already holds, because that one is deleted before the new pointer
// is stored.
void CEntity::SetAbility(int slot, CAbility* ability) {
  if (slot < 0 || slot >= kAbilitySlotCount) {
    delete ability;
    return;
  }
  DeleteAbility(slot);
  m_abilities[slot] = ability;
  if (ability) ability->SetOwner(this);
}

void CEntity::DeleteAbilities() {
  for (int slot = 0; slot < kAbilitySlotCount; ++slot) DeleteAbility(slot);
}

void CEntity::Enable() {
  if (m_active) return;
  CreateAbilities();
  InitAbilities();
  // Activation waits until the whole set is created, initialised and configured, so no ability
  // starts beside one that is not ready.
  for (CAbility* ability : m_abilities)
    if (ability) ability->Activate();
  m_active = 1;
}

void CEntity::Disable() {
  if (!m_active) return;
  // The abilities are only deactivated and keep their slots, ready for Enable to use again.
  for (CAbility* ability : m_abilities)
    if (ability) ability->Deactivate();
  StopPersonWeaponEmitters(m_id, 2);
  StopPersonWeaponEmitters(m_id, 4);
  m_active = 0;
}

bool CEntity::IsEnabled() const {
  // Reads the behaviour ability's own flag and not m_active, so the two can differ; SendEvent
  // relies on this one.
  const CAbility* behavior = m_abilities[kBehaviorSlot];
  return behavior && behavior->active;
}

void CEntity::Update(uint32_t mask) {
  if (m_person && m_person->ModelInstance) {
    const PersonModelInstance* instance = m_person->ModelInstance;
    // Copied before the distance test, so the values RebuildAfterLoad writes back stay current for
    // resting entities too.
    instanceFlag = instance->Visible != 0;
    instanceFloatCopy = float(instance->Burning);
    instanceByteCopy = uint8_t(int32_t(instance->BurnValue));
  }
  // Entities farther from the player than 100 x "aidistance" rest.
  if (const CEntity* player = m_list ? m_list->GetPlayer() : nullptr; player && player != this) {
    const D3DXVECTOR3 d = m_position - player->m_position;
    // With an aidistance of 50 the limit is 5000 units. The player itself is exempt, and without a
    // list or a player no entity rests.
    if (D3DXVec3Length(&d) > 100.0f * cv::aidistance) return;
  }
  UpdateAbilities(mask);
}

void CEntity::UpdateAbilities(uint32_t mask) {
  // Bit n of the mask stands for slot n: a mask of 5 updates slots 0 and 2. Slots run in index
  // order.
  for (int slot = 0; slot < kAbilitySlotCount; ++slot)
    if (m_abilities[slot] && (mask >> slot & 1u)) m_abilities[slot]->Update();
}

// Takes neither the mask nor the distance limit into account, so resting entities run this step as
// well.
void CEntity::PostStepAbilities() {
  for (CAbility* ability : m_abilities)
    if (ability) ability->PostStep();
}

void CEntity::SendEvent(CEvent& event) {
  auto* behavior = dynamic_cast<CBehaviorAb*>(m_abilities[kBehaviorSlot]);
  if (!IsEnabled() || !behavior) return;
  auto* brains = dynamic_cast<CBrainAb*>(m_abilities[kBrainSlot]);
  // Questions pass even while the entity is locked; death requests and damage do so only if the
  // behaviour ability allows it.
  const bool pass = (behavior->passEvents && (event.type == kEventDeathRequest || event.type == kEventDamage)) ||
                    event.type == kEventQuestion;
  // While a script holds the entity only the head brain hears pings and the
  // speaker brain speech.
  if (!pass && behavior->locked) {
    if (!brains) return;
    if (event.type == kEventPing) {
      if (CBrain* head = brains->GetBrain(kBrainTypeHead)) head->OnEvent(event);
    } else if (event.type == kEventSpeaker) {
      if (CBrain* speaker = brains->GetBrain(kBrainTypeSpeaker)) speaker->OnEvent(event);
    }
    return;
  }
  // A brain that returns true has consumed the event, and the running behaviour does not see it.
  if (brains && brains->SendEvent(event)) return;
  if (behavior->active || pass) {
    CBehavior* running = behavior->GetRunning();
    if (running) running->HandleEvent(event);
  }
}

void CEntity::SetPosition(const D3DXVECTOR3& point) {
  m_position = point;
  // The matrix is rebuilt only when next asked for, so code that writes m_position directly must
  // set this flag too.
  m_matrixDirty = 1;
}

void CEntity::SetYaw(float radians) {
  m_yaw = radians;
  m_matrixDirty = 1;
}

const D3DXMATRIX& CEntity::GetWorldMatrix() {
  if (m_matrixDirty) {
    // Rewrites the whole matrix with a zero translation row, which is why adding the position
    // below sets it and does not accumulate over calls.
    D3DXMatrixRotationY(&m_world, m_yaw);
    m_world._41 += m_position.x;
    m_world._42 += m_position.y;
    m_world._43 += m_position.z;
    m_matrixDirty = 0;
  }
  return m_world;
}

// The rotation is transposed on the way, so engine.m[0][1] lands in rotation[3], and lengths
// shrink by 100: a translation of 250 becomes 2.5. FromPhysicsMatrix undoes both, and the two must
// change together.
void ToPhysicsMatrix(PhysicsMatrix& out, const D3DXMATRIX& engine) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.rotation[r * 3 + c] = engine.m[c][r];
  for (int k = 0; k < 3; ++k) out.translation[k] = engine.m[3][k] * 0.01f;
}

void FromPhysicsMatrix(D3DXMATRIX& out, const PhysicsMatrix& physics) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r][c] = physics.rotation[c * 3 + r];
    // The physics form has no fourth column, so it is filled with 0, 0, 0 and 1 to give a complete
    // affine matrix.
    out.m[r][3] = 0.0f;
  }
  for (int k = 0; k < 3; ++k) out.m[3][k] = physics.translation[k] * 100.0f;
  out.m[3][3] = 1.0f;
}
