// Debug line output used by the volume debug drawing: the on-screen debug
// line queue.
#pragma once

#include "core/DebugQueues.h"
