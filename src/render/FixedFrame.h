// The fixed-function frame: device check, render targets, the scene passes,
// fades, interface, console and cursor, then the frame clock's end of frame.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

// The frame's viewport (the "wide" letterbox in play).
struct FrameViewportRecord {
  int32_t x, y, width, height;
  float minZ, maxZ;
};
extern FrameViewportRecord FrameViewport;
// The level's clear colour (from the scene file).
extern uint32_t LevelClearColour;
// The mouse cursor position in screen pixels.
extern float MouseCursor[2];
// A set-up fixed box at the camera focus point drawn by the "debug" 2 overlay.
extern float CameraFocusPoint[3];

// Draws one frame of the fixed-function path. 0 after a drawn, skipped or
// aborted frame; the device's code for an unexpected device state or a
// failed reset.
int RenderFrameFixed();

// The letterbox band of "wide" for a screen size ((h - trunc(w x 0.5625)) / 2).
int32_t WideBand(int32_t screenWidth, int32_t screenHeight);
// The far distance of a level box measured in x and z: at most 30000, 10000
// between 5000 and 10000 (exclusive), at least 5000.
float LevelFarDistance(float dx, float dz);
// One frame's step of a fade colour: direction 0 adds the step per channel
// (saturating at 255), 1 subtracts it (saturating at 0). Returns the new
// colour; `done` is set when the colour reached its end.
uint32_t StepFadeColour(uint32_t colour, uint32_t step, uint8_t direction, bool* done);
