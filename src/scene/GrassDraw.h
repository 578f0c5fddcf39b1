// Drawing the level's grass: the batches the grass placement baked per
// polygon, near the eye, swaying in the wind.
#pragma once

// Draws the grass of the visible polygons of the main map (by the marks of
// the last octree walk) within 5000 units of the eye (nothing while the console variable "grass" is 0): through the
// grass effect in the deferred mode, else through the grass vertex shader
// (fixed-function beyond 3000 units or without the vertex-shader setting).
void DrawGrass();

// The colour of the level's main light that the grass effect receives
// (zeros without one).
extern float GrassLightColour[3];
