// Renderer state that the settings dialog touches.
#pragma once

#include <cstdint>

// A one-shot flag of the fixed-function frame, read and cleared there; the
// settings dialog clears it when it leaves a camera path active.
extern uint8_t FixedFrameCameraPathOneShot;
