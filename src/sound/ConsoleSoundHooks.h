// Console commands of the sound system.
#pragma once

#include <string>

// Stops and releases the buffers of every sound source and clears their names.
float clear_snd_cashe(const char* name, const std::string& argument);
// Writes each playing sound source's file name to the debug output.
float get_snd_stats(const char* name, const std::string& argument);
