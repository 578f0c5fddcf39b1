/*
 * Turns a sound request into a speaker event that a person sends to itself; a negative person
 * index queues nothing.
 */
#include "entity/brains/SpeakerEvents.h"

#include "entity/brains/EventQueue.h"

void SendSpeakerEvent(int person, const EventSound& sound) {
  if (person < 0) return;
  EventSoundDesc phrase;
  phrase.name = sound.name;
  phrase.force = (sound.flags & 1) != 0;
  phrase.radius = sound.radius;
  phrase.volume = sound.volume;
  auto* e = new CSpeakerEvent();
  e->SetPhrase(phrase);
  e->sender = person;
  e->target = person;
  GetEventQueue()->Post(e);
}
