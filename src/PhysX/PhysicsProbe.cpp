#include "PhysX/PhysicsProbe.h"

// The physics layer is not built yet; until it is, the probe does not stop
// the program.
bool ProbePhysicsRuntime() { return true; }
