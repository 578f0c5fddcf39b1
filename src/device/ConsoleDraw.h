// Drawing the developer console's overlay.
#pragma once

namespace Console {

// Draws the console overlay at the end of the frame while it is open: a
// half-transparent band with the input line and the history in the main font.
void Draw();

}  // namespace Console
