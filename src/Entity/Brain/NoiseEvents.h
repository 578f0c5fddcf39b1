// AI noise events: a noise heard by the brains within a radius of a point,
// sent from an entity (-1: the player entity). The brains are not built yet:
// events are kept in a list that the tests read.
#pragma once

#include <vector>

struct NoiseEvent {
  int source = -1;
  float position[3] = {0, 0, 0};  // cm
  float radius = 0.0f;            // cm
};

// Posts a noise at the position (cm) with the radius (cm).
void PostNoiseEvent(int source, const float position[3], float radius);
// The events since the last call (tests).
std::vector<NoiseEvent> TakeNoiseEvents();
