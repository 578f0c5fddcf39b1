#include "render/SurfacesShaderSlots.h"

// The shader sets are not loaded yet.
IDirect3DPixelShader9* SurfacesFillTexPixelShader() { return nullptr; }
