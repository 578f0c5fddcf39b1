#include "core/VolumesDebugLines.h"

// Placeholder until the debug line queue exists: the line is dropped.
void DrawVector2Point(const D3DXVECTOR3& from, const D3DXVECTOR3& to, DWORD colour) {
  (void)from;
  (void)to;
  (void)colour;
}
