#include "persons/FramePersons.h"

// Persons are drawn once the person drawing exists.
void UpdatePersonsIfEnabled(int) {}
