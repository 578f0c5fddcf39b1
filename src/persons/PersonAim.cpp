#include "persons/PersonAim.h"

void UpdatePersonAim(PersonRecord&) {}
