/*
 * Turns a packaged sound file into sample data and, as a separate step, into a playable buffer.
 * LoadWaveFile vets the name, opens the resource and passes its bytes to ParseWave, which copies
 * the samples into the caller's WaveData. BufferFromWave later needs only that WaveData, not the
 * resource. ParseWave writes its output after the last check, so a refused file leaves it
 * unchanged.
 */
#include "sound/WaveFile.h"

#include <cstring>

#include "base/log/LogMgr.h"
#include "base/files/ResourceManager.h"
#include "platform/dsound/dsound.h"
#include "sound/SoundOcclusion.h"

namespace {

// Assembles bytes singly, so neither alignment nor host byte order matters: 44 AC 00 00 gives
// 44100.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

WaveLoad Refuse(const char* name, const char* why) {
  ENGINE_LOG(3, "Sound file %s refused: %s", name, why);
  return WaveLoad::Refused;
}

}  // namespace

bool SoundNameAllowed(const char* name) {
  if (!name || !*name) return false;
  const size_t n = strnlen(name, kSoundNameCapacity);
  if (n >= kSoundNameCapacity) return false;
  if (name[0] == '/' || name[0] == '\\' || (n > 1 && name[1] == ':')) return false;
  // Two dots count only at the start of a path part: "a/../b" is refused, "a..b" passes.
  for (size_t i = 0; i + 1 < n; ++i)
    if (name[i] == '.' && name[i + 1] == '.' && (i == 0 || name[i - 1] == '/' || name[i - 1] == '\\')) return false;
  return true;
}

WaveLoad ParseWave(const char* name, const uint8_t* b, size_t size, WaveData& out) {
  // Every fixed offset read below lies within these 44 bytes.
  if (size < 44) return Refuse(name, "shorter than its header");
  if (std::memcmp(b, "RIFF", 4) != 0 || Le16(b + 20) != 1)
    return Refuse(name, "Error wrong sound format, PCM 16-8 bit needed");
  const uint16_t bits = Le16(b + 34);
  if (bits != 8 && bits != 16) return Refuse(name, "Error compressed sound file, uncompressed needed");
  if (std::memcmp(b + 12, "fmt ", 4) != 0 || Le32(b + 16) != 16 || std::memcmp(b + 36, "data", 4) != 0)
    return Refuse(name, "extra chunks before the samples (only the plain 44-byte header is read)");
  const uint16_t channels = Le16(b + 22);
  const uint32_t rate = Le32(b + 24);
  if (channels < 1 || channels > 2 || rate == 0) return Refuse(name, "Error wrong sound format, PCM 16-8 bit needed");
  const uint32_t bytes = Le32(b + 40);
  // Subtracting from size cannot wrap after the first check, whereas adding 44 to bytes could. A
  // 1044-byte file may declare up to 1000 sample bytes; any bytes after them are ignored.
  if (bytes == 0 || bytes > size - 44) return Refuse(name, "wrong lenght of sound file");
  out.channels = channels;
  out.samplesPerSecond = rate;
  out.bitsPerSample = bits;
  out.samples.assign(b + 44, b + 44 + bytes);
  return WaveLoad::Ok;
}

std::unique_ptr<dsound::SoundBuffer> BufferFromWave(const WaveData& wave, bool is3D) {
  dsound::WaveFormat f;
  f.channels = wave.channels;
  f.samplesPerSecond = wave.samplesPerSecond;
  f.bitsPerSample = wave.bitsPerSample;
  auto b = dsound::SoundBuffer::Create(f, wave.samples.data(), uint32_t(wave.samples.size()),
                                       is3D && wave.channels == 1 ? dsound::SoundBuffer::kCtrl3D : 0);
  if (!b) return nullptr;
  // -10000 is DirectSound's lowest volume, so the caller must raise it to hear anything.
  b->SetVolume(-10000);
  b->SetPan(0);
  ResetBufferEax(b.get());
  return b;
}

WaveLoad LoadWaveFile(const char* name, WaveData& out) {
  if (!SoundNameAllowed(name)) return WaveLoad::Missing;
  ResourceManager* rm = GetResourceManager();
  ResourceFile* f = rm ? rm->Open(name) : nullptr;
  if (!f) return WaveLoad::Missing;
  const WaveLoad r =
      ParseWave(name, reinterpret_cast<const uint8_t*>(f->GetBuffer()), f->GetSize(), out);
  ResourceManager::Close(f);
  return r;
}
