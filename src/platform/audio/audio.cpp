/*
 * Plays sound through OpenAL in two ways: OutputStream decodes a SampleSource block by block, and
 * PcmStream queues samples its caller hands in. Device drives the first kind: its thread, or the
 * render hook in loopback mode, calls update, which has live streams take back played buffers and
 * decode more. PcmStream has no such driver and reclaims buffers when Queue or QueuedSeconds is
 * called. AL calls run under al_output::Lock; Refill, StopQueue, the OutputStream constructor and
 * methods ending in Locked expect it to be held already.
 */
#include "platform/audio/audio.h"

#include <AL/al.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "platform/dsound/al_output.h"

namespace audio {
namespace {

constexpr int kBufferFrames = 4096;
void (*g_errorHandler)(const std::string&) = nullptr;
Device* g_loopbackDevice = nullptr;

// Refill calls this with the output lock held, possibly on the device thread. The handler must not
// call stream methods that take the lock, as a std::mutex cannot be locked twice by one thread.
void ReportError(const std::string& message) {
  if (g_errorHandler) g_errorHandler(message);
}

// Takes the buffers the source has played off its queue into `free`; the
// oldest entries of `queued` (one per queued buffer) go with them.
template <class Entry>
void UnqueuePlayed(unsigned source, std::vector<unsigned>& free, std::vector<Entry>& queued) {
  // AL returns buffers in the order they were queued, so the front entry of queued belongs to the
  // buffer just removed. The two lists must stay in step for positions to be right.
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0 && !queued.empty()) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source, 1, &b);
    free.push_back(b);
    queued.erase(queued.begin());
  }
}

}  // namespace

void SetErrorHandler(void (*handler)(const std::string&)) { g_errorHandler = handler; }

// Scales by 32768 and limits at both ends: 0.5 gives 16384, 1.0 gives 32767 and -1.0 gives -32768.
// NaN becomes silence, since no comparison would catch it.
int16_t SampleToInt16(float v) {
  if (std::isnan(v)) return 0;
  if (v <= -1.0f) return -32768;
  if (v >= 32767.0f / 32768.0f) return 32767;
  return int16_t(std::lrint(v * 32768.0f));
}

// ---- SampleSource ----

struct SampleSource::Memory {
  std::vector<uint8_t> bytes;
  sf_count_t position = 0;
  static sf_count_t Length(void* user) { return sf_count_t(static_cast<Memory*>(user)->bytes.size()); }
  // The end itself is a valid target, from which Read gives 0. A target outside the data gives -1
  // and leaves the position alone.
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<Memory*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : sf_count_t(m->bytes.size());
    const sf_count_t target = base + offset;
    if (target < 0 || target > sf_count_t(m->bytes.size())) return -1;
    m->position = target;
    return target;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* user) {
    auto* m = static_cast<Memory*>(user);
    // A read near the end is cut to what is left: with 100 bytes, position 90 and a count of 64,
    // it gives 10.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, sf_count_t(m->bytes.size()) - m->position));
    if (n > 0) std::memcpy(out, m->bytes.data() + m->position, size_t(n));
    m->position += n;
    return n;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* user) { return static_cast<Memory*>(user)->position; }
};

SampleSource::~SampleSource() {
  // The file is closed in the destructor's body, while m_memory still exists for the library's
  // callbacks.
  if (m_file) sf_close(static_cast<SNDFILE*>(m_file));
}

// Checks what the library really found against the format the caller asked for, then stores
// channels, rate and length. One or two channels are required, because the buffers are later
// filled as mono or stereo.
bool SampleSource::Init(FileFormat format) {
  SNDFILE* f = static_cast<SNDFILE*>(m_file);
  if (!f) return false;
  SF_INFO got;
  std::memset(&got, 0, sizeof(got));
  sf_command(f, SFC_GET_CURRENT_SF_INFO, &got, sizeof(got));
  const int major = got.format & SF_FORMAT_TYPEMASK;
  if (format == FF_WAV && major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) return false;
  if (format == FF_OGG && major != SF_FORMAT_OGG) return false;
  if (got.channels < 1 || got.channels > 2 || got.samplerate <= 0) return false;
  m_channels = got.channels;
  m_rate = got.samplerate;
  m_frames = got.frames;
  return true;
}

