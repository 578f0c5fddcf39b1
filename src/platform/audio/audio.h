// Streamed sounds on OpenAL Soft with libsndfile decoding: the calls the
// music, ambience, emitter and alarm-music code uses. A device is opened once;
// a sample source decodes a WAV or Ogg Vorbis file (from disk or from memory);
// a streamed sound plays a source through its own AL source and a small queue
// of buffers, refilled by the device's service thread (or, on the loopback
// test output, before every mixed block). Any number of streams may play at
// once. Positions are in sample frames of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio {

enum FileFormat { FF_AUTODETECT = 0, FF_WAV = 1, FF_OGG = 2 };

// A sample of -1 .. 1 as 16 bits, clamped at full scale (NaN gives 0).
int16_t SampleToInt16(float v);

// Decoder of one file: interleaved 16-bit frames.
class SampleSource {
 public:
  ~SampleSource();
  SampleSource(const SampleSource&) = delete;
  SampleSource& operator=(const SampleSource&) = delete;

  // Null when the file is missing, not of the given format or unreadable.
  static std::unique_ptr<SampleSource> OpenFile(const std::string& path, FileFormat format);
  static std::unique_ptr<SampleSource> OpenMemory(std::vector<uint8_t> bytes, FileFormat format,
                                                  const std::string& name);

  int Channels() const { return m_channels; }
  int SampleRate() const { return m_rate; }
  int64_t Frames() const { return m_frames; }
  const std::string& Name() const { return m_name; }
  // Reads up to `frames` frames; fewer at the end of the file; -1 when the
  // data is damaged (Error() then says why).
  int Read(int16_t* out, int frames);
  bool Seek(int64_t frame);
  int64_t Tell() const { return m_position; }
  const std::string& Error() const { return m_error; }

 private:
  struct Memory;
  SampleSource() = default;
  bool Init(FileFormat format);

  void* m_file = nullptr;  // SNDFILE*
  std::unique_ptr<Memory> m_memory;
  std::string m_name;
  std::string m_error;
  int m_channels = 0;
  int m_rate = 0;
  int64_t m_frames = 0;
  int64_t m_position = 0;
  std::vector<float> m_floats;
};

class Device;

class OutputStream {
 public:
  ~OutputStream();
  void play();
  // Pauses where it is: play goes on from there.
  void stop();
  bool isPlaying();
  // Position 0; playing streams go on from the start.
  void reset() { setPosition(0); }
  void setRepeat(bool repeat);
  bool getRepeat() const { return m_repeat; }
  // 0 silent .. 1 full.
  void setVolume(float volume);
  float getVolume() const { return m_volume; }
  // -1 left .. 1 right.
  void setPan(float pan);
  float getPan() const { return m_pan; }
  void setPosition(int64_t frame);
  int64_t getPosition();
  int64_t getLength() const;
  // Why the stream ended early (a damaged file), or empty.
  std::string error();

 private:
  friend class Device;
  explicit OutputStream(std::unique_ptr<SampleSource> source);
  void Refill();  // with the output lock held
  void StopQueue();
  int64_t PositionLocked();

  std::unique_ptr<SampleSource> m_source;
  unsigned m_al = 0;
  unsigned m_buffers[4] = {0, 0, 0, 0};
  std::vector<unsigned> m_free;
  // Start frame and length of each queued buffer, oldest first.
  std::vector<std::pair<int64_t, int>> m_queued;
  std::vector<int16_t> m_scratch;
  bool m_playing = false;
  bool m_repeat = false;
  bool m_atEnd = false;
  float m_volume = 1.0f;
  float m_pan = 0.0f;
  std::string m_error;
};

using OutputStreamPtr = std::shared_ptr<OutputStream>;

class Device {
 public:
  ~Device();
  // The output device (shared with the effect-sound layer); null without one.
  static std::shared_ptr<Device> Open(const char* name = nullptr);
  // A streamed sound of the source; null for a null source.
  OutputStreamPtr openSound(std::unique_ptr<SampleSource> source);
  // Refills every stream's queue (the service thread's step; tests may call it).
  void update();
  int StreamCount();

 private:
  Device() = default;
  std::mutex m_listLock;
  std::vector<std::weak_ptr<OutputStream>> m_streams;
  struct Thread;
  std::unique_ptr<Thread> m_thread;
};

using DevicePtr = std::shared_ptr<Device>;

// 16-bit PCM handed over block by block (a video's sound track), played on
// its own AL source of the shared output, one block after the other. The
// caller keeps the queue filled ahead of the listener.
class PcmStream {
 public:
  // Null without an open output (the caller plays silent), for other than 1
  // or 2 channels or a rate outside 1 .. 384000 Hz.
  static std::unique_ptr<PcmStream> Open(int channels, int rate);
  ~PcmStream();
  PcmStream(const PcmStream&) = delete;
  PcmStream& operator=(const PcmStream&) = delete;

  int Channels() const { return m_channels; }
  int Rate() const { return m_rate; }
  // Appends interleaved frames (silence with null samples).
  void Queue(const int16_t* samples, int frames);
  // Starts (or goes on with) the queue; a queue that ran dry starts again
  // with the next block.
  void Start();
  void Pause();
  // Stops and drops everything queued.
  void Flush();
  // 0 silent .. 1 full.
  void SetGain(float gain);
  // Seconds of queued sound not played yet.
  double QueuedSeconds();

 private:
  PcmStream() = default;
  void ReclaimLocked();
  unsigned m_al = 0;
  std::vector<unsigned> m_free;
  std::vector<std::pair<unsigned, int>> m_queued;  // buffer and frames, oldest first
  std::vector<int16_t> m_silence;
  int m_channels = 0;
  int m_rate = 0;
  bool m_started = false;
};

// Called with a message when a stream meets damaged data (the engine logs it).
void SetErrorHandler(void (*handler)(const std::string& message));

}  // namespace audio
