// The filter graph on FFmpeg: a source filter per opened file, the engine's
// renderer filters, and a streaming thread per running graph that decodes
// the source and hands each frame to the connected renderer at its time,
// and plays the sound track through the sound layer's output in step.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/dshow_testing.h"
#include "platform/dshow/ffmpeg/ffmpeg_source.h"
#include "platform/dsound/dsound.h"

using dshow_ffmpeg::MediaSource;
using dshow_ffmpeg::OpenStatus;

// QueryInterface and CoCreateInstance compare these ids by value, so a changed byte makes the
// matching request fail.
const CLSID CLSID_FilterGraph = {0xe436ebb3, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IGraphBuilder = {0x56a868a9, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IMediaControl = {0x56a868b1, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IMediaPosition = {0x56a868b2, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IBasicAudio = {0x56a868b3, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IMediaEventEx = {0x56a868c0, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IBaseFilter = {0x56a86895, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const GUID MEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID MEDIASUBTYPE_RGB24 = {0xe436eb7d, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const GUID MEDIASUBTYPE_RGB32 = {0xe436eb7e, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const GUID FORMAT_VideoInfo = {0x05589f80, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
const GUID FORMAT_WaveFormatEx = {0x05589f81, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
static const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID IID_IPin = {0x56a86891, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};

namespace {

// CoInitialize calls not yet matched by CoUninitialize; kept at zero or above.
std::atomic<int> ComUsers{0};
// With the manual clock on, stream time moves when AdvanceManualClock is called rather than with
// the wall clock.
std::atomic<bool> ManualClockOn{false};
std::atomic<double> ManualClockNow{0.0};
// Raised in FilterGraph's constructor and lowered at the end of its destructor, so a graph that
// still has a reference is counted.
std::atomic<int> LiveGraphs{0};

// Seconds of sound decoded and queued ahead of the stream time.
constexpr double kSoundLead = 0.3;
// A sound block that would start this far from its stream time is moved
// back in step (silence before it, or its late part only).
constexpr double kSoundSlack = 0.1;

// The zero point has no meaning: StreamTimeLocked subtracts the reading taken by StartThread.
// Switching clocks while a graph runs would make its stream time jump.
double ClockSeconds() {
  if (ManualClockOn) return ManualClockNow;
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Utf8(const char16_t* text) {
  std::string out;
  if (!text) return out;
  for (const char16_t* p = text; *p; ++p) {
    uint32_t c = *p;
    // A high and a low surrogate make one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, written below as F0 9F 98 80. Reading p[1] stays inside the string, since
    // it is at worst the ending zero.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A null name matches nothing, not even another null; the comparison is exact, including case.
bool SameName(const char16_t* a, const char16_t* b) {
  if (!a || !b) return false;
  return std::u16string(a) == std::u16string(b);
}

// QueryInterface of an object with one interface besides IUnknown.
template <class I>
HRESULT QueryOne(I* self, REFIID own, REFIID iid, void** object) {
  // On success the caller owns one reference, taken through self, so for a pin it is counted on
  // the owning filter. On an unknown id the output is cleared.
  if (!object) return E_POINTER;
  if (IsEqualGUID(iid, own) || IsEqualGUID(iid, IID_IUnknown)) {
    *object = self;
    self->AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// A pin that belongs to a filter and shares its reference count.
class OwnedPin : public IPin {
 public:
  // The pin takes no reference on its owner: it lives and dies with the filter, and a counted
  // pointer back would keep the filter from being freed.
  explicit OwnedPin(IBaseFilter* owner) : owner_(owner) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryOne<IPin>(this, IID_IPin, iid, object);
  }
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }
  HRESULT QueryFilter(IBaseFilter** filter) override {
    if (!filter) return E_POINTER;
    *filter = owner_;
    owner_->AddRef();
    return S_OK;
  }

 private:
  IBaseFilter* owner_;
};

// A file opened as a source, with its output pin "Output".
class SourceFilter final : public IBaseFilter {
 public:
  // The count starts at 1 for the creator; the Release that brings it to zero deletes the filter
  // and with it the opened source.
  explicit SourceFilter(std::unique_ptr<MediaSource> source) : source(std::move(source)), pin_(this) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryOne<IBaseFilter>(this, IID_IBaseFilter, iid, object);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The new count is copied out because refs_ is gone once the object has been deleted.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT FindPin(const char16_t* id, IPin** pin) override {
    if (!pin) return E_POINTER;
    *pin = nullptr;
    if (!SameName(id, u"Output")) return VFW_E_NOT_FOUND;
    *pin = &pin_;
    pin_.AddRef();
    return S_OK;
  }
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID{0xe436ebb5, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
    return S_OK;
  }

  std::unique_ptr<MediaSource> source;
  // Set by Render and not cleared again, so a source can be connected once.
  bool connected = false;

 private:
  ~SourceFilter() override = default;
  std::atomic<ULONG> refs_{1};
  OwnedPin pin_;
};

// One frame as the renderer sees it; lives on the streaming thread's stack.
class FrameSample final : public IMediaSample {
 public:
  // Keeps the pointer, not a copy: the data is the source's bitmap, which a later NextFrame
  // overwrites. Start and end are in units of 100 ns.
  FrameSample(const uint8_t* data, long size, REFERENCE_TIME start, REFERENCE_TIME end)
      : data_(data), size_(size), start_(start), end_(end) {}
  HRESULT QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the object sits on the stack; a renderer must not keep the sample
  // after DoRenderSample returns, whatever references it took.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetPointer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = const_cast<BYTE*>(data_);
    return S_OK;
  }
  long GetSize() override { return size_; }
  long GetActualDataLength() override { return size_; }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override {
    if (!start || !end) return E_POINTER;
    *start = start_;
    *end = end_;
    return S_OK;
  }

 private:
  const uint8_t* data_;
  long size_;
  REFERENCE_TIME start_, end_;
};

// Render joins one source to one renderer; Run then starts a thread that executes Stream, and
// Pause, Stop and seeks end it by joining. The control methods take controlLock_ first and lock_
// inside it. The streaming thread takes lock_ alone, so it can be joined while controlLock_ is
// held. For the same reason a renderer must not call the control methods from DoRenderSample: the
// thread would wait for itself.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaPosition,
                          public IMediaEventEx,
                          public IBasicAudio {
 public:
  FilterGraph() { ++LiveGraphs; }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    // The void pointer carries no type, so each branch must convert to the exact base the caller
    // will cast back to. IUnknown gets the same pointer as IGraphBuilder.
    if (IsEqualGUID(iid, IID_IGraphBuilder) || IsEqualGUID(iid, IID_IUnknown))
      *object = static_cast<IGraphBuilder*>(this);
    else if (IsEqualGUID(iid, IID_IMediaControl))
      *object = static_cast<IMediaControl*>(this);
    else if (IsEqualGUID(iid, IID_IMediaPosition))
      *object = static_cast<IMediaPosition*>(this);
    else if (IsEqualGUID(iid, IID_IMediaEventEx))
      *object = static_cast<IMediaEventEx*>(this);
    else if (IsEqualGUID(iid, IID_IBasicAudio))
      *object = static_cast<IBasicAudio*>(this);
    else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IGraphBuilder
  HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) override {
    if (!filter) return E_POINTER;
    std::u16string key = name ? name : u"";
    // Several filters may be unnamed; a name that is not empty must be unique within the graph.
    for (auto& f : filters_)
      if (!key.empty() && f.second == key) return VFW_E_DUPLICATE_NAME;
    // The graph's own reference, given back in the destructor.
    filter->AddRef();
    filters_.emplace_back(filter, key);
    return S_OK;
  }
  HRESULT AddSourceFilter(const char16_t* fileName, const char16_t* filterName, IBaseFilter** filter) override {
    if (!fileName || !filter) return E_POINTER;
    *filter = nullptr;
    OpenStatus status = OpenStatus::kBadFormat;
    std::unique_ptr<MediaSource> source = MediaSource::Open(Utf8(fileName), &status);
    if (!source) {
      switch (status) {
        case OpenStatus::kNotFound: return VFW_E_NOT_FOUND;
        case OpenStatus::kNoVideo: return VFW_E_UNSUPPORTED_STREAM;
        default: return VFW_E_INVALID_FILE_FORMAT;
      }
    }
    SourceFilter* created = new (std::nothrow) SourceFilter(std::move(source));
    if (!created) return E_OUTOFMEMORY;
    // Without a filter name the file name is the key, so adding the same file twice without names
    // fails with VFW_E_DUPLICATE_NAME.
    const HRESULT hr = AddFilter(created, filterName ? filterName : fileName);
    if (FAILED(hr)) {
      // A failed AddFilter took no reference, so this release is the last one and destroys the
      // source.
      created->Release();
      return hr;
    }
    *filter = created;  // the creation's reference goes to the caller
    return S_OK;
  }
  // Describes the source's pictures as an RGB24 type and offers it to the renderers already in the
  // graph. The renderer must therefore be added before this call.
  HRESULT Render(IPin* pin) override {
    if (!pin) return E_POINTER;
    IBaseFilter* owner = nullptr;
    if (FAILED(pin->QueryFilter(&owner)) || !owner) return VFW_E_CANNOT_RENDER;
    SourceFilter* source = dynamic_cast<SourceFilter*>(owner);
    // The pointer stays usable after this release only because InGraph then confirms that the
    // graph holds its own reference.
    owner->Release();
    if (!source || !InGraph(source)) return VFW_E_CANNOT_RENDER;
    // A graph holds a single connection, and it stays for the graph's lifetime.
    if (source->connected || renderer_) return VFW_E_CANNOT_CONNECT;
    MediaSource& media = *source->source;

    VIDEOINFOHEADER info{};
    info.rcSource = {0, 0, media.Width(), media.Height()};
    info.rcTarget = info.rcSource;
    // Frame time in units of 100 ns: scale 1001 and rate 30000 give 333666, scale 1 and rate 25
    // give 400000.
    info.AvgTimePerFrame = static_cast<REFERENCE_TIME>(10000000.0 * media.Scale() / media.Rate());
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = media.Width();
    // A positive height means bottom-up rows, the order in which ConvertFrame writes the bitmap.
    info.bmiHeader.biHeight = media.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Counts whole rows with their padding: 101 by 10 pixels has a pitch of 304 and takes 3040
    // bytes.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(media.Pitch()) * media.Height();
    CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_VideoInfo;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = info.bmiHeader.biSizeImage;
    if (!type.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof(info))) return E_OUTOFMEMORY;

    // The first renderer, in the order of adding, that accepts the type is used. Other filters
    // fail the cast. A renderer that passes the check but fails SetMediaType ends the search with
    // an error.
    for (auto& f : filters_) {
      CBaseVideoRenderer* r = dynamic_cast<CBaseVideoRenderer*>(f.first);
      if (!r || r->CheckMediaType(&type) != S_OK) continue;
      if (FAILED(r->SetMediaType(&type))) return VFW_E_CANNOT_CONNECT;
      renderer_ = r;
      source_ = source;
      source->connected = true;
      frameSeconds_ = static_cast<double>(media.Scale()) / media.Rate();
      // The sound track plays where the game's sound does; without an
      // output the video runs silent.
      if (media.HasAudio()) sound_ = audio::PcmStream::Open(media.AudioChannels(), media.AudioRate());
      if (sound_) {
        // Sound is kept only when there is an output to take it; otherwise the blocks would pile
        // up in the source.
        media.KeepAudio(true);
        // A volume set before Render had no stream to act on, so it is applied now.
        sound_->SetGain(dsound::GainFromMillibels(volume_));
      }
      return S_OK;
    }
    return VFW_E_CANNOT_RENDER;
  }

  // IMediaControl
  HRESULT Run() override {
    std::lock_guard<std::mutex> control(controlLock_);
    // running_ is written with both locks held, so controlLock_ alone is enough to read it here.
    if (running_) return S_OK;
    state_ = kRunning;
    // With running_ false the streaming thread has been joined, so completed_ cannot change here.
    // A completed graph needs a seek before it plays again.
    if (!source_ || completed_) return S_OK;
    StartThread();
    return S_OK;
  }
  HRESULT Pause() override {
    std::lock_guard<std::mutex> control(controlLock_);
    StopThread();
    state_ = kPaused;
    return S_OK;
  }
  // Keeps the position, as Pause does; going back to the start takes a put_CurrentPosition.
  HRESULT Stop() override {
    std::lock_guard<std::mutex> control(controlLock_);
    StopThread();
    state_ = kStopped;
    return S_OK;
  }

  // IMediaPosition
  HRESULT get_Duration(REFTIME* length) override {
    if (!length) return E_POINTER;
    *length = source_ ? source_->source->Duration() : 0.0;
    return S_OK;
  }
  HRESULT get_CurrentPosition(REFTIME* time) override {
    if (!time) return E_POINTER;
    std::lock_guard<std::mutex> lock(lock_);
    *time = CurrentPositionLocked();
    return S_OK;
  }
  // Seeks by ending the streaming thread, moving the source and starting the thread again if it
  // ran. The source has no lock of its own, so it must not be moved while that thread decodes.
  // After a natural end running_ is still set, so a seek to 0 replays without another Run.
  HRESULT put_CurrentPosition(REFTIME time) override {
    if (!source_) return S_OK;
    std::lock_guard<std::mutex> control(controlLock_);
    const bool wasRunning = running_;
    StopThread();
    // Sound already queued belongs to the old position.
    if (sound_) sound_->Flush();
    if (time < 0) time = 0;
    if (!source_->source->SeekSeconds(time)) return E_FAIL;
    {
      std::lock_guard<std::mutex> lock(lock_);
      // Must come after StopThread, which stores the old position in this field.
      basePosition_ = time;
      skipBefore_ = time;
      completed_ = false;
    }
    if (wasRunning) StartThread();
    return S_OK;
  }

  // IMediaEventEx
  HRESULT GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) override {
    if (!eventCode || !param1 || !param2) return E_POINTER;
    // A timeout of 0 polls, a negative one waits without limit, and a positive one is in
    // milliseconds. The waits test the queue because wake_ is also signalled when the thread is
    // stopped.
    std::unique_lock<std::mutex> lock(lock_);
    if (events_.empty()) {
      if (timeoutMs == 0) return E_ABORT;
      if (timeoutMs < 0)
        wake_.wait(lock, [this] { return !events_.empty(); });
      else if (!wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !events_.empty(); }))
        return E_ABORT;
    }
    const Event e = events_.front();
    events_.pop_front();
    *eventCode = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
  }
  // The one event queued here carries plain numbers, so there is nothing to free.
  HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }

  // IBasicAudio
  HRESULT put_Volume(long volume) override {
    // Hundredths of a decibel: 0 is full volume, -10000 the lowest value taken.
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    volume_ = volume;
    if (sound_) sound_->SetGain(dsound::GainFromMillibels(volume));
    return S_OK;
  }
  HRESULT get_Volume(long* volume) override {
    if (!volume) return E_POINTER;
    *volume = volume_;
    return S_OK;
  }

 private:
  enum State { kStopped, kPaused, kRunning };
  struct Event {
    long code;
    LONG_PTR param1, param2;
  };

  ~FilterGraph() override {
    {
      // The thread uses source_ and renderer_ without references of its own, so it must be gone
      // before the filters are released below.
      std::lock_guard<std::mutex> control(controlLock_);
      StopThread();
    }
    for (auto& f : filters_) f.first->Release();
    --LiveGraphs;
  }

  bool InGraph(IBaseFilter* filter) const {
    for (const auto& f : filters_)
      if (f.first == filter) return true;
    return false;
  }

  // Needs lock_ held. With a base of 12.0 and a start reading of 100.0, a clock at 103.5 gives
  // 15.5.
  double StreamTimeLocked() const { return basePosition_ + (ClockSeconds() - runClockStart_); }
  double CurrentPositionLocked() const {
    // The clock counts only between a start and the end of the stream; otherwise the stored
    // position stands. A duration of 0 means unknown and sets no limit.
    double t = running_ && !completed_ ? StreamTimeLocked() : basePosition_;
    const double duration = source_ ? source_->source->Duration() : 0.0;
    if (duration > 0 && t > duration) t = duration;
    return t;
  }

  // Both with controlLock_ held.
  void StartThread() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      // Cleared before the thread exists, or Stream could see the previous stop request and return
      // at once.
      stopRequested_ = false;
      runClockStart_ = ClockSeconds();
      running_ = true;
    }
    if (sound_) sound_->Start();
    // The previous thread has been joined by now; assigning over a joinable std::thread would
    // terminate the program.
    thread_ = std::thread([this] { Stream(); });
  }
  void StopThread() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (!running_) return;
      // Must precede the change of running_: once that is false, CurrentPositionLocked returns the
      // old base and the time played would be lost.
      basePosition_ = CurrentPositionLocked();
      stopRequested_ = true;
      running_ = false;
    }
    wake_.notify_all();
    // Joined with lock_ released, since the thread needs it to see the request. The wait can last
    // until a running DoRenderSample returns.
    if (thread_.joinable()) thread_.join();
    // Comes after the join, so the thread cannot queue more sound behind the pause.
    if (sound_) sound_->Pause();
  }

  // Waits until the stream time reaches t, keeping the sound queued ahead;
  // false when asked to stop.
  bool WaitUntil(double t) {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
      if (stopRequested_) return false;
      const double now = StreamTimeLocked();
      const double left = t - now;
      if (sound_) {
        // FeedSound takes lock_ itself and the mutex is not recursive; decoding would also hold up
        // the control calls.
        lock.unlock();
        FeedSound(now + kSoundLead);
        lock.lock();
        // A stop may have arrived while the lock was released.
        if (stopRequested_) return false;
      }
      if (left <= 0) return true;
      // Sleeps at most 20 ms so that the sound is topped up during long waits. The manual clock
      // signals nobody when it moves, so it is polled every 2 ms.
      const double step = ManualClockOn ? 0.002 : std::min(left, 0.02);
      wake_.wait_for(lock, std::chrono::duration<double>(step));
    }
  }

  // Queues the sound decoded up to `until` (stream seconds). Each block
  // starts after what is queued; when that place is more than the slack
  // away from the block's own time (a late start, a queue that ran dry, a
  // seek, clock drift), silence is put before it or its late part is
  // dropped, so that the sound stays in step with the pictures.
  void FeedSound(double until) {
    MediaSource& media = *source_->source;
    // May decode less than asked, at the end of the file or when too many pictures are waiting.
    media.DecodeAudioUntil(until);
    dshow_ffmpeg::AudioBlock block;
    const int channels = sound_->Channels(), rate = sound_->Rate();
    while (media.TakeAudio(&block)) {
      // One frame is one sample for each channel.
      const int64_t frames = static_cast<int64_t>(block.samples.size()) / channels;
      double now;
      {
        std::lock_guard<std::mutex> lock(lock_);
        now = StreamTimeLocked();
      }
      // The time is read anew for each block because decoding and queueing take time. A block at
      // 10.5 s, with the stream at 10.0 and 0.2 s queued, has a gap of 0.3 s: at 48000 Hz that is
      // 14400 frames of silence. A gap of -0.25 s drops the first 12000 frames instead.
      const double gap = block.seconds - (now + sound_->QueuedSeconds());
      int64_t skip = 0;
      if (gap > kSoundSlack)
        sound_->Queue(nullptr, static_cast<int>(std::min(gap, 2.0) * rate));
      else if (gap < -kSoundSlack)
        skip = std::min<int64_t>(frames, static_cast<int64_t>(-gap * rate));
      // A block that is late as a whole is dropped without being queued.
      if (skip < frames) sound_->Queue(block.samples.data() + skip * channels, static_cast<int>(frames - skip));
    }
  }

  // Body of the streaming thread. It ends without an event when stopped, and with EC_COMPLETE when
  // the source runs out of frames.
  void Stream() {
    MediaSource& media = *source_->source;
    double lastEnd = 0;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(lock_);
        if (stopRequested_) return;
      }
      double t = 0;
      int64_t frame = 0;
      if (!media.NextFrame(&t, &frame)) break;
      lastEnd = t + frameSeconds_;
      // A seek lands on an earlier key frame, so the frames up to the target are decoded but not
      // shown. At 25 frames a second and a seek to 1.0, the frame from 0.96 to 1.0 is passed over
      // and the next is shown. skipBefore_ is read without the lock because it changes only while
      // no thread runs.
      if (lastEnd <= skipBefore_ + 1e-6) continue;  // ends at or before a seek position
      if (!WaitUntil(t)) return;
      // The bitmap is handed over in place; it stays unchanged during the call, since this thread
      // also does the decoding.
      FrameSample sample(media.Bitmap(), static_cast<long>(media.Pitch()) * media.Height(),
                         static_cast<REFERENCE_TIME>(t * 1e7), static_cast<REFERENCE_TIME>(lastEnd * 1e7));
      renderer_->DoRenderSample(&sample);
    }
    // End of the stream: complete when the last frame's time is over.
    const double end = std::max(lastEnd, skipBefore_);
    if (!WaitUntil(end)) return;
    {
      std::lock_guard<std::mutex> lock(lock_);
      // The position is taken before completed_ is set, because afterwards CurrentPositionLocked
      // would return the old base.
      basePosition_ = CurrentPositionLocked();
      completed_ = true;
      events_.push_back({EC_COMPLETE, S_OK, 0});
    }
    wake_.notify_all();
  }

  std::atomic<ULONG> refs_{1};
  // Holds one reference for each filter, which also keeps the two plain pointers below valid.
  std::vector<std::pair<IBaseFilter*, std::u16string>> filters_;
  SourceFilter* source_ = nullptr;
  CBaseVideoRenderer* renderer_ = nullptr;
  double frameSeconds_ = 0;
  long volume_ = 0;
  std::unique_ptr<audio::PcmStream> sound_;  // null: the video runs silent

  std::mutex controlLock_;  // serialises run, pause, stop and seeks
  std::mutex lock_;         // the fields below and the event queue
  // Shared by GetEvent callers and the streaming thread, so it is signalled with notify_all:
  // waking one waiter could pick the wrong one.
  std::condition_variable wake_;
  std::thread thread_;
  State state_ = kStopped;
  // Stays true after the stream has completed, until the thread is stopped.
  bool running_ = false;
  bool stopRequested_ = false;
  bool completed_ = false;
  double basePosition_ = 0;  // stream time at the last run start
  // Clock reading that belongs to basePosition_; the two give the stream time together.
  double runClockStart_ = 0;
  double skipBefore_ = 0;    // frames ending before this time are not shown (after a seek)
  std::deque<Event> events_;
};

}  // namespace

