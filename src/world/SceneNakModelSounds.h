// Level-object sounds moved to world/NakModelMotion.h; this name stays for
// the level objects' include.
#pragma once

#include "world/NakModelMotion.h"
