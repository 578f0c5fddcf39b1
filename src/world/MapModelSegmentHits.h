// Whether a line segment crosses the collision geometry of the placed map
// models of the main map (the line-of-sight test of the scene renderer).
// World units (centimetres).
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"

// The index of the first placed map model instance of the main map (cells
// in order, then each cell's list) whose collision geometry the segment
// from `start` to `end` crosses, or -1. An instance counts while it has a
// model and is enabled. Its model's collision model, when it has one, is
// tested triangle by triangle; else the instance's collision boxes, leaving
// out the disabled ones and those of the material "LEAVES" (the box's own
// material, else the model's). Triangles are hit from either side.
int32_t SegmentBlockedByMapModels(const D3DXVECTOR3& start, const D3DXVECTOR3& end);
