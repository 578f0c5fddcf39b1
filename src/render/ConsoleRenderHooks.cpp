/*
 * Copies values on request: a changed HDR console value reaches the working copies here only when
 * ReloadHdrAdaptation runs, not by itself.
 */
#include "render/ConsoleRenderHooks.h"

#include "core/ConsoleVars.h"
#include "render/WorkerRender.h"

float HdrAdaptCoeff = 1.0f;
float HdrAdaptMax = 1.0f;
float HdrAdaptMin = 0.01f;
float HdrAdaptUp = 1.0f;

void ReloadHdrAdaptation() {
  HdrAdaptCoeff = cv::hdr_coeff;
  HdrAdaptMax = cv::hdr_max;
  HdrAdaptMin = cv::hdr_min;
  HdrAdaptUp = cv::hdr_up;
}

void CopyEyeToFreeCamera() {
  for (int i = 0; i < 3; ++i) CameraState.freeCamera[i] = CameraState.eye[i];
}
