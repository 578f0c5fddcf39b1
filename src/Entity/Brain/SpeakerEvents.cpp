/*
 * Adds each person and sound pair to one file-local recorder, which TakeSpeakerEvents reads back.
 */
#include "Entity/Brain/SpeakerEvents.h"

#include "core/RecordedCalls.h"

namespace {
RecordedCalls<std::pair<int, EventSound>> g_events;
}

void SendSpeakerEvent(int person, const EventSound& sound) { g_events.Add({person, sound}); }

std::vector<std::pair<int, EventSound>> TakeSpeakerEvents() { return g_events.Take(); }
