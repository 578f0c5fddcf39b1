// Zone portals: boxes of the scene file with open conditions on the game
// variables. Their world boxes are built at scene load; every frame the
// evaluated portals open when a condition holds and record whether their
// box is in view; the level start and trigger actions move the camera and
// the hero to a portal, and jump targets serve as start points.
//
// A portal that is enabled, not a jump target, has at least one condition
// and is still closed hides the level polygons lying wholly inside its
// turned box (the room it closes off) from the shader path's polygon
// collection; once a condition opens it, the room is drawn.
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"

// Field offsets of the 1260-byte zone portal record used here.
namespace zoneportal {
constexpr size_t kOpen = 0, kName = 1, kPosition = 264, kCornerA = 276, kCornerB = 288, kTurn = 300,
                 kDisabled = 320, kJumpTarget = 578, kLabel = 579, kLabelSize = 256, kConditions = 980,
                 kConditionStride = 12, kConditionCount = 16, kInView = 1192, kCentre = 1196, kTurnedMin = 1208,
                 kTurnedMax = 1220, kAxisMin = 1232, kAxisMax = 1244;
}  // namespace zoneportal

// The index at which the next JumpToNextPortal starts searching.
extern int32_t PortalCursor;
// The label of the start point the last jump moved to (always terminated).
extern char JumpLabelText[256];

// Cuts the names after the first "." and three characters, orders the local
// box corners and builds the axis box, the turned box and its centre.
void BuildZonePortalBoxes();
// Opens portals whose conditions hold and records whether their boxes are in
// view; returns the number of portals.
int UpdateZonePortals();
// Moves the hero, the camera and the persons to portal `index` (below the count).
void MoveCameraToPortal(int index);
// Moves to the next open jump target from PortalCursor; wraps the cursor to 0
// when none is left.
void JumpToNextPortal();

// True when the box (world minimum and maximum) lies wholly inside the turned
// box of a closed zone portal (see above).
bool ZonePortalsHideBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max);
// Number of portals that hide their rooms after the last update.
int ClosedZonePortalCount();
