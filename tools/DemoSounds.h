// The demo's generated sounds: canonical PCM WAV effects (44-byte header),
// the guard's footsteps, the menu sounds, a bullet's flight and hit sounds,
// an explosion, and Ogg Vorbis music and ambience loops written with
// libsndfile. Everything is computed, nothing is sampled.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace demosounds {

constexpr int kRate = 22050;

// A sound as floats -1..1, `channels` interleaved.
struct Sound {
  int channels = 1;
  std::vector<float> samples;
};

inline Sound Make(double seconds, int channels, const std::function<void(int, double, float*)>& sample) {
  Sound s;
  s.channels = channels;
  const int frames = int(seconds * kRate);
  s.samples.resize(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i) sample(i, double(i) / kRate, &s.samples[size_t(i) * size_t(channels)]);
  return s;
}

// Deterministic noise -1..1.
struct Noise {
  uint32_t state = 22222;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23);
  }
};

inline void MakeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
}

// A WAV of 16-bit PCM with the plain 44-byte header the engine reads.
inline bool WriteWav(const std::string& path, const Sound& s) {
  MakeFolder(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t bytes = uint32_t(s.samples.size() * 2), block = uint32_t(2 * s.channels);
  auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(uint16_t(s.channels));
  u32(kRate);
  u32(kRate * block);
  u16(uint16_t(block));
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (float v : s.samples) {
    const int16_t x = int16_t(std::lround(std::max(-1.0f, std::min(1.0f, v)) * 32000.0f));
    std::fwrite(&x, 2, 1, f);
  }
  return std::fclose(f) == 0;
}

inline bool WriteOgg(const std::string& path, const Sound& s) {
  MakeFolder(path);
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = s.channels;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  double quality = 0.3;
  sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  const sf_count_t frames = sf_count_t(s.samples.size() / size_t(s.channels));
  const bool ok = sf_writef_float(f, s.samples.data(), frames) == frames;
  return sf_close(f) == 0 && ok;
}

inline float Envelope(double t, double attack, double length) {
  if (t < attack) return float(t / attack);
  return float(std::exp(-(t - attack) * 6.0 / length));
}

// A plucked note: a few harmonics under a fast decay.
inline float Pluck(double t, double hz, double length) {
  if (t < 0 || t > length) return 0.0f;
  const double w = 2 * M_PI * hz * t;
  return Envelope(t, 0.01, length) * float(0.6 * std::sin(w) + 0.25 * std::sin(2 * w) + 0.1 * std::sin(3 * w));
}

// A music loop: a bass line and an arpeggio over four chords (Hz of roots).
inline Sound MusicLoop(double seconds, const std::vector<double>& roots, double beat) {
  return Make(seconds, 2, [&](int, double t, float* out) {
    const double bar = seconds / double(roots.size());
    const size_t chord = std::min(roots.size() - 1, size_t(t / bar));
    const double root = roots[chord], inBar = t - double(chord) * bar;
    float bass = 0.5f * Pluck(std::fmod(inBar, beat * 2), root / 2, beat * 2);
    const int step = int(inBar / beat) % 4;
    static const double kSteps[4] = {1.0, 1.25, 1.5, 2.0};
    float arp = 0.35f * Pluck(std::fmod(inBar, beat), root * kSteps[step], beat);
    out[0] = 0.7f * (bass + arp * 0.8f);
    out[1] = 0.7f * (bass * 0.9f + arp);
  });
}

// A voice-like line: a buzzing pitch (a sum of harmonics) shaped by two
// moving resonances, cut into syllables, with a falling intonation.
inline Sound VoiceLine(double seconds, double pitch, int syllables) {
  return Make(seconds, 1, [=](int, double t, float* o) {
    const double syllable = seconds / syllables;
    const double inSyllable = std::fmod(t, syllable) / syllable;
    const float gate = float(std::sin(M_PI * inSyllable));
    const double f0 = pitch * (1.1 - 0.2 * t / seconds) * (1.0 + 0.03 * std::sin(2 * M_PI * 5 * t));
    const int index = int(t / syllable);
    const double formant1 = 500 + 250 * ((index * 7) % 3), formant2 = 1200 + 500 * ((index * 5) % 3);
    double v = 0;
    for (int h = 1; h <= 24; ++h) {
      const double f = f0 * h;
      const double gain = 1.0 / (1.0 + std::pow((f - formant1) / 150.0, 2)) +
                          0.5 / (1.0 + std::pow((f - formant2) / 200.0, 2));
      v += gain * std::sin(2 * M_PI * f * t);
    }
    o[0] = 0.12f * gate * gate * float(v);
  });
}

// A breath: softened noise swelling in and out, `loud` scaling it (heavier
// breaths are louder and quicker).
inline Sound Breath(Noise& noise, double seconds, float loud, float softness) {
  float soft = 0.0f;
  return Make(seconds, 1, [&noise, soft, seconds, loud, softness](int, double t, float* o) mutable {
    soft += softness * (noise.Next() - soft);
    const float swell = float(std::sin(M_PI * t / seconds));
    o[0] = loud * swell * swell * soft;
  });
}

// The demo level's dialog voice and the hero's five breaths (light first,
// heavy second).
inline bool WriteDialogAndBreathSounds(const std::string& folder, Noise& noise) {
  bool ok = WriteWav(folder + "/sounds/persons/dialogs/0001.wav", VoiceLine(3.2, 140.0, 7));
  const struct {
    double seconds;
    float loud, softness;
  } breaths[5] = {{1.2, 1.2f, 0.15f}, {0.7, 1.4f, 0.25f}, {1.0, 1.0f, 0.12f}, {0.9, 1.4f, 0.18f},
                  {0.8, 1.2f, 0.2f}};
  for (int i = 0; i < 5; ++i)
    ok = ok && WriteWav(folder + "/sounds/persons/voices_hero/special/dih_0" + std::to_string(i + 1) + ".wav",
                        Breath(noise, breaths[i].seconds, breaths[i].loud, breaths[i].softness));
  return ok;
}

// Writes every demo sound under `folder`; false on the first failure.
inline bool WriteAll(const std::string& folder) {
  Noise noise;
  bool ok = true;
  // The guard's footsteps and jump: short thumps of low tone and noise.
  for (int i = 1; i <= 4; ++i) {
    const double hz = 70 + 12 * i;
    ok = ok && WriteWav(folder + "/sounds/persons/hero/steps/global/step_0" + std::to_string(i) + ".wav",
                        Make(0.12, 1, [&](int, double t, float* o) {
                          o[0] = Envelope(t, 0.004, 0.08) * float(0.8 * std::sin(2 * M_PI * hz * t) +
                                                                  0.3 * noise.Next());
                        }));
  }
  ok = ok && WriteWav(folder + "/sounds/persons/hero/steps/global/jump.wav", Make(0.2, 1, [&](int, double t, float* o) {
                        o[0] = Envelope(t, 0.005, 0.15) * float(std::sin(2 * M_PI * 60 * t) + 0.2 * noise.Next());
                      }));
  // The menu's interface sounds: short blips of their own pitches.
  const char* menu[] = {"cancel2", "Bott1", "Bott2", "galka_on", "galka_off", "line1", "line2", "click1",
                        "08x_Base_Panel_off", "08x_Map_on", "08x_Map_off", "scream"};
  int n = 0;
  for (const char* name : menu) {
    const double hz = 440.0 * std::pow(2.0, double(n++) / 6.0);
    ok = ok && WriteWav(folder + "/sounds/menu/" + name + ".wav", Make(0.1, 1, [&](int, double t, float* o) {
                          o[0] = 0.5f * Envelope(t, 0.003, 0.08) * float(std::sin(2 * M_PI * hz * t));
                        }));
  }
  // Fixed effect sounds of every level.
  auto blip = [&](double hz, double length) {
    return Make(length, 1, [=](int, double t, float* o) {
      o[0] = 0.5f * Envelope(t, 0.005, length) * float(std::sin(2 * M_PI * hz * t));
    });
  };
  ok = ok && WriteWav(folder + "/sounds/predmet/pickup/mag4.wav", blip(880, 0.15));
  ok = ok && WriteWav(folder + "/sounds/persons/voices_hero/water_splash.wav",
                      Make(0.4, 1, [&](int, double t, float* o) { o[0] = Envelope(t, 0.01, 0.3) * 0.5f * noise.Next(); }));
  ok = ok && WriteWav(folder + "/sounds/persons/voices_hero/underwater_stereo_l.wav",
                      Make(1.0, 2, [&](int, double t, float* o) {
                        o[0] = o[1] = 0.2f * float(std::sin(2 * M_PI * 90 * t)) * (0.6f + 0.4f * noise.Next());
                      }));
  ok = ok && WriteWav(folder + "/sounds/predmet/mine/mina_jump.wav", blip(300, 0.2));
  // A bullet's flight: a quiet whoosh of softened noise, looped (its swell
  // ends where it began); two variants.
  for (int v = 0; v < 2; ++v) {
    float soft = 0.0f;
    const double period = 0.125 + 0.0625 * v;
    ok = ok && WriteWav(folder + "/sounds/predmet/zar_9mm/bfly/bfly_0" + std::to_string(v) + ".wav",
                        Make(period * 4, 1, [&](int, double t, float* o) {
                          soft += 0.08f * (noise.Next() - soft);
                          o[0] = soft * (0.5f + 0.4f * float(std::sin(2 * M_PI * t / period)));
                        }));
  }
  // Bullet hits, two variants per step-sound name of the demo's materials
  // (DemoPhysics.h): a click over a short knock, pitched by the surface.
  const struct {
    const char* name;
    double hz;
  } surfaces[] = {{"UNKNOWN", 500}, {"CONCRETE", 900}, {"WOOD", 320}};
  for (const auto& s : surfaces)
    for (int v = 0; v < 2; ++v) {
      const double hz = s.hz * (1.0 + 0.15 * v);
      ok = ok && WriteWav(folder + "/sounds/predmet/zar_9mm/steps/" + s.name + "/hit_0" + std::to_string(v) + ".wav",
                          Make(0.15, 1, [&](int, double t, float* o) {
                            o[0] = Envelope(t, 0.001, 0.05) * float(0.5 * std::sin(2 * M_PI * hz * t) +
                                                                    0.4 * noise.Next());
                          }));
    }
  // An explosion: a noise burst whose low rumble outlasts its crack.
  float rumble = 0.0f;
  ok = ok && WriteWav(folder + "/sounds/predmet/explosion/explosion_01.wav", Make(1.0, 1, [&](int, double t, float* o) {
                        const float n = noise.Next();
                        rumble += 0.05f * (n - rumble);
                        o[0] = Envelope(t, 0.003, 0.12) * 0.5f * n + Envelope(t, 0.01, 0.6) * 3.0f * rumble;
                      }));
  // Music: the menu loop, the level's loop and the level-completed piece.
  ok = ok && WriteOgg(folder + "/music/menu.ogg", MusicLoop(4.0, {220.0, 174.6, 196.0, 164.8}, 0.25));
  ok = ok && WriteOgg(folder + "/music/demo.ogg", MusicLoop(6.0, {146.8, 174.6, 130.8, 196.0}, 0.1875));
  ok = ok && WriteOgg(folder + "/music/demo_fight.ogg", MusicLoop(4.0, {110.0, 103.8, 98.0, 92.5}, 0.125));
  ok = ok && WriteOgg(folder + "/music/level_perfect.ogg", MusicLoop(2.0, {261.6, 392.0}, 0.125));
  // The final titles, played while the credits run.
  ok = ok && WriteOgg(folder + "/sounds/Tracks/final_titres.ogg", MusicLoop(8.0, {196.0, 246.9, 220.0, 261.6}, 0.1875));
  // The level ambience: wind-like filtered noise over a low hum.
  float low = 0.0f;
  ok = ok && WriteOgg(folder + "/sounds/ambient/demo_wind.ogg", Make(5.0, 1, [&](int, double t, float* o) {
                        low += 0.02f * (noise.Next() - low);
                        const float swell = 0.6f + 0.4f * float(std::sin(2 * M_PI * t / 5.0));
                        o[0] = 2.5f * low * swell + 0.08f * float(std::sin(2 * M_PI * 55 * t));
                      }));
  // The pistol's shot (weapon sound set 0, the set of a weapon without one):
  // a sharp crack of noise over a short low thump.
  float thump = 0.0f;
  ok = ok && WriteWav(folder + "/sounds/persons/weapon/0000/fire_00.wav", Make(0.5, 1, [&](int, double t, float* o) {
                        const float n = noise.Next();
                        thump += 0.1f * (n - thump);
                        o[0] = Envelope(t, 0.002, 0.25) * 0.6f * n + Envelope(t, 0.005, 0.3) * 2.0f * thump;
                      }));
  ok = ok && WriteDialogAndBreathSounds(folder, noise);
  // The alarm music settings: the demo level's combat track.
  MakeFolder(folder + "/scripts/AlarmMusic.xml");
  if (FILE* f = std::fopen((folder + "/scripts/AlarmMusic.xml").c_str(), "wb")) {
    std::fputs("<AlarmMusic>\n  <demo sound1=\"music/demo_fight.ogg\" VolumeUpSpeed=\"20\" VolumeDownSpeed=\"5\" "
               "PlayTime=\"8\"/>\n</AlarmMusic>\n",
               f);
    ok = std::fclose(f) == 0 && ok;
  } else {
    ok = false;
  }
  return ok;
}

}  // namespace demosounds
