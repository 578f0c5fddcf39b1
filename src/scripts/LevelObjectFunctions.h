// The level-object functions that the level's triggers reach.
#pragma once

#include <cstdint>

// Shows level object `object` (in use and drawn; its body shown again, or
// made as the level start makes it when it had none) or hides it (not
// drawn; its body hidden and released), then tells the character
// controllers that the scene changed. -1 for an object outside the table,
// else 1.
int32_t setNakDraw(int32_t object, bool draw);
