/*
 * Returns a freshly built, empty record on each call.
 */
#include "LUA/ScriptStatistics.h"

ScriptStatistics GetScriptStatistics() { return ScriptStatistics(); }
