// What the front-end menu asks of the program above the game layer, set at
// start-up (app/ServiceBindings.cpp). Unset, the menu does without.
#pragma once

// Posts the game worker the command that runs no job (only its done signal),
// so that a frame waiting on the worker goes on after the menu closes. The
// menu calls it only while the worker is in use and the deferred mode is on.
void SetMenuWorkerSyncHook(void (*postWorkerSync)());
