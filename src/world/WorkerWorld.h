// Level-world services the game worker calls.
#pragma once

struct CameraStateRecord;

// Job 0 of the worker: culls the main map's placed models (world/MapModels.h)
// with the shared camera and frustum.
void CullMapModels(const CameraStateRecord* camera);
// Per-frame update of the level objects (world/NakModel.h).
void UpdateNakModelsFrame();
