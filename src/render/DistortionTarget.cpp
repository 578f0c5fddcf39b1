/*
 * Leaves the distortion target step empty, so calling it changes nothing.
 */
#include "render/DistortionTarget.h"

void RenderDistortionTarget() {}
