// The level-compiler tool switch, read by SaveConfig. It belongs with the
// program entry's tool switches and moves there when the entry is written.
#pragma once

#include <cstdint>

// Level compiler tool mode: off at start, nothing at run time sets it.
extern uint8_t MapCompileMode;
