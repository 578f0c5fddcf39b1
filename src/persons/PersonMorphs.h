// Face morphs of a person: 16 morph slots per person, each rising to full
// weight, holding and falling back; slot 0 blinks at random and slots 8 to
// 10 are mouth shapes while the person speaks. A person's morphs are applied
// to its (shared) model's vertex positions just before it is drawn and the
// base positions are put back afterwards, on the drawing thread.
#pragma once

struct PersonRecord;
struct ModelRecord;

constexpr int kPersonMorphSlots = 16;

// Starts slot `slot` (0..15) of person `person` with a hold time in seconds;
// an active slot starts again only with restart. Slots outside 0..15 (from
// content) are refused: false.
bool StartPersonMorph(int person, int slot, float hold, int restart);
// Advances the person's slots by dt (thirtieths of a second) at game time
// `now` (seconds) and writes the weighted positions into the model.
void UpdatePersonMorphs(PersonRecord& person, ModelRecord& model, float dt, float now);
// Writes the base positions of the person's active slots back.
void RestoreModelMorphBase(const PersonRecord& person, ModelRecord& model);
