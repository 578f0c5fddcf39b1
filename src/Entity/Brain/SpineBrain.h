// The spine brain turns a person's upper body towards what it looks at.
// Every step it moves a look point at a limited speed towards a goal: where
// its sight sees its current target while that lies within 45 degrees of
// its facing, otherwise a rest point ahead of the person. It hands the look
// point to the person record; in battle, with the target in sight, it also
// switches the spine look-at on and names the target to the person.
#pragma once

#include "Entity/Brain/Brain.h"
#include "platform/d3dx/d3dx_math.h"

class CSpineBrain : public CBrain {
 public:
  CSpineBrain();
  // One step of the look point (also while the brain ability is off).
  void Update() override;
  // The rest point in the world, the person frame refreshed first; leaving
  // world mode it takes the look point into the person's frame, so that it
  // does not jump.
  D3DXVECTOR3 RestPoint();
  // The base, relative, look point, relative look point, rest point, frame.
  void Serialize(EntityArchive& ar) override;

  // Turns beyond this (radians) from the facing make the person rest.
  static constexpr float kMaxTurn = 0.7853982f;
  // The slowest the look point moves (engine units per second).
  static constexpr float kMinSpeed = 100.0f;

  bool aiming = false;
  // While set the look point lives in the person's frame and moves with it.
  bool relative = true;
  D3DXVECTOR3 lookPoint{0, 0, 0};
  D3DXVECTOR3 relativeLookPoint{0, 0, 0};
  D3DXVECTOR3 restPoint{0, 80, 500};
  D3DXMATRIX frame;
};

// Enters "Spine" in the brain factory.
void RegisterSpineBrain();