// The first user gets S_OK and later ones S_FALSE, which is also a success code.
HRESULT CoInitialize(void*) { return ComUsers++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  int users = ComUsers.load();
  // A failed exchange reloads users, so the test against zero is repeated and surplus calls cannot
  // push the count below it.
  while (users > 0 && !ComUsers.compare_exchange_weak(users, users - 1)) {
  }
}

HRESULT CoCreateInstance(REFCLSID clsid, IComObject* outer, DWORD, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!IsEqualGUID(clsid, CLSID_FilterGraph)) return REGDB_E_CLASSNOTREG;
  FilterGraph* graph = new (std::nothrow) FilterGraph;
  if (!graph) return E_OUTOFMEMORY;
  const HRESULT hr = graph->QueryInterface(iid, object);
  // Drops the creation's reference. After a successful query the caller's remains; after a failed
  // one the graph is destroyed here.
  graph->Release();
  return hr;
}

// CMediaType

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {}

CMediaType::CMediaType(const CMediaType& other) : AM_MEDIA_TYPE(other) {
  // The base copy also copied the pointer to the other object's block. It must be cleared before
  // SetFormat, which frees whatever pbFormat points to.
  cbFormat = 0;
  pbFormat = nullptr;
  SetFormat(other.pbFormat, other.cbFormat);
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
  if (this == &other) return *this;
  // Freed before the assignment below overwrites the only pointer to this object's block.
  delete[] pbFormat;
  static_cast<AM_MEDIA_TYPE&>(*this) = other;
  cbFormat = 0;
  pbFormat = nullptr;
  SetFormat(other.pbFormat, other.cbFormat);
  return *this;
}

