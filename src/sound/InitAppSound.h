// Start of the sound system, called once by the application set-up.
#pragma once

// Creates the sound device when sound is on; on failure sound is switched off.
void InitSound();
