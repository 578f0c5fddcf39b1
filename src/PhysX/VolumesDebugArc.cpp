/*
 * Draws an arc as a chain of short straight lines.
 */
#include "PhysX/VolumesDebugArc.h"

#include "core/VolumesDebugLines.h"

void DrawDebugArc(const D3DXVECTOR3& apex, const D3DXVECTOR3& from, const D3DXVECTOR3& to, int count,
                  DWORD colour) {
  if (count <= 0) return;
  D3DXVECTOR3 radiusVector = from - apex;
  float radius = D3DXVec3Length(&radiusVector);
  D3DXVECTOR3 previous = from;
  for (int i = 1; i <= count; ++i) {
    D3DXVECTOR3 p, dir;
    D3DXVec3Lerp(&p, &from, &to, float(i) / float(count));
    dir = p - apex;
    // Lerped points lie on the chord, inside the arc. For a right angle with equal arms, the
    // midpoint is at about 0.71 of the radius and is pushed out to the full radius.
    D3DXVec3Normalize(&dir, &dir);
    D3DXVECTOR3 point = apex + dir * radius;
    DrawVector2Point(previous, point, colour);
    previous = point;
  }
}
