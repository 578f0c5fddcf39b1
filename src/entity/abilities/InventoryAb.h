// Items of computer-controlled persons: the item descriptions read once from
// "tools/inventory.xml" (InventoryManager), and each person's own copies of
// the items it holds with the current one (CInventoryAb, slot 7). Items are
// drawn at their bones, name the person's weapon and fall into the world as
// tools when the person dies.
#pragma once

#include <map>
#include <string>

#include "entity/Entity.h"
#include "base/winapi/d3dx_math.h"

struct InventoryItem {
  std::string name;
  std::string animationGroup;  // "animation_group"
  std::string meshDummy;       // "mesh_dummy": the bone it is drawn at and dropped from
  std::string meshPath;        // "mesh_path"
  std::string fxPath;          // "fx_path"
  std::string shootSound;      // "shoot_sound"
  std::string toolName;        // "tool_name", lower case; empty: never dropped
  int slot = 0;                // "disruptiveness"; -1 no slot
  int damage = 0;
  int accuracy = 0;
  int bulletsInShoot = 1;
  int alwaysVisible = 0;
  int meshModel = -1;
  int fxModel = -1;
  D3DXMATRIX fxMatrix;         // "fx_math": four rows of three numbers
  float fxScale = 1.0f;

  InventoryItem() { D3DXMatrixIdentity(&fxMatrix); }
};

class InventoryManager {
 public:
  // Reads every child of the file's root as an item; a missing or damaged
  // file leaves the manager as it is (the XML reader logs the file).
  void Load(const char* fileName);
  // The same from a parsed tree's root.
  void LoadFromTree(const class XmlNode* root);
  // The item of that name (its models loaded on first lookup), or null.
  InventoryItem* FindItem(const std::string& name);
  // Throws the item's tool into the world at the matrix.
  void SpawnItem(const D3DXMATRIX& world, const InventoryItem& item);
  void Clear() { m_items.clear(); }
  const std::map<std::string, InventoryItem>& Items() const { return m_items; }

 private:
  std::map<std::string, InventoryItem> m_items;
};

// The one manager, filled by the game object from "tools/inventory.xml".
InventoryManager& GetInventoryManager();

class CInventoryAb : public CAbility {
 public:
  CInventoryAb() { name = "CInventoryAb"; }
  ~CInventoryAb() override = default;
  void Update() override;
  void LoadFromXml(const XmlNode* node) override;
  void SetOwner(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;

  void AddItem(const std::string& name);
  void RemoveItem(const std::string& name);
  // Held and not the current item.
  bool HasItem(const std::string& name) const;
  void SetItemTexture(const std::string& itemName, const std::string& textureName);
  InventoryItem* GetCurrentItem();
  void SetCurrentItem(const std::string& name);
  void SelectNearestSlotItem(int target);
  void SelectHighestSlotItem() { SelectNearestSlotItem(999); }
  void SelectLowestSlotItem() { SelectNearestSlotItem(0); }
  // Drops every item with a tool name into the world (death).
  void DropItems();
  void DropItem(const InventoryItem& item);

  const std::string& GetCurrentName() const { return currentName; }
  const std::map<std::string, InventoryItem>& Items() const { return items; }

  std::string currentName;
  std::map<std::string, InventoryItem> items;
};
