#include "Entity/Brain/SpeakerBrain.h"

#include <algorithm>

#include "Entity/Ability/BrainAb.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/Misc/AudioHelper/AudioHelper.h"
#include "core/StepTime.h"
#include "sound/SoundSources.h"

namespace {

bool Loading(const SoundSource& s) { return s.Queued || s.LoadState != 0; }

}  // namespace

CSpeakerBrain::CSpeakerBrain() {
  brainType = kBrainTypeSpeaker;
  className = "CSpeakerBrain";
  // Expired until the first phrase: duration 0 from now.
  coolDown.running = true;
  coolDown.autoCheck = true;
  coolDown.autoRestart = false;
  coolDown.duration = 0.0f;
  coolDown.startTime = GetStepTime()->now;
  generation = SoundSourcesGeneration();
}

bool CSpeakerBrain::OnEvent(CEvent& event) {
  if (event.type != kEventSpeaker) return false;
  const EventSoundDesc& phrase = static_cast<CSpeakerEvent&>(event).phrase;
  const bool force = phrase.force || phrase.name == "death";
  if (!force && !coolDown.IsExpired()) return true;
  // A forced phrase delays the next unforced one too.
  coolDown.Start(kCoolDown);
  CAudioHelper* audio = GetAudioHelper();
  SoundSource* said = audio && owner ? audio->PlayEntitySound(owner, phrase.name, phrase.radius, phrase.volume, force)
                                     : nullptr;
  if (said) {
    if (generation != SoundSourcesGeneration()) {
      playing.clear();
      generation = SoundSourcesGeneration();
    }
    playing.push_back(said);
  }
  return true;
}

void CSpeakerBrain::Update() {
  // The sound system freed its sources (sound switched off, a new level):
  // the pointers are gone with them.
  if (generation != SoundSourcesGeneration()) {
    playing.clear();
    generation = SoundSourcesGeneration();
    return;
  }
  // Finished: loaded and no longer playing. A source whose load failed never
  // gets a buffer and is forgotten as well, so that the list cannot grow.
  playing.erase(std::remove_if(playing.begin(), playing.end(),
                               [](const SoundSource* s) {
                                 if (Loading(*s)) return false;
                                 if (!s->Buffer) return s->LoadFailed != 0;
                                 return (s->Buffer->GetStatus() & dsound::kStatusPlaying) == 0;
                               }),
                playing.end());
}

void CSpeakerBrain::StopSpeaking() {
  if (generation != SoundSourcesGeneration()) {
    playing.clear();
    generation = SoundSourcesGeneration();
    return;
  }
  for (SoundSource* s : playing) s->Stop();
}

CSpeakerBrain* SpeakerBrainOf(CEntity* entity) {
  const CBrainAb* brains = entity ? entity->Ability<CBrainAb>(kBrainSlot) : nullptr;
  return brains ? dynamic_cast<CSpeakerBrain*>(brains->GetBrain(kBrainTypeSpeaker)) : nullptr;
}

void StopEntitySpeaking(CEntity* entity) {
  if (CSpeakerBrain* speaker = SpeakerBrainOf(entity)) speaker->StopSpeaking();
}

void RegisterSpeakerBrain() {
  GetBrainFactory().Register("Speaker", [](const XmlNode*) -> CBrain* { return new CSpeakerBrain(); });
}
