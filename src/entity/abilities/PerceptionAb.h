// The perception ability (slot 2): an entity's sight. An eye at the head,
// a view volume shaped by per-weapon view parameters (the "PerceptionAb"
// element of the description), the decision whether another entity is seen
// and where, the list of entities seen this step, and the current target.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "entity/Entity.h"
#include "core/Volumes.h"

struct PerceivedEntity {
  CEntity* entity = nullptr;
  D3DXVECTOR3 point{0, 0, 0};
};

class CPerceptionAb : public CAbility {
 public:
  struct TParam {
    float vertical = 40.0f;
    float horizontal = 100.0f;
    float distance = 20.0f;
    float hear = 20.0f;
    bool ignore_lighting = false;
  };

  CPerceptionAb();
  void Init() override;
  void Update() override;
  void LoadFromXml(const XmlNode* node) override;
  void Serialize(EntityArchive& ar) override;
  void SetOwner(CEntity* entity) override;

  const TParam& GetViewParams(const std::string& weapon) const;
  void UpdateViewFrustum();
  bool CanPerceive(CEntity* other, D3DXVECTOR3* point = nullptr);
  void UpdatePerceived(bool targetOnly);
  const PerceivedEntity* FindPerceived(const CEntity* entity) const;
  void SetTarget(CEntity* entity);
  CEntity* GetTarget() const { return target; }
  const std::vector<PerceivedEntity>& Perceived() const { return perceived; }
  const FrustumVolume& ViewVolume() const { return view; }
  // Points along the camera's view ray out to the player's light beam's
  // reach (or what it hits), far end first, 100 units apart.
  void CollectBeamPoints(std::vector<D3DXVECTOR3>& points, const CEntity* player) const;
  // Sight lines tried since the counter was last read (for the benchmark).
  static unsigned TakeSightLineCount();

  std::vector<PerceivedEntity> perceived;
  int headBone = -1;
  D3DXMATRIX eye;
  FrustumVolume view;
  CEntity* target = nullptr;
  int targetID = -1;
  bool targetIsPlayer = false;
  bool battleMark = false;
  TParam defaults;
  std::map<std::string, TParam> viewTable;

 private:
  bool SightLineClear(const D3DXVECTOR3& from, const D3DXVECTOR3& to) const;
  bool TrySightLines(const D3DXVECTOR3& eyePoint, const D3DXVECTOR3& seen, D3DXVECTOR3* point);
};
