// Textures projected onto the scene (flash-light cookies and the like). Draws
// nothing until the projectors are built.
#pragma once

void DrawTextureProjectors();
