// Person creation as the scene file calls it. A minimal form until the
// person code exists: it takes the slot, loads the model, places the person.
#pragma once

// Takes the first allocated record not in use from the person count up (or
// fixedSlot when it is not -1), loads the person's model, sets position and
// heading, marks it in use, adds it to the person list and advances the
// count past it. Returns the slot or -1 (no free record, model not loaded).
int CreatePerson(const char* modelFile, const float position[3], float heading, int fixedSlot, bool headingSetup,
                 bool stepSounds, int modelFlags);
