// The full-screen page screens (not built yet: a frame of an open page
// screen draws nothing).
#pragma once

void UpdatePageScreen();
