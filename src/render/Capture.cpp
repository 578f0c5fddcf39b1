/*
 * Defines the capture configuration call, which does nothing when called.
 */
#include "render/Capture.h"

void ReadVideoCaptureConfig() {}
