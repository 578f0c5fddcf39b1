#include "render/SceneFrameState.h"

#include "render/CameraState.h"

void SetupTextureProjector(int) {}
void BuildTextureProjector(int) {}
void AttachPersonEmitter(int, const char*, int) {}


void GetSceneCameraEye(float eye[3]) {
  for (int i = 0; i < 3; ++i) eye[i] = CameraState.eye[i];
}
