#include "render/SceneFrameState.h"

#include "render/MapfileRenderHooks.h"
#include "render/WorkerRender.h"

SceneFireState SceneFireStates[1024];

int AddFire(const float point[3], float, uint32_t, float strength) {
  for (int i = 0; i < kFireTableSize; ++i) {
    if (FireTable[i].bytes[kFireInUseOffset]) continue;
    FireTable[i].bytes[kFireInUseOffset] = 1;
    SceneFireState& fire = SceneFireStates[i];
    fire = SceneFireState();
    for (int k = 0; k < 3; ++k) fire.position[k] = point[k];
    fire.intensity = fire.baseIntensity = strength;
    fire.on = 1;
    return i;
  }
  return -1;
}



void GetSceneCameraEye(float eye[3]) {
  for (int i = 0; i < 3; ++i) eye[i] = CameraState.eye[i];
}
