// The scene and millisecond clocks live with the frame clock.
#pragma once

#include "render/FrameClock.h"
