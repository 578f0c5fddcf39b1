// What touches a game dynamic body: hard contacts become impact reports (an
// AI noise and the level object's impact record), hit sounds of crack pieces
// and damage to the level object; attachment-point colliders carry a
// ShapeAttachment on their shapes, can be triggers and pull other bodies.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/physx/physx.h"

struct ModelCollider;

// The user data of a shape made from an attachment-point collider; owned by
// the body and deleted with its actor.
struct ShapeAttachment {
  ShapeAttachment() = default;
  const ModelCollider* collider = nullptr;
  NxMat34 localPose;
  // A shape that follows its bone: its pose before the worker's last move
  // and that move's frame time (physics/bodies/BodyPoses.cpp). 0 while the shape has
  // not moved: no pull then.
  float divisor = 0.0f;
  int32_t attachedModel = -1;
  float offset[3] = {0, 0, 0};
  float angles[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
};

// Deletes the ShapeAttachment of every shape of the actor.
void ReleaseShapeAttachments(NxActor* actor);

// The user data of a trigger shape a moving level object carries: the
// shape's global pose at the previous step (metres), the scale that
// displacements are divided by, and the object that moves it, whose lethal
// mark makes the platform kill the entities it carries. The owner keeps the
// previous pose and the record; it is found only while it is set on a shape.
struct MovingTriggerRecord {
  NxMat34 previousPose{NxMat33(), NxVec3(0, 0, 0)};
  float scale = 1.0f;
  int32_t object = -1;  // level object row
  bool lethal = false;
};
// Makes the record the shape's user data; null clears the shape's record.
void SetMovingTriggerRecord(NxShape& shape, MovingTriggerRecord* record);
// The shape's moving-trigger record; null when its user data is none (for
// example a ShapeAttachment).
MovingTriggerRecord* MovingTriggerOf(const NxShape& shape);

// The latest impact of a level object: set once by its body and kept until
// the level world clears it; further impacts are ignored meanwhile.
struct NakModelImpact {
  uint8_t reported = 0;
  float position[3] = {0, 0, 0};  // cm
  uint16_t material = 0;
};
// One entry per level object row, grown on demand.
extern std::vector<NakModelImpact> NakModelImpacts;
NakModelImpact* GetNakModelImpact(int32_t row);
void ClearNakModelImpact(int32_t row);

// The hit sound of a crack piece's impact (position cm, surface material,
// variant, bank); the material hit-sound player unless a test replaces it.
extern int (*BodyHitSoundPlayer)(const float position[3], int material, int variant, int bank);

// Radius (cm) of the AI noise an impact posts.
constexpr float kImpactNoiseRadius = 800.0f;

// Attaches level object meshRow's model to shape `shape` of level object
// row's body (offset cm, angles radians, scale) and records the attachment
// in the physics world, which a saved game keeps (physics/bodies/MeshAttachments.cpp).
// -1, with nothing done, when a row is out of range, the mesh row has no
// model, the row's body has no actor or the shape index is not below its
// shape count; otherwise 1 (a shape without attachment record takes nothing).
int MeshAttachToActorShape(int32_t row, int32_t meshRow, int32_t shape, const float offset[3], const float angles[3],
                           const float scale[3]);
