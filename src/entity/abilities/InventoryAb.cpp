/*
 * Keeps a shared catalogue of item templates read from XML and gives each entity its own copies of
 * the items it holds. The catalogue loads an item's models on first lookup, and the copies carry
 * the resulting model ids. The ability tracks the item in hand by name in currentName, where an
 * empty name means none is chosen yet. Its Update queues draws of the held meshes at the bones of
 * the current animation pose, and dropping turns items with a tool name into physical world items.
 */
#include "entity/abilities/InventoryAb.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/RpgAb.h"
#include "persons/models/ModelDrawRequests.h"
#include "base/log/LogMgr.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "physics/items/WorldItems.h"
#include "base/files/FileSystem.h"
#include "base/math/MathUtilRandom.h"
#include "base/files/XmlTree.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/SkeletonAnimator.h"
#include "device/TextureTables.h"
#include "world/SceneRecords.h"

namespace {

// The leading decimal number of a text, 0 when there is none.
int LeadingInt(const std::string& text) {
  const long v = std::strtol(text.c_str(), nullptr, 10);
  // Where long is wider than int, strtol can return a value the cast would mangle, so it is
  // clamped first: "3000000000" gives 2147483647.
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}
float LeadingFloat(const std::string& text) { return float(std::strtod(text.c_str(), nullptr)); }

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, which a plain char above 127 may be,
  // hence the cast.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

InventoryItem ItemFromElement(const XmlNode& e) {
  InventoryItem item;
  item.name = e.GetName();
  const auto text = [&e](const char* name, std::string& out) {
    if (const XmlAttribute* a = e.FindAttribute(name)) out = a->GetValue();
  };
  const auto number = [&e](const char* name, int& out) {
    if (const XmlAttribute* a = e.FindAttribute(name)) out = LeadingInt(a->GetValue());
  };
  text("animation_group", item.animationGroup);
  text("mesh_dummy", item.meshDummy);
  text("mesh_path", item.meshPath);
  text("fx_path", item.fxPath);
  text("shoot_sound", item.shootSound);
  text("tool_name", item.toolName);
  item.toolName = Lower(item.toolName);
  // The "disruptiveness" attribute becomes the slot number, by which SelectNearestSlotItem chooses
  // items.
  number("disruptiveness", item.slot);
  number("damage", item.damage);
  number("accuracy", item.accuracy);
  number("bulletsInShoot", item.bulletsInShoot);
  number("always_visible", item.alwaysVisible);
  if (const XmlAttribute* a = e.FindAttribute("fx_math")) {
    std::vector<CVar> values;
    // The twelve values fill four rows of three, so value 10 (counting from 0) lands in m[3][1],
    // part of the translation row. The fourth column keeps its default, and with any other count
    // the whole matrix does.
    if (a->ParseValueList(values) == 12) {
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) item.fxMatrix.m[r][c] = values[size_t(r * 3 + c)].floatValue;
    } else {
      ENGINE_LOG(1, "fx_math incorrect params count ( %s )", item.name.c_str());
    }
  }
  if (const XmlAttribute* a = e.FindAttribute("fx_scale")) item.fxScale = LeadingFloat(a->GetValue());
  return item;
}

// The owner's current animation track, null without one.
SkeletonAnimator* CurrentTrack(CEntity* owner) {
  auto* animation = owner ? owner->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  BasicBlender* blender = animation ? animation->Blender() : nullptr;
  SkeletonAnimator* track = blender ? blender->Current() : nullptr;
  // A track without a valid pose counts as none, so callers never read bone matrices that have not
  // been worked out.
  return track && track->poseValid ? track : nullptr;
}

bool OwnerDead(CEntity* owner) {
  // An entity without the RPG ability counts as alive.
  const auto* rpg = owner ? owner->Ability<CRpgAb>(kRpgSlot) : nullptr;
  return rpg && rpg->IsDead();
}

// Queues a plain draw of the item's mesh at its bone, when both exist.
void DrawAtBone(SkeletonAnimator& track, const InventoryItem& item) {
  if (item.meshModel == -1) return;
  const AnimationBone* bone = track.GetBoneByName(item.meshDummy);
  if (!bone) return;
  PostModelDraw(ModelDrawRequest(item.meshModel, &bone->world.m[0][0]));
}

}  // namespace

InventoryManager& GetInventoryManager() {
  static InventoryManager manager;
  return manager;
}

