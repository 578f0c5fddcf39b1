// Test hooks of the media layer: a manual clock for filter graphs, so that
// tests step a video through its frames without waiting in real time.
#pragma once

namespace dshow {

// With the manual clock on, every graph's stream time advances only by
// AdvanceManualClock (seconds); off (the default), graphs run in real time.
void SetManualClock(bool on);
void AdvanceManualClock(double seconds);
// Graphs made and not yet destroyed (leak checks).
int LiveGraphCount();

}  // namespace dshow
