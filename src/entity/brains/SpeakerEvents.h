// Speech requests of animation commands and weapons: a phrase description
// handed to a person's entity as a speaker event (sender and target the
// speaker), which its Speaker brain turns into a spoken phrase.
#pragma once

#include "persons/PersonsHooks.h"  // EventSound

// Queues the speaker event for the person's entity; the step's event
// dispatch, which follows the animation pass, delivers it.
void SendSpeakerEvent(int person, const EventSound& sound);
