// The water surfaces of the frame with their reflections. Draws nothing until
// water is built.
#pragma once

void DrawWaterPass();
