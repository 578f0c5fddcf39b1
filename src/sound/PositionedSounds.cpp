/*
 * Adds each request to one file-local record without asking SoundSystemOn;
 * TakePositionedSoundRequests hands the record out.
 */
#include "sound/PositionedSounds.h"

#include "core/Config.h"
#include "core/RecordedCalls.h"

namespace {
RecordedCalls<PositionedSoundRequest> g_requests;
}

void PlayPositionedSound(const PositionedSoundRequest& request) { g_requests.Add(request); }

bool SoundSystemOn() { return SoundOn != 0; }

std::vector<PositionedSoundRequest> TakePositionedSoundRequests() { return g_requests.Take(); }
