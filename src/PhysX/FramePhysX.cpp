#include "PhysX/FramePhysX.h"

#include "PhysX/SurfacesDebugDraw.h"

// The volume boxes are not drawn yet; the debug drawer's screen rectangles are.
void DrawVolumesDebug() { GetDebugDraw()->DrawScreenRects(); }
void ApplyVolumesToNakModels() {}
