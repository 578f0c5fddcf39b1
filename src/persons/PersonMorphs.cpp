/*
 * Runs each morph slot as a small state machine: Start arms it, UpdatePersonMorphs raises, holds
 * and lowers its weight and writes the vertices, and RestoreModelMorphBase writes weight 0 after
 * drawing. The update and the restore must enclose each person's draw, since persons sharing a
 * model share its positions.
 */
#include "persons/PersonMorphs.h"

#include "base/math/MathUtilRandom.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"

namespace {

void Start(PersonRecord& p, int k, float hold) {
  p.MorphActive[k] = 1;
  p.MorphDescending[k] = 0;
  p.MorphWeight[k] = 0.0f;
  p.MorphHold[k] = hold;
  p.MorphHolding[k] = 0;
}

bool MouthActive(const PersonRecord& p) { return p.MorphActive[8] || p.MorphActive[9] || p.MorphActive[10]; }

// Positions of the morph's listed vertices at weight w; vertex indices past
// the model's positions are skipped.
void Write(const ModelMorphTarget& t, ModelRecord& m, float w) {
  // Positions has four floats per vertex, the morph lists three; the fourth is left alone. Each
  // write starts from the base, so where slots share a vertex the highest slot wins instead of
  // adding up.
  const size_t count = m.Positions.size() / 4;
  for (size_t i = 0; i < t.vertices.size() && 3 * i + 2 < t.targets.size() && 3 * i + 2 < t.bases.size(); ++i) {
    const size_t v = t.vertices[i];
    if (v >= count) continue;
    for (int c = 0; c < 3; ++c)
      m.Positions[4 * v + size_t(c)] = t.bases[3 * i + size_t(c)] + (t.targets[3 * i + size_t(c)] - t.bases[3 * i + size_t(c)]) * w;
  }
}

}  // namespace

bool StartPersonMorph(int person, int slot, float hold, int restart) {
  // A negative slot from content would index before the morph arrays.
  if (slot < 0 || slot >= kPersonMorphSlots) return false;
  PersonRecord* p = PersonAt(person);
  if (!p || p->Dying) return false;
  if (p->MorphActive[slot] && !restart) return false;
  Start(*p, slot, hold);
  return true;
}

void UpdatePersonMorphs(PersonRecord& p, ModelRecord& m, float dt, float now) {
  // The chance is per call, about one in a thousand, so blinks depend on the update rate.
  if (p.Dying) return;
  // Blink.
  if (!p.MorphActive[0] && float(EngineRand()) / 32767.0f < 0.001f) Start(p, 0, 0.0f);
  // Mouth shapes while the person's speech plays.
  if (p.SpeechActive && p.SpeechVoice >= 0 && !MouthActive(p)) {
    int k = 8 + RandomInt(3);
    // Avoids showing the same shape twice running; the limit of eight redraws keeps the loop
    // finite.
    for (int tries = 0; k == p.MorphLastTalk && tries < 8; ++tries) k = 8 + RandomInt(3);
    p.MorphLastTalk = uint8_t(k);
    Start(p, k, 0.0f);
  }
  for (int k = 0; k < kPersonMorphSlots && k < kMorphSlotCount; ++k) {
    const ModelMorphTarget* t = m.MorphTargets[k].get();
    if (!p.MorphActive[k] || !t) continue;
    if (p.MorphHolding[k] && now >= p.MorphHold[k]) p.MorphHolding[k] = 0;
    float& w = p.MorphWeight[k];
    if (!p.MorphHolding[k]) w += (p.MorphDescending[k] ? -dt : dt) * t->blendSpeed;
    if (w > 1.0f) {
      w = 1.0f;
      p.MorphDescending[k] = 1;
      p.MorphHolding[k] = 1;
      // Until now MorphHold was a duration; adding the clock turns it into the end time tested
      // above. A hold of 2 reached at 10 lasts until 12.
      p.MorphHold[k] += now;
    } else if (w < 0.0f) {
      w = 0.0f;
      p.MorphDescending[k] = 0;
      p.MorphActive[k] = 0;
    }
    Write(*t, m, w);
  }
}

void RestoreModelMorphBase(const PersonRecord& p, ModelRecord& m) {
  if (p.Dying) return;
  // A slot that ended in the last update is no longer active, but its weight 0 was already written
  // there.
  for (int k = 0; k < kPersonMorphSlots && k < kMorphSlotCount; ++k)
    if (p.MorphActive[k] && m.MorphTargets[k]) Write(*m.MorphTargets[k], m, 0.0f);
}
