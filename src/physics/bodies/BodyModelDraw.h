// Drawing the model of a body that has one of its own (a tool lying in the
// world, a crack piece) at the body's physics pose, once per drawn frame.
#pragma once

#include <cstdint>

#include "platform/physx/physx.h"

struct BodyBounds;

// Draws `model` scaled by `scale` at `pose` (metres). Nothing for model -1.
// Deferred mode ("deffered" on): a request is posted to ModelDrawList when
// the box (cm) is in view; otherwise the model is drawn at once unless the
// box is outside the view. The request carries the model's overlay switch,
// value and level.
void DrawBodyModel(int32_t model, const float scale[3], const NxMat34& pose, const BodyBounds& box);
