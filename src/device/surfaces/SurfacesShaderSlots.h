// The shader the target fill binds when the shader sets have loaded it.
#pragma once

struct IDirect3DPixelShader9;

// The pixel shader of "pshaders/fill_tex.psh" (colour from constant c0); null
// while no shader set provides it.
IDirect3DPixelShader9* SurfacesFillTexPixelShader();
