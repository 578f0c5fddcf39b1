// The hearing and hit-reaction brains: a harmless noise from another group
// sends the entity to check the spot; a hit makes it search around itself
// and raise an alarm that persons of other groups within hearing range
// answer with a search of their own; a plain hit plays a short suffer fade.
#pragma once

#include <string>

#include "Entity/AlarmTimer.h"
#include "Entity/Brain/Brain.h"

class CUnDangerousSoundBrain : public CBrain {
 public:
  CUnDangerousSoundBrain() {
    brainType = kBrainTypeUnDangerousSound;
    className = "CUnDangerousSoundBrain";
  }
  bool OnEvent(CEvent& event) override;
};

// The alarm radius of a hit (engine units).
constexpr float kWanderAlarmRadius = 800.0f;

class CWanderBrain : public CBrain {
 public:
  CWanderBrain() {
    brainType = kBrainTypeWander;
    className = "CWanderBrain";
  }
  bool OnEvent(CEvent& event) override;
};

class CSufferBrain : public CBrain {
 public:
  CSufferBrain();
  void Update() override;
  bool OnEvent(CEvent& event) override;
  // The suffer weight of the fade: 0.5 at the hit, 0 after 0.2 s.
  float Weight() const { return weight; }

  CAlarmTimer fade;
  bool active = false;
  float weight = 0.0f;
};

// A hit on its bone (the head by default) spits out rigid-body parts about
// every second time; with "remove_tool" it also knocks off what the person
// wears on that bone, once in its life.
class CTeethBrain : public CBrain {
 public:
  CTeethBrain() {
    brainType = kBrainTypeTeeth;
    className = "CTeethBrain";
  }
  // "parts" names the emitter kind; "remove_tool" the bone whose worn model
  // is knocked off.
  explicit CTeethBrain(const XmlNode* element);
  bool OnEvent(CEvent& event) override;
  // The base, remove tool, the bone name, the parts kind, done.
  void Serialize(EntityArchive& ar) override;

  bool removeTool = false;
  bool done = false;
  std::string boneName = "Bip01 Head";
  std::string parts = "teeth";
};

// Enters the hearing and hit-reaction brains in the brain factory.
void RegisterHearingBrains();
