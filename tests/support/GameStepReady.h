// Readies the game step for tests that run it through the worker command:
// in play (no menu, video or overlay page), normal speed, the AI on, one
// fixed step per frame of 1/60 s.
#pragma once

#include "core/ConsoleVars.h"
#include "app/GameWorker.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/video/Video.h"

inline void ReadyGameStep() {
  MenuState = 0;
  VideoPlaying = 0;
  OverlayPageOpen = 0;
  cv::slowmo = 0;
  cv::bugs = 0;
  cv::ai = 1;
  FrameTime = 1.0f / 60.0f;
  StepAccumulator = 0.0f;
}
