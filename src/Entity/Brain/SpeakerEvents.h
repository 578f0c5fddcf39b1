// Speech events: a sound description sent to an entity as a speaker event,
// which its Speaker brain turns into a spoken phrase. The brains are not
// built yet: events are kept in a list that the tests read.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct EventSound {
  std::string name;
  int flags = 0;
  float radius = 4000.0f;
  float volume = 1.0f;
};

// Sends the description to the entity of the person as a speaker event.
void SendSpeakerEvent(int person, const EventSound& sound);
// The events since the last call, with their persons (tests).
std::vector<std::pair<int, EventSound>> TakeSpeakerEvents();
