// The placed map models moved to world/MapModels.h; this name stays for the
// map reader's include.
#pragma once

#include "world/MapModels.h"
