// Everything that bends the picture (distortion particles, models in their
// distortion mode, water, trails), rendered into the distortion target and
// applied by the distortion pass. Draws nothing until the distortion target
// is built.
#pragma once

void RenderDistortionTarget();
