// The player's zoom view as the renderer reads it: whether it is on, whether
// the crosshair is hidden, and whether the frame is to be captured for the
// camera-view widget. Plain state until the player controller switches it.
#pragma once

#include <cstdint>

extern uint8_t ZoomViewActive;
extern uint8_t CrosshairHidden;
// While set, the deferred chain copies each finished frame into the zoom
// capture surface (scene/ZoomCapture.h).
extern uint8_t ZoomCaptureFlag;
