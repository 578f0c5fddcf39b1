/*
 * Keeps one OpenAL device and context in globals, counted by g_refs: Acquire or OpenLoopback opens
 * them with the first reference, AcquireIfOpen adds to it, and Release tears them down at the
 * last. Both ways of opening end in MakeContext, which also records the mixing rate. On a loopback
 * device nothing is mixed until Render pulls blocks. DeviceLock covers opening and closing, while
 * Lock covers the mixing itself.
 */
#include "platform/dsound/al_output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>

namespace al_output {
namespace {

ALCdevice* g_device = nullptr;
ALCcontext* g_context = nullptr;
int g_refs = 0;
bool g_loopback = false;
int g_rate = 44100;
void (*g_hook)() = nullptr;
LPALCRENDERSAMPLESSOFT g_render = nullptr;

std::mutex& DeviceLock() {
  static std::mutex m;
  return m;
}

// Needs g_device open and DeviceLock held. On failure it closes the device and clears both
// globals, so a later open starts from nothing.
bool MakeContext(const ALCint* attrs) {
  g_context = alcCreateContext(g_device, attrs);
  if (!g_context || !alcMakeContextCurrent(g_context)) {
    if (g_context) alcDestroyContext(g_context);
    alcCloseDevice(g_device);
    g_context = nullptr;
    g_device = nullptr;
    return false;
  }
  ALCint rate = 0;
  // The device may run at another rate than the one asked for, so the reported rate wins.
  alcGetIntegerv(g_device, ALC_FREQUENCY, 1, &rate);
  if (rate > 0) g_rate = rate;
  // The engine computes every distance fall-off itself: AL only places a
  // sound around the listener.
  alDistanceModel(AL_NONE);
  return true;
}

}  // namespace

bool Acquire(const char* deviceName) {
  std::lock_guard<std::mutex> lock(DeviceLock());
  // An open output is shared as it is; the requested name no longer matters.
  if (g_device) {
    ++g_refs;
    return true;
  }
  const char* name = deviceName && *deviceName ? deviceName : std::getenv("ENGINE_SOUND_DEVICE");
  if (name && !*name) name = nullptr;
  g_device = alcOpenDevice(name);
  if (!g_device) return false;
  g_loopback = false;
  if (!MakeContext(nullptr)) return false;
  g_refs = 1;
  return true;
}

bool AcquireIfOpen() {
  std::lock_guard<std::mutex> lock(DeviceLock());
  if (!g_device) return false;
  ++g_refs;
  return true;
}

bool OpenLoopback(int sampleRate) {
  std::lock_guard<std::mutex> lock(DeviceLock());
  if (g_device) return false;
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  g_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !g_render) return false;
  g_device = open(nullptr);
  if (!g_device) return false;
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                          ALC_FREQUENCY, sampleRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
  g_loopback = true;
  g_rate = sampleRate;
  if (!MakeContext(attrs)) return false;
  g_refs = 1;
  return true;
}

void Release() {
  std::lock_guard<std::mutex> lock(DeviceLock());
  // The null test comes first, so a surplus Release on a closed output leaves the count alone.
  if (!g_device || --g_refs > 0) return;
  // The context is detached before it is destroyed, and destroyed before its device is closed.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(g_context);
  alcCloseDevice(g_device);
  g_context = nullptr;
  g_device = nullptr;
  g_loopback = false;
  g_refs = 0;
}

bool IsOpen() { return g_device != nullptr; }
bool IsLoopback() { return g_loopback; }
int SampleRate() { return g_rate; }
void SetRenderHook(void (*hook)()) { g_hook = hook; }

void Render(int16_t* out, int frames) {
  if (!g_loopback || !g_device) return;
  constexpr int kBlock = 1024;
  while (frames > 0) {
    const int n = frames < kBlock ? frames : kBlock;
    // Runs before Lock is taken, because the mutex is not recursive and a hook that locks it would
    // otherwise hang.
    if (g_hook) g_hook();
    {
      std::lock_guard<std::mutex> lock(Lock());
      g_render(g_device, out, n);
    }
    // Two samples per stereo frame. A request for 2500 frames goes out as 1024, 1024 and 452, with
    // the hook run three times.
    out += 2 * n;
    frames -= n;
  }
}

bool HasEfx() { return g_device && alcIsExtensionPresent(g_device, "ALC_EXT_EFX"); }

std::mutex& Lock() {
  static std::mutex m;
  return m;
}

}  // namespace al_output
