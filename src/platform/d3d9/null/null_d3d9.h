// The null backend: a simulated adapter described by the test
// (SetNullAdapter in d3d9_testing.h) and devices that keep resources in
// memory and record every call.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace d3d9 {
// The null Direct3D object, or null when the simulated adapter is set to fail.
IDirect3D9* CreateNullDirect3D();
}  // namespace d3d9
