// libFuzzer target of the sound files read from the game folder and saved
// games: effect-sound WAV files, streamed files (WAV and Ogg Vorbis through
// the sound-file library) and the saved level sound emitters. Any input must
// be read or refused without a crash or a read out of bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "SoundFixtures.h"
#include "platform/audio/audio.h"
#include "sound/SoundEmitters.h"
#include "sound/VoiceTable.h"
#include "sound/WaveFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ENGINE_FUZZ_SEEDS")) {
    fuzzseeds::WriteSeed(dir, "tone.wav", soundtest::ToneWav(441, 22050, 400));
    SoundEmitter e;
    std::snprintf(e.name, sizeof e.name, "music/x.ogg");
    uint8_t record[kSoundEmitterRecordSize];
    WriteEmitterRecord(e, record);
    std::string saved("\x01\0\0\0\x9c\x01\0\0", 8);
    saved.append(reinterpret_cast<const char*>(record), sizeof record);
    fuzzseeds::WriteSeed(dir, "emitters.sav", saved);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WaveData wave;
  if (ParseWave("fuzz.wav", data, size, wave) == WaveLoad::Ok) {
    const std::vector<std::pair<uint32_t, uint32_t>> pauses =
        FindPauses(wave.samples.data(), uint32_t(wave.samples.size()), wave.bitsPerSample);
    (void)pauses;
  }
  // A streamed file decoded to its end (at most a few blocks).
  if (auto stream = audio::SampleSource::OpenMemory(std::vector<uint8_t>(data, data + size), audio::FF_AUTODETECT,
                                                   "fuzz.ogg")) {
    std::vector<int16_t> block(size_t(1024) * size_t(stream->Channels()));
    for (int i = 0; i < 64 && stream->Read(block.data(), 1024) > 0; ++i) {
    }
  }
  if (size >= kSoundEmitterRecordSize) {
    SoundEmitter e;
    ReadEmitterRecord(data, e);
  }
  if (FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb")) {
    LoadSoundEmitters(f);
    std::fclose(f);
    FreeSoundEmitters();
  }
  return 0;
}
