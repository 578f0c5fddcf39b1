// The water surfaces' drawing: the shader path's grid, own-texture and soft
// passes, the quad variants of the fixed frame and the distortion target,
// and the reflection cubes. Bound to the water table's draw hooks.
#pragma once

// The quad variants: the distortion target's share on the shader path,
// else the fixed-function water.
void DrawWaterQuads();
// Every surface on the shader path: grids with the wave effect, then the
// quads with an own texture, then the soft quads.
void DrawWaterShaderPasses();
// Renders the reflection cube of every surface that asks for one.
void RenderWaterReflections();
