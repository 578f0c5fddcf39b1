// The per-frame step of flying projectiles (moves them and draws their
// models). Draws nothing until projectiles are built.
#pragma once

void UpdateProjectiles();
