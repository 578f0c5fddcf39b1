// The step clock of the game: the fixed step's length and the game time.
#pragma once

// Length of the current fixed step, game time at its end and at its start
// (seconds). Zero at first; restarted with the entity list, so game time
// restarts at 0 for every level.
struct StepTime {
  float step = 0.0f;
  float now = 0.0f;
  float previous = 0.0f;
};
StepTime* GetStepTime();
void DestroyStepTime();
