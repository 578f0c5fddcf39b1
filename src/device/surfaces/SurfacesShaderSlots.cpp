#include "device/surfaces/SurfacesShaderSlots.h"

#include "device/ShaderSets.h"

// "pshaders/fill_tex.psh" of the pixel-shader list.
IDirect3DPixelShader9* SurfacesFillTexPixelShader() { return PixelShaderTable[72]; }
