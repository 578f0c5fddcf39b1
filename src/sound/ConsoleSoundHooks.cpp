// The sound sources do not exist yet: both commands find nothing to do.
#include "sound/ConsoleSoundHooks.h"

float clear_snd_cashe(const char*, const std::string&) { return 0.0f; }
float get_snd_stats(const char*, const std::string&) { return 0.0f; }
