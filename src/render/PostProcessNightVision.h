// The two night-vision switches of the post-processing manager, read by the
// material passes (persons glow under night vision). Minimal home until the
// post-processing manager owns them.
#pragma once

#include <cstdint>

extern uint8_t NightVisionSwitches[2];
inline bool NightVisionOn() { return NightVisionSwitches[0] || NightVisionSwitches[1]; }
