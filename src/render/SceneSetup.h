// One-time scene set-up after the device exists.
#pragma once

// Returns 0 on success; any other value ends the program.
int App_OneTimeSceneInit();