std::unique_ptr<SampleSource> SampleSource::OpenFile(const std::string& path, FileFormat format) {
  std::unique_ptr<SampleSource> s(new SampleSource());
  SF_INFO info;
  std::memset(&info, 0, sizeof(info));
  s->m_file = sf_open(path.c_str(), SFM_READ, &info);
  s->m_name = path;
  // On failure the unique_ptr destroys the source, which closes the file if it was opened.
  if (!s->Init(format)) return nullptr;
  return s;
}

std::unique_ptr<SampleSource> SampleSource::OpenMemory(std::vector<uint8_t> bytes, FileFormat format,
                                                       const std::string& name) {
  std::unique_ptr<SampleSource> s(new SampleSource());
  s->m_memory = std::make_unique<Memory>();
  s->m_memory->bytes = std::move(bytes);
  static SF_VIRTUAL_IO io = {&Memory::Length, &Memory::Seek, &Memory::Read, &Memory::Write, &Memory::Tell};
  SF_INFO info;
  std::memset(&info, 0, sizeof(info));
  // The library keeps this pointer and uses it in later reads. Memory lives on the heap under
  // m_memory, so its address holds for as long as the source does.
  s->m_file = sf_open_virtual(&io, SFM_READ, &info, s->m_memory.get());
  s->m_name = name;
  if (!s->Init(format)) return nullptr;
  return s;
}

// Returns the frames decoded, 0 at the end and -1 on an error with the text in m_error. The
// position advances only on success.
int SampleSource::Read(int16_t* out, int frames) {
  SNDFILE* f = static_cast<SNDFILE*>(m_file);
  // Read as floats and clamp: the library's own 16-bit read wraps decoded
  // Vorbis peaks beyond full scale to the other sign, and gives float WAV
  // data unscaled (silence).
  if (frames <= 0) return 0;
  m_floats.resize(size_t(frames) * size_t(m_channels));
  const sf_count_t n = sf_readf_float(f, m_floats.data(), frames);
  for (size_t i = 0, count = size_t(std::max<sf_count_t>(n, 0)) * size_t(m_channels); i < count; ++i)
    out[i] = SampleToInt16(m_floats[i]);
  if (n < frames && sf_error(f) != SF_ERR_NO_ERROR) {
    m_error = sf_strerror(f);
    return -1;
  }
  // With 10000 frames promised and 9000 present, the read after frame 9000 gives nothing while the
  // position is below 10000, so it is an error and not a normal end.
  if (n <= 0 && m_position < m_frames) {
    // The header promised more frames than the data holds.
    m_error = "stream data ends early";
    return -1;
  }
  m_position += n;
  return int(n);
}

bool SampleSource::Seek(int64_t frame) {
  // A frame outside the stream is pulled to the nearest end; at m_frames the next Read gives 0.
  frame = std::clamp<int64_t>(frame, 0, m_frames);
  if (sf_seek(static_cast<SNDFILE*>(m_file), frame, SEEK_SET) < 0) return false;
  m_position = frame;
  return true;
}

// ---- OutputStream ----

