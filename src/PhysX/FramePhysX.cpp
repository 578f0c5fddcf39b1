#include "PhysX/FramePhysX.h"

void DrawVolumesDebug() {}
void ApplyVolumesToNakModels() {}
void LoadTools() {}
