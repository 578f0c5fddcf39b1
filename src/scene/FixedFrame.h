// The fixed-function frame: device check, render targets, the scene passes,
// fades, interface, console and cursor, then the frame clock's end of frame.
#pragma once

#include <cstdint>

#include "base/winapi/d3d9_types.h"

struct IDirect3DDevice9;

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

// The cursor layer of a frame, under alpha blending (source alpha over
// inverse source alpha), nothing while a full-screen video plays: during a
// capture camera, a cinematic or a camera path the menu cursor outside play
// only; in play with no page screen open the aim cursor centred on the
// screen while no level volume is aimed at (on the fixed path only without
// post-processing), then the aim colour reset and the hit markers, unless
// the hero's controls are blocked; otherwise the menu cursor at the mouse
// (on the fixed path without post-processing moved by the menu's offset).
void DrawFrameCursor(IDirect3DDevice9* device, bool fixedPath);

// The letterbox band of "wide" for a screen size ((h - trunc(w x 0.5625)) / 2).
int32_t WideBand(int32_t screenWidth, int32_t screenHeight);
// The far distance of a level box measured in x and z: at most 30000, 10000
// between 5000 and 10000 (exclusive), at least 5000.
float LevelFarDistance(float dx, float dz);
// One frame's step of a fade colour: direction 0 adds the step per channel
// (saturating at 255), 1 subtracts it (saturating at 0). Returns the new
// colour; `done` is set when the colour reached its end.
uint32_t StepFadeColour(uint32_t colour, uint32_t step, uint8_t direction, bool* done);
