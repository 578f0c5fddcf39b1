// Person creation as the scene file calls it.
#pragma once

#include "persons/PersonTable.h"
