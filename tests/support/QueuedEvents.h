// Test helper: the noises (sound events) waiting in the AI event queue,
// taken out of it (the queue is cleared).
#pragma once

#include <utility>
#include <vector>

#include "entity/brains/EventQueue.h"

struct QueuedNoise {
  int sender = -1;
  float position[3] = {0, 0, 0};
  float radius = 0.0f;
};

inline std::vector<QueuedNoise> TakeQueuedNoises() {
  std::vector<QueuedNoise> noises;
  GetEventQueue()->ForEach([&](const CEvent& e) {
    if (e.type != kEventSound) return;
    const auto& s = static_cast<const CSoundEvent&>(e).source;
    QueuedNoise n;
    n.sender = e.sender;
    for (int k = 0; k < 3; ++k) n.position[k] = s.position[k];
    n.radius = s.radius;
    noises.push_back(n);
  });
  GetEventQueue()->Clear();
  return noises;
}

// The speaker events waiting in the queue, with their targets; taken out of
// it (the queue is cleared).
inline std::vector<std::pair<int, EventSoundDesc>> TakeQueuedSpeech() {
  std::vector<std::pair<int, EventSoundDesc>> speech;
  GetEventQueue()->ForEach([&](const CEvent& e) {
    if (e.type == kEventSpeaker) speech.emplace_back(e.target, static_cast<const CSpeakerEvent&>(e).phrase);
  });
  GetEventQueue()->Clear();
  return speech;
}
