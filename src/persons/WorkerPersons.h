// Person services the game worker and the level start use (the person table).
#pragma once

#include "persons/PersonTable.h"