OutputStream::OutputStream(std::unique_ptr<SampleSource> source) : m_source(std::move(source)) {
  // The caller holds the output lock. Four buffers of 4096 frames are about 0.37 seconds at 44100
  // Hz, which is how long playback survives without a refill.
  alGenSources(1, &m_al);
  alGenBuffers(4, m_buffers);
  m_free.assign(m_buffers, m_buffers + 4);
  alSourcei(m_al, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(m_al, AL_POSITION, 0, 0, 0);
  alSourcef(m_al, AL_GAIN, 1.0f);
  m_scratch.resize(size_t(kBufferFrames) * size_t(m_source->Channels()));
}

OutputStream::~OutputStream() {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  // Once the output is closed there is no context to make AL calls in, so the cleanup is skipped.
  if (!al_output::IsOpen()) return;
  alSourceStop(m_al);
  // The buffers must be detached before they are deleted, as AL refuses to delete one that is
  // still in use.
  alSourcei(m_al, AL_BUFFER, 0);
  alDeleteSources(1, &m_al);
  alDeleteBuffers(4, m_buffers);
}

// Takes back played buffers, fills the free ones, restarts the source if needed and ends playback
// once all is heard. Does nothing while the stream is stopped.
void OutputStream::Refill() {
  if (!m_playing) return;
  UnqueuePlayed(m_al, m_free, m_queued);
  const int channels = m_source->Channels();
  while (!m_free.empty() && !m_atEnd) {
    // Taken before the read, so the queued entry knows which source frame its buffer starts with;
    // PositionLocked depends on this.
    const int64_t start = m_source->Tell();
    int n = m_source->Read(m_scratch.data(), kBufferFrames);
    if (n < 0) {
      m_error = m_source->Name() + ": " + m_source->Error();
      ReportError(m_error);
      // An error is treated as the end: blocks already queued still play, then the stream stops.
      m_atEnd = true;
      break;
    }
    if (n == 0) {
      // The test start > 0 asks for progress since the beginning. A source that gives nothing at
      // frame 0 ends here and is not rewound again and again.
      if (m_repeat && m_source->Frames() > 0 && start > 0) {
        m_source->Seek(0);
        continue;
      }
      m_atEnd = true;
      break;
    }
    if (channels == 2 && m_pan != 0.0f) {
      // Only the side away from the pan gets quieter: 0.5 gives left 0.5 and right 1. The samples
      // themselves are changed, so a new pan is heard from the next buffer filled, not in those
      // already queued.
      const float left = std::min(1.0f, 1.0f - m_pan), right = std::min(1.0f, 1.0f + m_pan);
      for (int i = 0; i < n; ++i) {
        m_scratch[size_t(2 * i)] = int16_t(m_scratch[size_t(2 * i)] * left);
        m_scratch[size_t(2 * i + 1)] = int16_t(m_scratch[size_t(2 * i + 1)] * right);
      }
    }
    const ALuint b = m_free.back();
    m_free.pop_back();
    alBufferData(b, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m_scratch.data(),
                 ALsizei(n * channels * 2), m_source->SampleRate());
    alSourceQueueBuffers(m_al, 1, &b);
    m_queued.emplace_back(start, n);
  }
  ALint state = 0;
  alGetSourcei(m_al, AL_SOURCE_STATE, &state);
  // AL stops a source whose queue has run dry, so it is started again here. The played buffers
  // were removed above and are not heard twice.
  if (!m_queued.empty() && state != AL_PLAYING) alSourcePlay(m_al);
  // At the end of the data the last buffers may still be sounding, so playback ends only when the
  // queue is empty too.
  if (m_queued.empty() && m_atEnd) {
    // Played out: stopped and back at the start.
    StopQueue();
    m_playing = false;
    m_source->Seek(0);
    m_atEnd = false;
  }
}

void OutputStream::StopQueue() {
  alSourceStop(m_al);
  // Detaching needs a stopped source and drops the whole queue at once, after which all four
  // buffers are free again.
  alSourcei(m_al, AL_BUFFER, 0);
  m_queued.clear();
  m_free.assign(m_buffers, m_buffers + 4);
}

int64_t OutputStream::PositionLocked() {
  // The source has been decoded ahead of what is heard, so its own position is right only with
  // nothing queued. Otherwise the front block gives the base: start 8192 and offset 1000 make
  // 9192.
  if (m_queued.empty()) return m_source->Tell();
  ALint offset = 0;
  alGetSourcei(m_al, AL_SAMPLE_OFFSET, &offset);
  return m_queued.front().first + std::clamp<int64_t>(offset, 0, m_queued.front().second);
}

void OutputStream::play() {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  m_playing = true;
  Refill();
}

void OutputStream::stop() {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  if (!m_playing) return;
  // The heard position must be read before StopQueue clears the entries. Seeking back to it lets
  // play resume there and not at the point decoding had reached.
  const int64_t position = PositionLocked();
  StopQueue();
  m_source->Seek(position);
  m_atEnd = false;
  m_playing = false;
}

bool OutputStream::isPlaying() {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  return m_playing;
}

void OutputStream::setRepeat(bool repeat) {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  m_repeat = repeat;
}

void OutputStream::setVolume(float volume) {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  m_volume = std::clamp(volume, 0.0f, 1.0f);
  alSourcef(m_al, AL_GAIN, m_volume);
}

void OutputStream::setPan(float pan) {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  m_pan = std::clamp(pan, -1.0f, 1.0f);
  // A mono source is panned by moving it on a circle of radius 1, so its distance stays the same:
  // 0.6 gives (0.6, 0, -0.8). Stereo is panned in Refill.
  if (m_source->Channels() == 1)
    alSource3f(m_al, AL_POSITION, m_pan, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - m_pan * m_pan)));
}

