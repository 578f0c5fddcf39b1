// Battle sectors: wedges of directions around a heading, between a near and
// a far distance, read from the children of a node of the entity's animation
// tree; each sector's children are the attack animations for a target in it.
#pragma once

#include <string>
#include <vector>

#include "base/winapi/d3dx_math.h"

class CEntity;
class XmlNode;
struct AnimationMappingEntry;

struct BattleSector {
  const XmlNode* node = nullptr;
  float angle = 20.0f;          // half-width, degrees
  float angleIncrement = 0.0f;  // axis turn from the table's heading, degrees
  float nearDistance = 0.0f;    // metres
  float farDistance = 15.0f;    // metres
  int prob = 1;
};

// The compass angle in [0, 360) of a horizontal direction.
float CompassAngle(float dx, float dz);

class SectorAI {
 public:
  // Reads the sectors of the owner's weapon "battle" node.
  void Init(CEntity* entity);
  void ReadSector(const XmlNode* node);
  // Whether the point lies in the sector for the current origin and heading.
  bool Contains(const BattleSector& s, const D3DXVECTOR3& point) const;
  const AnimationMappingEntry* ChooseAttackAnimation(CEntity* entity, const D3DXVECTOR3& target);
  // The nearest entity the entity perceives that some sector can attack
  // (null for none); origin and heading stay as set for the last one tried.
  CEntity* ChooseTarget(CEntity* entity);
  void DrawSectors() const;

  bool rereadOnWeaponChange = true;
  std::string weapon;
  std::vector<BattleSector> sectors;
  D3DXVECTOR3 origin{0, 0, 0};
  float heading = 0.0f;
  CEntity* owner = nullptr;

 private:
  D3DXVECTOR3 Axis(const BattleSector& s, float offsetDegrees = 0.0f) const;
};
