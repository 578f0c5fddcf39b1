// Interface state the full-screen video uses: the subtitle's display time
// (the video holds a timed dialog line's subtitle with it) and the 2D screen
// offset that the menu drawing shares. Minimal homes until the interface
// code owns them.
#pragma once

// Seconds the current subtitle stays on screen.
extern float SubtitleDisplayTime;
// The 2D screen offset of the menu drawing, in pixels.
extern float MenuScreenOffsetX;
extern float MenuScreenOffsetY;
