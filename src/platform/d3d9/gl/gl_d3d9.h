// The gl backend: OpenGL 3.3 core through the SDL2 window behind a window
// handle. Caps and formats come from the GL implementation, display modes
// from SDL; the back buffer is a framebuffer of the requested size that
// Present copies to the window and swaps.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace d3d9 {
// The gl Direct3D object, or null when no OpenGL 3.3 core context can be made.
IDirect3D9* CreateGLDirect3D();
}  // namespace d3d9
