#include "render/Text2dShaderSlots.h"

// The shader sets are not loaded yet: no text shader.
IDirect3DPixelShader9* Text2dTextPixelShader() { return nullptr; }
