#include "PhysX/FramePhysX.h"

#include "PhysX/DebugDraw.h"

// The volume boxes are not drawn yet; the physics debug drawing is.
void DrawVolumesDebug() { DrawPhysicsDebug(); }
void ApplyVolumesToNakModels() {}
void LoadTools() {}
