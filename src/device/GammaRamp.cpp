// The display gamma table.
#include "device/GammaRamp.h"

#include <cmath>

void BuildGammaRamp(int32_t gamma, D3DGAMMARAMP* ramp) {
  if (!ramp) return;
  // The exponent keeps the single-precision 0.01 but is formed in double, so
  // gamma 100 gives the tiny positive exponent (about 2.2e-8), not 0.
  const double g = 1.0 - static_cast<double>(gamma) * static_cast<double>(0.01f);
  const double step = static_cast<double>(1.0f / 255.0f);
  for (int i = 0; i < 256; ++i) {
    const double v = std::pow(static_cast<double>(i) * step, g) * 255.0 * 256.0;
    WORD w;
    if (!(v > 0.0))
      w = 0;
    else if (v >= 65535.0)
      w = 65535;
    else
      w = static_cast<WORD>(static_cast<uint32_t>(v));
    ramp->red[i] = ramp->green[i] = ramp->blue[i] = w;
  }
}
