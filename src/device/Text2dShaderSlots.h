// The shader the text drawing binds when the shader sets have loaded it.
#pragma once

struct IDirect3DPixelShader9;

// The text pixel shader (colour from constant c0, alpha from the atlas);
// null while no shader set provides it: text then takes its colour from the
// vertices on the fixed-function path.
IDirect3DPixelShader9* Text2dTextPixelShader();
