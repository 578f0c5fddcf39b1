// The scene clock (seconds of scene time, slowed by slow motion) as the
// texture tables read it for their last-use times and eviction. It is the
// frame clock's `SceneClock` where the frame clock exists in the build, else a
// clock of its own that only SetTexturesSceneClock moves.
#pragma once

double TexturesSceneClockNow();
void SetTexturesSceneClock(double seconds);
