/*
 * Plays sound effects on the shared AL output, with volumes in hundredths of a decibel turned into
 * AL gains. CreateDevice must succeed first; it takes a reference to the output and, where EFX is
 * present, makes one reverb effect and slot. SoundBuffer::Create loads the data into a shared
 * Sample, and Duplicate gives the same Sample another source, so copies play independently without
 * a second upload. SetListenerEnvironment changes the one reverb that 3D buffers feed, while
 * occlusion and obstruction shape each buffer's own filters. Without EFX the sounds still play,
 * but without reverb and filtering.
 */
#include "platform/dsound/dsound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/dsound/al_output.h"

namespace dsound {
namespace {

bool g_ready = false;
// -1 means that no environment has been chosen since the device was created.
int g_environment = -1;
ALuint g_effect = 0, g_slot = 0;
std::atomic<int> g_liveSamples{0};

struct Efx {
  LPALGENEFFECTS GenEffects = nullptr;
  LPALDELETEEFFECTS DeleteEffects = nullptr;
  LPALEFFECTI Effecti = nullptr;
  LPALEFFECTF Effectf = nullptr;
  LPALEFFECTFV Effectfv = nullptr;
  LPALGENFILTERS GenFilters = nullptr;
  LPALDELETEFILTERS DeleteFilters = nullptr;
  LPALFILTERI Filteri = nullptr;
  LPALFILTERF Filterf = nullptr;
  LPALGENAUXILIARYEFFECTSLOTS GenSlots = nullptr;
  LPALDELETEAUXILIARYEFFECTSLOTS DeleteSlots = nullptr;
  LPALAUXILIARYEFFECTSLOTI Sloti = nullptr;
  // True only when every entry point was found; CreateDevice clears it again if the effect or slot
  // cannot be made. Other code tests this flag instead of single pointers.
  bool ok = false;
} g_efx;

template <typename T>
void Load(T& f, const char* name) {
  f = reinterpret_cast<T>(alGetProcAddress(name));
}

void LoadEfx() {
  // Starts from empty pointers so that nothing from an earlier device survives when this one lacks
  // EFX.
  g_efx = Efx();
  if (!al_output::HasEfx()) return;
  Load(g_efx.GenEffects, "alGenEffects");
  Load(g_efx.DeleteEffects, "alDeleteEffects");
  Load(g_efx.Effecti, "alEffecti");
  Load(g_efx.Effectf, "alEffectf");
  Load(g_efx.Effectfv, "alEffectfv");
  Load(g_efx.GenFilters, "alGenFilters");
  Load(g_efx.DeleteFilters, "alDeleteFilters");
  Load(g_efx.Filteri, "alFilteri");
  Load(g_efx.Filterf, "alFilterf");
  Load(g_efx.GenSlots, "alGenAuxiliaryEffectSlots");
  Load(g_efx.DeleteSlots, "alDeleteAuxiliaryEffectSlots");
  Load(g_efx.Sloti, "alAuxiliaryEffectSloti");
  g_efx.ok = g_efx.GenEffects && g_efx.DeleteEffects && g_efx.Effecti && g_efx.Effectf && g_efx.Effectfv &&
             g_efx.GenFilters && g_efx.DeleteFilters && g_efx.Filteri && g_efx.Filterf && g_efx.GenSlots &&
             g_efx.DeleteSlots && g_efx.Sloti;
}

// The 26 environments in their EAX 2.0 order.
const EFXEAXREVERBPROPERTIES kPresets[26] = {
    EFX_REVERB_PRESET_GENERIC,        EFX_REVERB_PRESET_PADDEDCELL,  EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,       EFX_REVERB_PRESET_LIVINGROOM,  EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM,     EFX_REVERB_PRESET_CONCERTHALL, EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,          EFX_REVERB_PRESET_HANGAR,      EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,        EFX_REVERB_PRESET_STONECORRIDOR, EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,         EFX_REVERB_PRESET_CITY,        EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,         EFX_REVERB_PRESET_PLAIN,       EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,      EFX_REVERB_PRESET_UNDERWATER,  EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,          EFX_REVERB_PRESET_PSYCHOTIC};

void ApplyPreset(const EFXEAXREVERBPROPERTIES& r) {
  // The type comes first, since the reverb parameters below are valid only on an effect of this
  // type.
  g_efx.Effecti(g_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
  g_efx.Effectf(g_effect, AL_EAXREVERB_DENSITY, r.flDensity);
  g_efx.Effectf(g_effect, AL_EAXREVERB_DIFFUSION, r.flDiffusion);
  g_efx.Effectf(g_effect, AL_EAXREVERB_GAIN, r.flGain);
  g_efx.Effectf(g_effect, AL_EAXREVERB_GAINHF, r.flGainHF);
  g_efx.Effectf(g_effect, AL_EAXREVERB_GAINLF, r.flGainLF);
  g_efx.Effectf(g_effect, AL_EAXREVERB_DECAY_TIME, r.flDecayTime);
  g_efx.Effectf(g_effect, AL_EAXREVERB_DECAY_HFRATIO, r.flDecayHFRatio);
  g_efx.Effectf(g_effect, AL_EAXREVERB_DECAY_LFRATIO, r.flDecayLFRatio);
  g_efx.Effectf(g_effect, AL_EAXREVERB_REFLECTIONS_GAIN, r.flReflectionsGain);
  g_efx.Effectf(g_effect, AL_EAXREVERB_REFLECTIONS_DELAY, r.flReflectionsDelay);
  g_efx.Effectfv(g_effect, AL_EAXREVERB_REFLECTIONS_PAN, r.flReflectionsPan);
  g_efx.Effectf(g_effect, AL_EAXREVERB_LATE_REVERB_GAIN, r.flLateReverbGain);
  g_efx.Effectf(g_effect, AL_EAXREVERB_LATE_REVERB_DELAY, r.flLateReverbDelay);
  g_efx.Effectfv(g_effect, AL_EAXREVERB_LATE_REVERB_PAN, r.flLateReverbPan);
  g_efx.Effectf(g_effect, AL_EAXREVERB_ECHO_TIME, r.flEchoTime);
  g_efx.Effectf(g_effect, AL_EAXREVERB_ECHO_DEPTH, r.flEchoDepth);
  g_efx.Effectf(g_effect, AL_EAXREVERB_MODULATION_TIME, r.flModulationTime);
  g_efx.Effectf(g_effect, AL_EAXREVERB_MODULATION_DEPTH, r.flModulationDepth);
  g_efx.Effectf(g_effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, r.flAirAbsorptionGainHF);
  g_efx.Effectf(g_effect, AL_EAXREVERB_HFREFERENCE, r.flHFReference);
  g_efx.Effectf(g_effect, AL_EAXREVERB_LFREFERENCE, r.flLFReference);
  g_efx.Effectf(g_effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r.flRoomRolloffFactor);
  g_efx.Effecti(g_effect, AL_EAXREVERB_DECAY_HFLIMIT, r.iDecayHFLimit);
  // A slot takes a copy of the effect's parameters when it is attached, so this must come last and
  // be repeated after each change.
  g_efx.Sloti(g_slot, AL_EFFECTSLOT_EFFECT, ALint(g_effect));
}

// Returns 0 for anything but one or two channels. Any depth other than 8 maps to 16-bit, so Create
// checks the depth itself.
ALenum AlFormat(const WaveFormat& f) {
  if (f.channels == 1) return f.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  if (f.channels == 2) return f.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
  return 0;
}

}  // namespace

// Amplitude is 10^(dB / 20), hence the division by 2000: -600 mB gives about 0.5. The floor is
// exact silence, and values above zero are held at full gain because this layer never amplifies.
float GainFromMillibels(int32_t mB) {
  if (mB <= kVolumeMin) return 0.0f;
  if (mB >= 0) return 1.0f;
  return std::pow(10.0f, float(mB) / 2000.0f);
}

bool CreateDevice(const char* deviceName) {
  // A repeated call takes no further reference, so a single ReleaseDevice undoes any number of
  // calls.
  if (g_ready) return true;
  if (!al_output::Acquire(deviceName)) return false;
  g_ready = true;
  g_environment = -1;
  // Has to follow Acquire, as the extension check needs an open device.
  LoadEfx();
  if (g_efx.ok) {
    // AL keeps the first error until it is read, so an old one is cleared before the calls being
    // tested.
    alGetError();
    g_efx.GenEffects(1, &g_effect);
    g_efx.GenSlots(1, &g_slot);
    if (alGetError() != AL_NO_ERROR) g_efx.ok = false;
  }
  return true;
}

void ReleaseDevice() {
  if (!g_ready) return;
  if (g_efx.ok) {
    g_efx.DeleteSlots(1, &g_slot);
    g_efx.DeleteEffects(1, &g_effect);
  }
  g_slot = g_effect = 0;
  g_efx = Efx();
  g_ready = false;
  g_environment = -1;
  // Comes last: the slot and effect above can only be deleted while the context still exists.
  al_output::Release();
}

bool DeviceReady() { return g_ready; }
bool EfxAvailable() { return g_ready && g_efx.ok; }

bool SetListenerEnvironment(int environment) {
  // The limits match the 26 entries of kPresets. Without EFX a valid number is still stored and
  // reported as success.
  if (environment < 0 || environment > 25 || !g_ready) return false;
  g_environment = environment;
  if (g_efx.ok) ApplyPreset(kPresets[environment]);
  return true;
}

int ListenerEnvironment() { return g_environment; }

// One loaded sample: the AL buffer that every duplicate plays.
struct SoundBuffer::Sample {
  ALuint buffer = 0;
  uint32_t bytes = 0;
  ~Sample() {
    // If the output is already closed, the buffer went with its device and no AL call may be made.
    if (buffer && al_output::IsOpen()) alDeleteBuffers(1, &buffer);
    --g_liveSamples;
  }
};

int SoundBuffer::LiveSampleCount() { return g_liveSamples; }

SoundBufferPtr SoundBuffer::Create(const WaveFormat& format, const void* data, uint32_t bytes, uint32_t flags) {
  if (!g_ready || !data || bytes == 0) return nullptr;
  const ALenum alFormat = AlFormat(format);
  if (!alFormat || (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.samplesPerSecond == 0)
    return nullptr;
  // AL places only mono sounds in space; a stereo buffer would ignore its position.
  if ((flags & kCtrl3D) && format.channels != 1) return nullptr;
  // Whole frames only.
  bytes -= bytes % format.BlockAlign();
  if (bytes == 0) return nullptr;
  SoundBufferPtr b(new SoundBuffer());
  b->m_format = format;
  b->m_is3D = (flags & kCtrl3D) != 0;
  auto sample = std::make_shared<Sample>();
  // Paired with the decrement in ~Sample, which also runs when a failure below drops the sample.
  ++g_liveSamples;
  alGetError();
  alGenBuffers(1, &sample->buffer);
  alBufferData(sample->buffer, alFormat, data, ALsizei(bytes), ALsizei(format.samplesPerSecond));
  if (alGetError() != AL_NO_ERROR) return nullptr;
  sample->bytes = bytes;
  b->m_sample = std::move(sample);
  if (!b->MakeSource()) return nullptr;
  return b;
}

SoundBufferPtr SoundBuffer::Duplicate(uint32_t flags) const {
  if (!g_ready || !m_sample) return nullptr;
  if ((flags & kCtrl3D) && m_format.channels != 1) return nullptr;
  SoundBufferPtr b(new SoundBuffer());
  b->m_format = m_format;
  // A copy of a 3D buffer stays 3D whatever the flags say. Volume, pan, pitch and filter settings
  // are not carried over.
  b->m_is3D = (flags & kCtrl3D) != 0 || m_is3D;
  b->m_sample = m_sample;
  if (!b->MakeSource()) return nullptr;
  return b;
}

// Needs m_sample, m_format and m_is3D set beforehand. The new source starts at full gain on the
// listener, and with EFX it gets its own pair of filters.
bool SoundBuffer::MakeSource() {
  alGetError();
  alGenSources(1, &m_source);
  if (alGetError() != AL_NO_ERROR) {
    m_source = 0;
    return false;
  }
  alSourcei(m_source, AL_BUFFER, ALint(m_sample->buffer));
  alSourcef(m_source, AL_GAIN, 1.0f);
  if (m_is3D) {
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_source, AL_POSITION, 0, 0, 0);
  } else {
    // A 2D buffer sits on the listener: no placement, only a pan.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_source, AL_POSITION, 0, 0, 0);
  }
  if (g_efx.ok) {
    g_efx.GenFilters(1, &m_directFilter);
    g_efx.GenFilters(1, &m_sendFilter);
    g_efx.Filteri(m_directFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    g_efx.Filteri(m_sendFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    // Attaches the new filters at once, which for a 3D buffer also connects it to the reverb slot.
    ApplyFilters();
  }
  return true;
}

SoundBuffer::~SoundBuffer() {
  if (al_output::IsOpen()) {
    if (m_source) {
      alSourceStop(m_source);
      // The buffer is detached and the source deleted before m_sample is released, because AL
      // refuses to delete a buffer that a source still uses.
      alSourcei(m_source, AL_BUFFER, 0);
      alDeleteSources(1, &m_source);
    }
    if (g_efx.ok) {
      if (m_directFilter) g_efx.DeleteFilters(1, &m_directFilter);
      if (m_sendFilter) g_efx.DeleteFilters(1, &m_sendFilter);
    }
  }
}

uint32_t SoundBuffer::Bytes() const { return m_sample ? m_sample->bytes : 0; }

void SoundBuffer::Play(bool looping) {
  m_looping = looping;
  alSourcei(m_source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
  ALint state = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  // Calling alSourcePlay on a playing source would restart it from the beginning, so then only the
  // looping flag changes. A paused source goes on from where it was.
  if (state != AL_PLAYING) alSourcePlay(m_source);
}

void SoundBuffer::Stop() {
  ALint state = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  // Pausing instead of stopping keeps the position, so a later Play resumes there.
  if (state == AL_PLAYING) alSourcePause(m_source);
}

uint32_t SoundBuffer::GetStatus() const {
  ALint state = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) return 0;
  // The looping bit is reported only together with playing; a paused loop gives 0.
  return kStatusPlaying | (m_looping ? kStatusLooping : 0);
}

uint32_t SoundBuffer::GetCurrentPosition() const {
  ALint state = 0, offset = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  // A sound that ran to its end or never started reports 0; a paused one reports where it was
  // held.
  if (state == AL_STOPPED || state == AL_INITIAL) return 0;
  alGetSourcei(m_source, AL_BYTE_OFFSET, &offset);
  return offset > 0 ? uint32_t(offset) : 0;
}

void SoundBuffer::SetCurrentPosition(uint32_t bytes) {
  const uint32_t size = Bytes();
  if (size == 0) return;
  // Clamps into the data, then rounds down to a whole frame: in 1000 bytes of 16-bit stereo a
  // request for 1003 becomes 999 and then 996.
  bytes = std::min(bytes, size - 1);
  bytes -= bytes % m_format.BlockAlign();
  ALint state = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  // Only the source is rewound; the local state still says stopped. Offset 0 therefore needs
  // nothing more, and a larger one takes the last branch below.
  if (state == AL_STOPPED) alSourceRewind(m_source);
  if (state == AL_PLAYING || state == AL_PAUSED) {
    alSourcei(m_source, AL_BYTE_OFFSET, ALint(bytes));
  } else if (bytes > 0) {
    // Not started yet: start paused at the offset so that Play goes on from it.
    alSourcePlay(m_source);
    alSourcePause(m_source);
    alSourcei(m_source, AL_BYTE_OFFSET, ALint(bytes));
  }
}

void SoundBuffer::SetVolume(int32_t mB) {
  m_volume = std::clamp(mB, kVolumeMin, kVolumeMax);
  alSourcef(m_source, AL_GAIN, GainFromMillibels(m_volume));
}

void SoundBuffer::SetPan(int32_t pan) {
  m_pan = std::clamp(pan, -10000, 10000);
  // The value is stored in any case but has no effect on stereo or 3D buffers; for 3D it would
  // overwrite their position.
  if (m_is3D || m_format.channels != 1) return;
  // The side away from the pan loses |pan| mB; AL's pan law places the source
  // on the unit circle, so the angle is found from the two gains.
  const float weak = GainFromMillibels(-std::abs(m_pan));
  // Solves weak = (1 - |x|) / (1 + |x|) for x. Pan -2000 gives weak 0.1 and x = -0.9 / 1.1 =
  // -0.82, with z at -0.57. Pan 0 gives x 0 and z -1, straight ahead.
  const float x = (1.0f - weak) / (1.0f + weak) * (m_pan < 0 ? -1.0f : 1.0f);
  alSource3f(m_source, AL_POSITION, x, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - x * x)));
}

void SoundBuffer::SetFrequency(uint32_t hz) {
  m_frequency = hz;
  // Zero means the sample's own rate. Playing 22050 Hz data at 44100 gives pitch 2. The clamp
  // limits only the pitch; GetFrequency still returns the value asked for.
  const float pitch = hz == 0 ? 1.0f : float(hz) / float(m_format.samplesPerSecond);
  alSourcef(m_source, AL_PITCH, std::clamp(pitch, 0.01f, 10.0f));
}

uint32_t SoundBuffer::GetFrequency() const { return m_frequency ? m_frequency : m_format.samplesPerSecond; }

void SoundBuffer::SetPosition(float x, float y, float z) {
  // AL's z axis points backwards by default, so z is mirrored here and in SetVelocity. 2D buffers
  // are skipped because their position carries the pan.
  if (m_is3D) alSource3f(m_source, AL_POSITION, x, y, -z);
}

void SoundBuffer::SetVelocity(float x, float y, float z) {
  if (m_is3D) alSource3f(m_source, AL_VELOCITY, x, y, -z);
}

void SoundBuffer::SetOcclusion(int32_t mB) {
  // Levels are attenuations, so positive values are cut to 0. Each of these setters recomputes all
  // filter values from the stored fields, so their order does not matter.
  m_occlusion = std::clamp(mB, kVolumeMin, 0);
  ApplyFilters();
}
void SoundBuffer::SetOcclusionLFRatio(float r) {
  m_occlusionLF = std::clamp(r, 0.0f, 1.0f);
  ApplyFilters();
}
void SoundBuffer::SetOcclusionRoomRatio(float r) {
  m_occlusionRoom = std::clamp(r, 0.0f, 10.0f);
  ApplyFilters();
}
void SoundBuffer::SetObstruction(int32_t mB) {
  m_obstruction = std::clamp(mB, kVolumeMin, 0);
  ApplyFilters();
}
void SoundBuffer::SetObstructionLFRatio(float r) {
  m_obstructionLF = std::clamp(r, 0.0f, 1.0f);
  ApplyFilters();
}

// Occlusion muffles the direct path and the room send; obstruction only the
// direct path. A level L with low-frequency ratio k takes L x k off the whole
// band and the rest of L off the highs.
void SoundBuffer::ApplyFilters() {
  if (!g_efx.ok || !m_source) return;
  // Occlusion -2000 with ratio 0.25 and no obstruction gives 10^(-500 / 2000) = 0.56 for the whole
  // band.
  const float lowDirect =
      GainFromMillibels(int32_t(m_occlusion * m_occlusionLF)) * GainFromMillibels(int32_t(m_obstruction * m_obstructionLF));
  const float fullDirect = GainFromMillibels(m_occlusion) * GainFromMillibels(m_obstruction);
  g_efx.Filterf(m_directFilter, AL_LOWPASS_GAIN, lowDirect);
  // The high-frequency gain multiplies the overall gain, so it is the quotient: 0.1 / 0.56 = 0.18
  // in that example, leaving the highs at 0.1. The test avoids dividing by zero, and the cap keeps
  // rounding from passing the limit of 1.
  g_efx.Filterf(m_directFilter, AL_LOWPASS_GAINHF, lowDirect > 0 ? std::min(1.0f, fullDirect / lowDirect) : 0.0f);
  // A source copies the filter's settings when it is attached, so a changed filter must be
  // attached again to be heard.
  alSourcei(m_source, AL_DIRECT_FILTER, ALint(m_directFilter));
  // The room ratio can exceed 1 and so dampen the reverb more than the direct sound: -2000 at 1.5
  // is -3000 mB, a gain of about 0.03.
  const float room = GainFromMillibels(int32_t(m_occlusion * m_occlusionRoom));
  g_efx.Filterf(m_sendFilter, AL_LOWPASS_GAIN, room);
  g_efx.Filterf(m_sendFilter, AL_LOWPASS_GAINHF, 1.0f);
  // Only 3D buffers feed the reverb slot; 2D sounds stay dry.
  if (m_is3D && g_slot)
    alSource3i(m_source, AL_AUXILIARY_SEND_FILTER, ALint(g_slot), 0, ALint(m_sendFilter));
}

}  // namespace dsound
