// The visibility tests every renderer culls with: boxes, spheres, point lists
// and quads against the frame's view frustum (device/ViewFrustum.h) and the
// visibility plane block with its mirror planes, view planes and portal
// frustums. The ViewFrustum methods take boxes as (max, min); the functions
// here take them as (min, max). The active planes of the block are slots 0-10
// during a mirror view (MainPassFlag 0), else 5-10. Portals count when the
// console variable "portals" is non-zero.
//
// Allocation-free; safe from the game worker under a VisibilityReadScope.
#pragma once

#include <cstdint>
#include <vector>

#include "base/winapi/d3dx_math.h"

struct PlaneSlot;
struct ViewFrustum;

// ViewFrustum::IsBoxVisible as the frame runs it (bound at start-up): the six
// planes, the mirror planes during a mirror view, then the frame's portal
// frustums. Takes the box as (max, min).
int FrameBoxVisible(const ViewFrustum& frustum, const D3DXVECTOR3& max, const D3DXVECTOR3& min);

// 1 when the box lies wholly on the negative side of an active plane, or
// (portals on) wholly inside an unskipped frustum of the frame list; else 0.
int IsBoxOutsideView(const D3DXVECTOR3& min, const D3DXVECTOR3& max);
// 0 when the sphere is wholly outside an active plane or (portals on) wholly
// inside an unskipped frame frustum; else 1.
int SphereInView(const D3DXVECTOR3& centre, float radius);
// The plane part of SphereInView; the occlusion part uses the camera list.
int SphereInViewNear(const float centre[3], float radius);
// false when, for some active plane, no point lies above its point term.
bool PointListInViewPlanes(const float* points, int count, int strideBytes);
// PointListInViewPlanes, then (portals on) 0 when every point is hidden by
// one frustum of the camera list.
int PointListInView(const float* points, int count, int strideBytes);
// The four corners against view planes 5-10 (no mirror planes), then the
// unskipped frustums of the frame list.
int QuadInView(const float corners[4][3]);
// The four corners against the active planes only.
int QuadInViewPlanes(const float corners[4][3]);
// 1 when the box lies wholly on the negative side of one of count slots.
int BoxOutsidePlanes(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const PlaneSlot* planes, int count);
// Whether the list (null counts as empty) holds the slot number.
bool IsInSkipList(uint32_t slotNumber, const std::vector<uint32_t>* list);

// Variants of the light-map baker: 1 hidden, 0 visible. The baker's walk
// calls them parent first; CellInsideWord and NodeInsideWord carry a
// parent's result to its children.
int BoxInViewForBaking(const D3DXVECTOR3& min, const D3DXVECTOR3& max);
int CellBoxInViewForBaking(const D3DXVECTOR3& min, const D3DXVECTOR3& max);
int SpanInViewForBaking(const D3DXVECTOR3& min, const D3DXVECTOR3& max);