void OutputStream::setPosition(int64_t frame) {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  // Buffers decoded from the old position are thrown away first. On a stopped stream Refill
  // returns at once and only the position changes.
  StopQueue();
  m_source->Seek(frame);
  m_atEnd = false;
  Refill();
}

int64_t OutputStream::getPosition() {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  return PositionLocked();
}

// Needs no lock: the length is set when the source is opened, before the stream exists.
int64_t OutputStream::getLength() const { return m_source->Frames(); }

std::string OutputStream::error() {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  return m_error;
}

// ---- PcmStream ----

namespace {
// Blocks queued at once at most: a caller that never lets the queue play
// cannot grow it without bound.
constexpr size_t kMaxPcmBlocks = 512;
}  // namespace

std::unique_ptr<PcmStream> PcmStream::Open(int channels, int rate) {
  if (channels < 1 || channels > 2 || rate < 1 || rate > 384000) return nullptr;
  // The output is acquired before the object is made, because the destructor releases it in any
  // case.
  if (!al_output::AcquireIfOpen()) return nullptr;
  std::unique_ptr<PcmStream> s(new PcmStream());
  s->m_channels = channels;
  s->m_rate = rate;
  // Declared after s, so on the early return the lock is freed before the destructor of s takes
  // it.
  std::lock_guard<std::mutex> lock(al_output::Lock());
  // Clears an older error, so the check below reports on alGenSources alone.
  alGetError();
  alGenSources(1, &s->m_al);
  if (alGetError() != AL_NO_ERROR) {
    s->m_al = 0;
    return nullptr;  // the destructor lets the output go
  }
  alSourcei(s->m_al, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(s->m_al, AL_POSITION, 0, 0, 0);
  alSourcef(s->m_al, AL_GAIN, 1.0f);
  return s;
}

PcmStream::~PcmStream() {
  {
    // The inner block ends the lock before the output is released. The source goes first, as its
    // queue still holds buffers; then queued and free ones are deleted together.
    std::lock_guard<std::mutex> lock(al_output::Lock());
    if (m_al) {
      alSourceStop(m_al);
      alSourcei(m_al, AL_BUFFER, 0);
      alDeleteSources(1, &m_al);
    }
    for (auto& q : m_queued) m_free.push_back(q.first);
    if (!m_free.empty()) alDeleteBuffers(ALsizei(m_free.size()), m_free.data());
  }
  al_output::Release();
}

void PcmStream::ReclaimLocked() { UnqueuePlayed(m_al, m_free, m_queued); }

void PcmStream::Queue(const int16_t* samples, int frames) {
  if (frames <= 0) return;
  const size_t count = size_t(frames) * size_t(m_channels);
  if (!samples) {
    // Null samples mean silence of the given length. The zero block grows to the largest size
    // asked for and is reused.
    if (m_silence.size() < count) m_silence.assign(count, 0);
    samples = m_silence.data();
  }
  std::lock_guard<std::mutex> lock(al_output::Lock());
  ReclaimLocked();
  // With the queue full the new block is dropped without notice. Played blocks were reclaimed just
  // before, so only waiting ones count.
  if (m_queued.size() >= kMaxPcmBlocks) return;
  ALuint b = 0;
  if (!m_free.empty()) {
    b = m_free.back();
    m_free.pop_back();
  } else {
    alGetError();
    alGenBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) return;
  }
  alBufferData(b, m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples, ALsizei(count * 2), m_rate);
  alSourceQueueBuffers(m_al, 1, &b);
  m_queued.emplace_back(b, frames);
  ALint state = 0;
  alGetSourcei(m_al, AL_SOURCE_STATE, &state);
  // Starts playback once Start was called, and again after the queue ran dry. While paused, blocks
  // only gather.
  if (m_started && state != AL_PLAYING) alSourcePlay(m_al);
}

void PcmStream::Start() {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  m_started = true;
  ALint state = 0;
  alGetSourcei(m_al, AL_SOURCE_STATE, &state);
  // With an empty queue only the flag is set, and the next Queue call begins playback.
  if (!m_queued.empty() && state != AL_PLAYING) alSourcePlay(m_al);
}

void PcmStream::Pause() {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  // The flag is cleared so that a later Queue does not set the paused source going.
  m_started = false;
  alSourcePause(m_al);
}

