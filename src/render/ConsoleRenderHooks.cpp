#include "render/ConsoleRenderHooks.h"

#include "core/ConsoleVars.h"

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

// The camera state is not built yet; the free camera has no position to set.
void CopyEyeToFreeCamera() {}
