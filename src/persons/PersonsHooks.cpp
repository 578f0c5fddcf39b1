/*
 * Keeps one hook table by value; references already returned see replacements.
 */
#include "persons/PersonsHooks.h"

namespace {
PersonsHooks g_hooks;
}  // namespace

void SetPersonsHooks(const PersonsHooks& hooks) { g_hooks = hooks; }

const PersonsHooks& GetPersonsHooks() { return g_hooks; }
