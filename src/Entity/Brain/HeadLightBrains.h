// Two sensing brains. The head brain turns a character's head towards its
// perception target, or now and then towards a random person nearby for a
// while; it works on the ping every active entity gets once a step and
// drives the head look-at of the owner's animation player. The light brain
// measures once a step how brightly the owner stands lit and stores it in
// the owner's character sheet, where sight uses it to judge how visible the
// owner is.
#pragma once

#include "Entity/AlarmTimer.h"
#include "Entity/Brain/Brain.h"
#include "platform/d3dx/d3dx_math.h"

class CHeadBrain : public CBrain {
 public:
  // "view_time" and "ignore_time" (seconds) from the element when given.
  explicit CHeadBrain(const XmlNode* element = nullptr);
  // Aims the head look-at on pings; never reports a ping handled.
  bool OnEvent(CEvent& event) override;
  // The perception target, else the person looked at for the view time,
  // else after a pause a random person within reach; null for none.
  CEntity* ChooseLookTarget();
  // The float that is always 0, view time, ignore time.
  void Serialize(EntityArchive& ar) override;

  // Persons farther than this (engine units) are not looked at.
  static constexpr float kReach = 500.0f;

  CEntity* lookTarget = nullptr;
  CAlarmTimer viewTimer;
  CAlarmTimer ignoreTimer;
  float viewTime = 5.0f;
  float ignoreTime = 2.0f;
  float unused = 0.0f;
};

class CLightBrain : public CBrain {
 public:
  CLightBrain() {
    brainType = kBrainTypeLight;
    className = "CLightBrain";
  }
  // Stores the light level at the owner's position in its character sheet.
  void Update() override;
  // The light level at a point: eight samples 25 units round it, averaged,
  // scaled by the level's light multiplier plus its addend, at most 1.
  static float LightLevelAround(const D3DXVECTOR3& point);
};

// Enters "Head" and "Light" in the brain factory.
void RegisterHeadLightBrains();

