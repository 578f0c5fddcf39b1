// The one OpenAL Soft output that the effect-sound layer (dsound) and the
// stream layer (audio) share: a device with one context, opened by whichever
// layer comes first and closed when the last one lets go. A loopback output
// (ALC_SOFT_loopback) mixes only when asked, so tests read back exactly what
// was mixed without a sound card.
#pragma once

#include <cstdint>
#include <mutex>

namespace al_output {

// Opens (or takes another reference to) the output. A null or empty name is
// the default device; the environment variable ENGINE_SOUND_DEVICE names
// another one. False when no device could be opened.
bool Acquire(const char* deviceName = nullptr);
// Another reference to the output only when it is open already (a video's
// sound plays where the game's sound does); false otherwise.
bool AcquireIfOpen();
// Drops one reference; the last closes the device.
void Release();
bool IsOpen();

// Test output: stereo 16-bit at the given rate that mixes only in Render.
// Replaces no open output; false when one is open or the extension is missing.
bool OpenLoopback(int sampleRate);
bool IsLoopback();
int SampleRate();
// Mixes `frames` stereo frames into out (2 x frames samples). Streams are
// refilled before every block so that long renders hear them whole.
void Render(int16_t* out, int frames);

// Hook run before each loopback block (the stream layer refills its queues).
void SetRenderHook(void (*hook)());

// EFX: whether the context has the extension, and its entry points.
bool HasEfx();
// Serialises the stream layer's refills with each other and with Render.
std::mutex& Lock();

}  // namespace al_output
