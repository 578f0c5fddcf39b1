/*
 * Remembers the latest tool id; each call overwrites the one before.
 */
#include "persons/ConsolePersonsHooks.h"

int LastToolAddedToActiveList = 0;

void AddToolToActiveList(int toolId) { LastToolAddedToActiveList = toolId; }
