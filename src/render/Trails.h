// Trails behind moving things: the line trails of the visual effects and the
// trails of entities. Nothing is drawn until trails are built.
#pragma once

// The trail pass after the world; `distortion` selects the distortion mode.
void DrawTrails(bool distortion);
void DrawEntityTrails();
