/*
 * Defines the zoom view's three flags, all of them initially off.
 */
#include "scene/ZoomView.h"

uint8_t ZoomViewActive = 0;
uint8_t CrosshairHidden = 0;
uint8_t ZoomCaptureFlag = 0;
