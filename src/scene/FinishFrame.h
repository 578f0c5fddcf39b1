// The end of a frame after the interface: the frame's end states and the
// water's wave values, the statistics overlays, EndScene and Present, the
// clocks and the measurement, the movie frame, the autosave and the capture
// requests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The "fps", benchmark and "debug" overlays with the fonts.
void DrawFrameOverlays();
// The text rows of the "debug" 2 overlay as (y in pixels, text), drawn at
// x 0 with the main font.
std::vector<std::pair<float, std::string>> DebugOverlayLines(int32_t visPolys, int32_t totalPolys);
// The frame's end states (z-write on, less-equal, no blending, filtering),
// one model texture evicted, and the two texture scroll matrices advanced by
// FrameFactor (WaterBumpMatrices).
void RestoreStatesAndWaves();
// The clocks at the end of a frame at `nowMs` (timeGetTime): the game clock
// (slowed in slow motion), the benchmark's start once it is due, the movie
// frame while "movie" records, and the frame-time measurement.
void AdvanceClocksAndMeasure(uint32_t nowMs);
// The screenshot action's shot and a "cube" capture (the console flag is
// cleared during the capture and set afterwards); the caller checks that the
// console is closed.
void RunCaptureRequests();
// Cycle count at the frame's start (the "debug" 1 overlay).
extern uint64_t FrameStartCycles;

// The end of a frame after the interface: states and wave values, overlays,
// EndScene and Present (a lost device is reset at once), the clocks and the
// measurement, the movie frame, the autosave and the capture requests.
// Returns 0.
int FinishFrame();
