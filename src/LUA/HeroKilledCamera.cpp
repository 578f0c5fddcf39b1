/*
 * Gives callers a release step they can call at any time, with no effect.
 */
#include "LUA/HeroKilledCamera.h"

void ReleaseKilledCameraBody() {}