CMediaType::~CMediaType() { delete[] pbFormat; }

// Takes a copy of the block. The old one is freed first, so format must not point into it. Null or
// zero length just clears the format and succeeds.
bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
  delete[] pbFormat;
  pbFormat = nullptr;
  cbFormat = 0;
  if (!format || length == 0) return true;
  pbFormat = new (std::nothrow) BYTE[length];
  if (!pbFormat) return false;
  std::memcpy(pbFormat, format, length);
  cbFormat = length;
  return true;
}

// CBaseVideoRenderer

// The renderer's input pin "In".
class CBaseVideoRenderer::InputPin final : public OwnedPin {
 public:
  explicit InputPin(CBaseVideoRenderer* owner) : OwnedPin(owner) {}
};

// The pin is a separate allocation but has no count of its own; it is freed with the renderer.
CBaseVideoRenderer::CBaseVideoRenderer(REFCLSID clsid, const char* name, IComObject*, HRESULT* result)
    : clsid_(clsid), name_(name ? name : ""), pin_(new InputPin(this)) {
  if (result) *result = S_OK;
}

CBaseVideoRenderer::~CBaseVideoRenderer() { delete pin_; }

HRESULT CBaseVideoRenderer::QueryInterface(REFIID iid, void** object) {
  return QueryOne<IBaseFilter>(this, IID_IBaseFilter, iid, object);
}

ULONG CBaseVideoRenderer::AddRef() { return ++refs_; }

ULONG CBaseVideoRenderer::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CBaseVideoRenderer::FindPin(const char16_t* id, IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  if (!SameName(id, u"In")) return VFW_E_NOT_FOUND;
  *pin = pin_;
  // Same effect as adding a reference to the pin, which passes it on to this renderer.
  AddRef();
  return S_OK;
}

HRESULT CBaseVideoRenderer::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// The base accepts any type and stores nothing.
HRESULT CBaseVideoRenderer::SetMediaType(const CMediaType*) { return S_OK; }

namespace dshow {

void SetManualClock(bool on) {
  // Zeroed before the mode is switched on, so a reader that sees the manual clock does not see a
  // time left from earlier use.
  ManualClockNow = 0.0;
  ManualClockOn = on;
}

void AdvanceManualClock(double seconds) {
  double now = ManualClockNow.load();
  // A failed exchange reloads now, so advances made by several threads at once all count.
  while (!ManualClockNow.compare_exchange_weak(now, now + seconds)) {
  }
}

int LiveGraphCount() { return LiveGraphs; }

}  // namespace dshow
