// Physics poses carried back to the level objects: a body moves its level
// object's row, and the bone-following shapes of an animated level object
// are placed on the bones it was drawn with.
//
// The bone-following shapes are computed while the object is drawn (main
// thread) but the physics scene is stepped by the game worker: the draw only
// queues the new shape poses, and the worker applies them before its next
// physics step, so the scene never changes under a running step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/physx/physx.h"

struct BodyBounds;

// The level object of `row` follows its body. Nothing while the row's body
// lock is set; an object held on its animation keeps its matrix and
// position; otherwise its world matrix takes the pose (translation in cm)
// and its position the pose's translation. Always: the row's box centre and
// half size become those of `box` (cm).
void SyncNakModelFromBody(int32_t row, const NxMat34& pose, const BodyBounds& box);

// Called once per drawn level object (main thread): every shape of the
// row's body whose link follows a bone gets its new world pose, collider
// rotation and place x the bone's matrix x the object's draw matrix, queued
// for the worker; a model hung on such a shape is posted for drawing at it.
// Nothing for a row beyond the table or without a body actor.
void UpdateBoneShapes(int32_t row);

// Game worker, before the physics step: the queued shape poses are set. Each
// link keeps the shape's pose before the move and the frame time it was
// queued with; the first shape's new pose becomes its body's root pose.
// Entries whose row no longer has the same actor are dropped.
void ApplyBoneShapePoses();
// Drops every queued pose (the scene is going away).
void ClearBoneShapePoses();
// Shape poses waiting for the worker.
size_t PendingBoneShapePoseCount();
