#include "render/WorkerRender.h"

CameraStateRecord CameraState;

void UpdateParticles() {}
