// The per-frame step of flying projectiles (moves them and draws their
// models). Draws nothing until projectiles are built.
#pragma once

void UpdateProjectiles();

// Draws the models of the flying projectiles (none until projectiles are built).
void DrawProjectileModels();