void InventoryManager::Load(const char* fileName) {
  char path[kMaxFileNameLength + 1];
  if (!fileName || !NormalizeConfinedPath(fileName, path, sizeof path) || !DiskPathExists(path)) {
    ENGINE_LOG(3, "inventory: cannot read %s", fileName ? fileName : "");
    return;
  }
  XmlNode* root = LoadXmlTree(path);
  if (!root) {
    // The XML reader has logged the parse error; say what is left out.
    ENGINE_LOG(3, "inventory: %s is damaged, no items read", fileName);
    return;
  }
  LoadFromTree(root);
  root->Destroy();
  delete root;
}

void InventoryManager::LoadFromTree(const XmlNode* root) {
  if (!root) return;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const XmlNode* element = root->GetChild(i);
    InventoryItem item = ItemFromElement(*element);
    if (item.name.empty()) continue;
    // -1 marks a model as not loaded yet, which is what FindItem tests. A repeated name replaces
    // the earlier item, while items from earlier loads stay unless they are renamed here.
    item.meshModel = item.fxModel = -1;
    m_items[item.name] = item;
  }
}

InventoryItem* InventoryManager::FindItem(const std::string& name) {
  const auto it = m_items.find(name);
  if (it == m_items.end()) return nullptr;
  InventoryItem& item = it->second;
  // The id is written back into the catalogue, so later lookups reuse it; a load that yields -1 is
  // tried again at the next lookup.
  if (!item.meshPath.empty() && item.meshModel == -1) item.meshModel = GetOrLoadModel(item.meshPath.c_str(), 0);
  if (!item.fxPath.empty() && item.fxModel == -1) item.fxModel = GetOrLoadModel(item.fxPath.c_str(), 0);
  return &item;
}

void InventoryManager::SpawnItem(const D3DXMATRIX& world, const InventoryItem& item) {
  if (item.toolName.empty()) return;
  const int tool = FindToolIdByName(item.toolName.c_str());
  const float position[3] = {world._41, world._42, world._43};
  const float scale100[3] = {100.0f, 100.0f, 100.0f};
  const int32_t row = SpawnToolItem(tool, position, scale100);
  if (row < 0 || size_t(row) >= WorldItemRecords.size()) return;
  WorldItemRecord& record = WorldItemRecords[size_t(row)];
  if (auto* body = static_cast<GameDynamicBody*>(record.body); body && body->m_actor) {
    PhysicsMatrix m;
    ToPhysicsMatrix(m, world);
    NxMat33 rotation;
    rotation.setRowMajor(m.rotation);
    // The spawn call was given only a position, so the rotation of the given matrix is applied
    // here.
    body->m_actor->setGlobalPose(NxMat34(rotation, NxVec3(m.translation[0], m.translation[1], m.translation[2])));
    // A spin in a random direction, tipped upwards.
    NxVec3 torque(float(EngineRand()) / 16384.0f - 1.0f, float(EngineRand()) / 16384.0f - 1.0f,
                  float(EngineRand()) / 16384.0f - 1.0f);
    torque.normalize();
    // After the first normalize y lies between -1 and 1, so adding 1 keeps the axis from pointing
    // down. For example (0, 0, 1) becomes (0, 1, 1), then about (0, 0.71, 0.71), and the torque is
    // about 354 on y and z.
    torque.y += 1.0f;
    torque.normalize();
    body->m_actor->addTorque(torque * 500.0f, NX_FORCE, true);
  }
  const ToolRecord* toolRecord = GetToolRecord(tool);
  const int maxCount = toolRecord ? toolRecord->I32(ToolRecord::kMaxAmmo) : 0;
  // The + 1 makes a full load possible: a maximum of 10 draws 0 to 10, and 0 and 1 are then raised
  // to 2. A tool without a record or a maximum also gets 2.
  int count = maxCount > 0 ? EngineRand() % (maxCount + 1) : 0;
  if (count < 2) count = 2;
  record.SetI32(WorldItemRecord::kAmmo, count);
}

void CInventoryAb::LoadFromXml(const XmlNode* node) {
  if (!node) return;
  // A description without the section therefore leaves the inventory empty, whereas a null node
  // leaves it untouched. The attribute names are the item names; their values are not read.
  items.clear();
  const XmlNode* section = node->FindByPath("InventoryAb");
  if (!section) return;
  for (int i = 0; i < section->GetAttributeCount(); ++i) AddItem(section->GetAttribute(i)->GetName());
}

void CInventoryAb::AddItem(const std::string& name) {
  // The lookup loads the models before the copy is made, so the copy has usable ids. Unknown names
  // are ignored, and adding a held item again resets it to the template.
  if (const InventoryItem* item = GetInventoryManager().FindItem(name)) items[name] = *item;
}

void CInventoryAb::RemoveItem(const std::string& name) { items.erase(name); }

// The item in hand does not count: with "a" and "b" held and "a" current, only "b" gives true.
bool CInventoryAb::HasItem(const std::string& name) const { return name != currentName && items.count(name) != 0; }

