#include "device/Text2dShaderSlots.h"

#include "device/ShaderSets.h"

// "pshaders/txt.psh" of the pixel-shader list.
IDirect3DPixelShader9* Text2dTextPixelShader() { return PixelShaderTable[89]; }
