// Level-object motion moved to world/NakModelMotion.h; this name stays for
// the trigger actions' include.
#pragma once

#include "world/NakModelMotion.h"