void CInventoryAb::SetItemTexture(const std::string& itemName, const std::string& textureName) {
  const auto it = items.find(itemName);
  if (it == items.end()) return;
  ModelRecord* model = GetModel(it->second.meshModel);
  if (!model) return;
  const int32_t texture = CreateMdlTexture(textureName.c_str());
  if (texture < 0) return;
  // This changes the model record and not the item, so other items and entities using the same
  // model id are affected too.
  for (ModelMaterial& material : model->materials) material.textures.diffuseSlot = texture;
}

InventoryItem* CInventoryAb::GetCurrentItem() {
  // Only an empty name triggers a choice. A name whose item was removed gives null until something
  // selects again, as Update does for a living owner.
  if (currentName.empty()) SelectLowestSlotItem();
  const auto it = items.find(currentName);
  return it == items.end() ? nullptr : &it->second;
}

void CInventoryAb::SetCurrentItem(const std::string& name) {
  currentName = items.count(name) ? name : std::string();
}

void CInventoryAb::SelectNearestSlotItem(int target) {
  const InventoryItem* best = nullptr;
  long long bestDistance = 0;
  for (const auto& entry : items) {
    const InventoryItem& item = entry.second;
    // Items in slot -1 can be made current by name but are never picked automatically.
    if (item.slot == -1) continue;
    // The subtraction is done in long long because extreme targets would overflow int: slot 3
    // against INT_MIN is 2147483651 apart.
    const long long d = std::llabs(static_cast<long long>(item.slot) - target);
    // The strict comparison lets the first item visited win a tie, as with slots 2 and 4 for
    // target 3.
    if (!best || d < bestDistance) {
      best = &item;
      bestDistance = d;
    }
  }
  if (best) currentName = best->name;
}

void CInventoryAb::DropItems() {
  std::vector<std::string> dropped;
  for (const auto& entry : items)
    if (!entry.second.toolName.empty()) {
      DropItem(entry.second);
      dropped.push_back(entry.first);
    }
  // Erasing waits until the loop is over because it would invalidate the iterator in use. The
  // items go even when DropItem found no valid pose and spawned nothing.
  for (const std::string& name : dropped) items.erase(name);
  if (!items.count(currentName)) currentName.clear();
}

void CInventoryAb::DropItem(const InventoryItem& item) {
  CEntity* entity = GetOwner();
  SkeletonAnimator* track = CurrentTrack(entity);
  if (!track) return;
  D3DXMATRIX world;
  if (const AnimationBone* bone = track->GetBoneByName(item.meshDummy)) {
    world = bone->world;
  } else {
    // Without the bone the item appears 80 units above the entity's origin, turned to its yaw. The
    // entity is not null here, since CurrentTrack returns null without an owner.
    D3DXMatrixRotationY(&world, entity->GetYaw());
    world._41 = entity->GetPosition().x;
    world._42 = entity->GetPosition().y + 80.0f;
    world._43 = entity->GetPosition().z;
  }
  GetInventoryManager().SpawnItem(world, item);
}

void CInventoryAb::SetOwner(CEntity* entity) {
  owner = entity;
  for (auto& entry : items) {
    InventoryItem& held = entry.second;
    // The ids are fetched again from the catalogue; an item it no longer knows keeps -1, which
    // DrawAtBone skips.
    held.meshModel = -1;
    if (const InventoryItem* known = GetInventoryManager().FindItem(entry.first)) {
      held.meshModel = known->meshModel;
      held.fxModel = known->fxModel;
    }
  }
  // Setting the name to itself clears it when that item is not held.
  SetCurrentItem(currentName);
}

void CInventoryAb::Update() {
  if (!active) return;
  CEntity* entity = GetOwner();
  const bool dead = OwnerDead(entity);
  // GetCurrentItem has already tried the lowest slot if the name was empty, so the choice by
  // battle state matters when the named item has left the inventory.
  if (!GetCurrentItem() && !dead) {
    const auto* rpg = entity ? entity->Ability<CRpgAb>(kRpgSlot) : nullptr;
    if (rpg && rpg->battle)
      SelectHighestSlotItem();
    else
      SelectLowestSlotItem();
  }
  SkeletonAnimator* track = CurrentTrack(entity);
  if (!track) return;
  const auto current = items.find(currentName);
  // A dead owner's current item is not drawn if it has a tool name, the kind DropItems puts into
  // the world.
  if (current != items.end() && !(dead && !current->second.toolName.empty())) DrawAtBone(*track, current->second);
  for (const auto& entry : items)
    if (entry.second.alwaysVisible != 0) DrawAtBone(*track, entry.second);
}
