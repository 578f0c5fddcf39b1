// The start-up check that the physics runtime can be created.
#pragma once

// Creates the physics SDK with the engine's descriptor and releases it at
// once; false when it cannot be created.
bool ProbePhysicsRuntime();
