// Level-world services the game worker calls.
#pragma once

struct CameraStateRecord;

// Culls the placed map models against the camera's view.
void CullMapModels(const CameraStateRecord* camera);
// Per-frame update of the level objects (world/NakModel.h).
void UpdateNakModelsFrame();