void PcmStream::Flush() {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  // After a flush the stream stays silent until Start is called again. The buffers go back to the
  // free list for reuse.
  m_started = false;
  alSourceStop(m_al);
  alSourcei(m_al, AL_BUFFER, 0);
  for (auto& q : m_queued) m_free.push_back(q.first);
  m_queued.clear();
}

void PcmStream::SetGain(float gain) {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  alSourcef(m_al, AL_GAIN, std::clamp(gain, 0.0f, 1.0f));
}

double PcmStream::QueuedSeconds() {
  std::lock_guard<std::mutex> lock(al_output::Lock());
  ReclaimLocked();
  int64_t frames = 0;
  for (auto& q : m_queued) frames += q.second;
  ALint state = 0, offset = 0;
  alGetSourcei(m_al, AL_SOURCE_STATE, &state);
  // The part of the front block already heard is taken off. Two blocks of 480 frames at 48000 Hz
  // with offset 120 leave 840 frames, or 0.0175 seconds.
  if (!m_queued.empty() && (state == AL_PLAYING || state == AL_PAUSED)) {
    alGetSourcei(m_al, AL_SAMPLE_OFFSET, &offset);
    frames -= std::clamp<int64_t>(offset, 0, m_queued.front().second);
  }
  return double(frames) / m_rate;
}

// ---- Device ----

struct Device::Thread {
  std::thread thread;
  std::mutex m;
  std::condition_variable cv;
  bool stop = false;
};

std::shared_ptr<Device> Device::Open(const char* name) {
  const bool loopback = al_output::IsLoopback();
  if (!al_output::Acquire(name)) return nullptr;
  std::shared_ptr<Device> d(new Device());
  // In loopback mode the render hook refills the streams, so no thread is started and refills keep
  // pace with rendering.
  if (loopback) {
    g_loopbackDevice = d.get();
    al_output::SetRenderHook([] {
      if (g_loopbackDevice) g_loopbackDevice->update();
    });
  } else {
    // The Thread object must be in place before the thread starts, because the thread reads it
    // through self. A plain pointer is captured: a shared one would keep the device alive and its
    // destructor from running.
    d->m_thread = std::make_unique<Thread>();
    Device* self = d.get();
    d->m_thread->thread = std::thread([self] {
      Thread& t = *self->m_thread;
      std::unique_lock<std::mutex> lock(t.m);
      while (!t.stop) {
        // The lock is released during update, so the destructor can set stop without waiting for a
        // refill.
        lock.unlock();
        self->update();
        lock.lock();
        t.cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return t.stop; });
      }
    });
  }
  return d;
}

Device::~Device() {
  if (m_thread) {
    {
      std::lock_guard<std::mutex> lock(m_thread->m);
      m_thread->stop = true;
    }
    m_thread->cv.notify_all();
    // The thread is joined before the output is released, so no update can still be using it.
    m_thread->thread.join();
  }
  if (g_loopbackDevice == this) {
    g_loopbackDevice = nullptr;
    al_output::SetRenderHook(nullptr);
  }
  al_output::Release();
}

OutputStreamPtr Device::openSound(std::unique_ptr<SampleSource> source) {
  if (!source) return nullptr;
  OutputStreamPtr s;
  {
    std::lock_guard<std::mutex> lock(al_output::Lock());
    // The constructor makes AL calls without locking, so the lock is taken here and dropped before
    // m_listLock.
    s.reset(new OutputStream(std::move(source)));
  }
  std::lock_guard<std::mutex> lock(m_listLock);
  // The list holds weak references: a stream lives as long as its caller keeps it, and entries of
  // dead ones are cleared at each open.
  m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(), [](auto& w) { return w.expired(); }),
                  m_streams.end());
  m_streams.push_back(s);
  return s;
}

void Device::update() {
  // Declared before the output lock, so it is destroyed after that lock is freed. If it holds the
  // last reference to a stream, the stream's destructor can then take the lock without a deadlock.
  std::vector<OutputStreamPtr> live;
  {
    std::lock_guard<std::mutex> lock(m_listLock);
    for (auto& w : m_streams)
      if (auto s = w.lock()) live.push_back(std::move(s));
  }
  std::lock_guard<std::mutex> lock(al_output::Lock());
  for (auto& s : live) s->Refill();
}

int Device::StreamCount() {
  std::lock_guard<std::mutex> lock(m_listLock);
  int n = 0;
  // Counts streams that still exist, whether playing or stopped.
  for (auto& w : m_streams) n += !w.expired();
  return n;
}

}  // namespace audio
