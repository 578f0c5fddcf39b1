// Joints between linked level objects: every level object carries 128 link
// slots in its joint set-up record (the scene file's joint section); a used
// slot links the object to another level object or to the world. At level
// start the linked objects are marked, and once their bodies exist slots
// 0 to 15 become fixed, spherical or revolute joints.
#pragma once

#include <cstdint>
#include <vector>

struct JointSetup;

// One link slot. Angles: axisRotation in radians (pitch, yaw, roll), limits
// in degrees; anchor in the frame object's axes, engine units.
struct NakModelLink {
  uint8_t used = 0;
  int32_t target = -1;
  uint8_t jointType = 0;  // 0 fixed, 1 spherical, 2 revolute
  float anchor[3] = {0, 0, 0};
  float axisRotation[3] = {0, 0, 0};
  float motor[3] = {0, 0, 0};  // velocity target, maximum force, free spin
  float lowLimit = 0.0f;
  float highLimit = 0.0f;
  uint8_t toWorld = 0;
  float swingLimit = 0.0f;
  uint8_t breakable = 0;
  float breakForce = 0.0f;
  float breakTorque = 0.0f;
};

constexpr int kNakModelLinkSlots = 128;
// Only the first slots become joints.
constexpr int kNakModelJointSlots = 16;

// Slot `slot` of a joint set-up record (as loaded: the angles in radians).
NakModelLink ReadNakModelLink(const JointSetup& setup, int slot);
void WriteNakModelLink(JointSetup& setup, int slot, const NakModelLink& link);

// The joint-linked mark of every level object (255 when marked).
extern std::vector<uint8_t> NakModelJointMarks;
// Marks every level object that has a used slot not linked to the world,
// and that slot's target.
void MarkLinkedNakModels();
