#include "render/WorkerRender.h"

CameraStateRecord CameraState;
std::vector<ShadowLight> ShadowLights;

// No shadow maps and no view planes exist yet: split cameras have nothing to
// set up and every point is taken to be in view.
void ShadowSettings::SetupSplitCamera(int) {}
void ShadowSettings::SetDefaults() {}
void UpdateParticles() {}
