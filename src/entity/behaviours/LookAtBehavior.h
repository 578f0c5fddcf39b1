// The LookAt behaviour (type 3): turns the entity on the spot toward a
// point, another entity or a heading by playing its weapon's rotate
// animation, whose root turn changes the facing; it ends within 5 degrees,
// when the facing passes the heading, or when the animation is over.
#pragma once

#include "entity/behaviours/Behavior.h"
#include "base/winapi/d3dx_math.h"

class CLookAtBehavior : public CBehavior {
 public:
  enum Mode : int32_t { POINT = 0, ENTITY = 1, HEADING = 2 };

  // Used when loading: heading 0.
  CLookAtBehavior() : CLookAtBehavior(0.0f) {}
  explicit CLookAtBehavior(const D3DXVECTOR3& point);
  explicit CLookAtBehavior(CEntity* entity);
  explicit CLookAtBehavior(float heading);

  void Start() override { turnStarted = 0; }
  bool Update() override;
  void DebugDisplay() override { DrawLabelText("LookAt"); }
  void Reattach(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;

  CEntity* target = nullptr;
  int32_t targetID = -1;
  uint8_t targetIsPlayer = 0;
  D3DXVECTOR3 lookPoint{0, 0, 0};
  float heading = 0.0f;  // atan2(dx, dz)
  int32_t mode = HEADING;
  uint32_t turnStarted = 0;

 private:
  void RefreshTarget();
};

// The entity's facing in the measure of headings: yaw + pi/2.
float FacingOf(const CEntity* entity);
// The entity the ID and player flag name after a load: the list's player
// when the flag is set, else the entity with the ID; null for ID -1.
CEntity* FindReferencedEntity(CEntity* owner, int32_t id, bool isPlayer);
