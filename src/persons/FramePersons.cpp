#include "persons/FramePersons.h"

void UpdatePersonsIfEnabled(int) {}
void ClearModelAndPersonTables() {}
