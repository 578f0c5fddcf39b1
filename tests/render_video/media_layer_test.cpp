// The media layer on FFmpeg: the filter graph (source, connection to the
// engine's renderer, streaming, stream time, end-of-stream event, volume),
// the AVI stream frame access, and damaged or missing files.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "PollUntil.h"
#include "SoundFixtures.h"
#include "VideoFixture.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/dshow_testing.h"
#include "platform/dshow/vfw.h"

using videotest::GameFolder;
using videotest::GreyToRgb;
using videotest::ClipLayout;

namespace {

// The tests build the renderer with new and add it to the graph themselves, so this id is only
// passed to the base constructor and never looked up.
const CLSID kTestRendererClass = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};

// Records the frames it receives: their count, start times and the blue
// byte of the bottom-left pixel (the grey field, below the moving square).
class RecordingRenderer : public CBaseVideoRenderer {
 public:
  // The renderer takes exactly one subtype. RGB24 connects to the source, while RGB32 gives a test
  // a graph in which rendering the source's pin must fail.
  explicit RecordingRenderer(const GUID& accepted, HRESULT* hr)
      : CBaseVideoRenderer(kTestRendererClass, "test", nullptr, hr), accepted_(accepted) {}
  // Only the subtype is compared. A refusal here is what makes Render return VFW_E_CANNOT_RENDER
  // in the failure test.
  HRESULT CheckMediaType(const CMediaType* type) override {
    return IsEqualGUID(*type->Subtype(), accepted_) ? S_OK : E_FAIL;
  }
  // Called while the pins connect, so the size is already readable when Open returns, before the
  // graph runs. The height keeps its sign, since a positive value is what marks the rows as
  // bottom-up.
  HRESULT SetMediaType(const CMediaType* type) override {
    const VIDEOINFOHEADER* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
    width = info->bmiHeader.biWidth;
    height = info->bmiHeader.biHeight;
    bits = info->bmiHeader.biBitCount;
    return S_OK;
  }
  // Runs on the streaming thread while the test thread reads the vectors, hence the lock. All
  // three vectors grow under the same lock, so index i means the same frame in each.
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    REFERENCE_TIME start = 0, end = 0;
    sample->GetTime(&start, &end);
    std::lock_guard<std::mutex> lock(mutex);
    greys.push_back(data[0]);
    // Reference times count units of 100 ns, so a start of 1000000 is recorded as 0.1 seconds.
    starts.push_back(start / 1e7);
    sizes.push_back(sample->GetActualDataLength());
    return S_OK;
  }
  // Waits until at least n frames were rendered (the streaming thread can lag
  // far behind the manual clock on a loaded machine); the count then.
  size_t WaitForFrames(size_t n) {
    // The lock is taken afresh for each check and dropped between checks, otherwise DoRenderSample
    // could never add the frame being waited for.
    testwait::PollUntil([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return greys.size() >= n;
    });
    // The count is read again, so it can be above n if more frames came in, or below n if the wait
    // gave up. Callers that compare it for equality therefore also catch frames that arrive too
    // early.
    std::lock_guard<std::mutex> lock(mutex);
    return greys.size();
  }
  std::mutex mutex;
  std::vector<int> greys;
  std::vector<double> starts;
  std::vector<long> sizes;
  LONG width = 0, height = 0;
  WORD bits = 0;

 private:
  GUID accepted_;
};

// One filter graph seen through five interfaces. A test keeps it in a scope of its own when it
// wants the streaming over before it reads the renderer's records.
struct Graph {
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaPosition* position = nullptr;
  IMediaEventEx* events = nullptr;
  IBasicAudio* audio = nullptr;
  Graph() {
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    // Each query hands out a reference of its own, so each of the five pointers has to be released
    // separately.
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
  }
  // The graph pointer is released last, after the interfaces obtained from it. One reference left
  // over would keep the graph alive and show up in the fixture's LiveGraphCount check. Pointers
  // whose query failed are still null and are skipped.
  ~Graph() {
    for (IComObject* o : std::vector<IComObject*>{audio, events, position, control, graph})
      if (o) o->Release();
  }
  // Adds the source and renders its output pin.
  HRESULT Open(const char16_t* file, CBaseVideoRenderer* renderer) {
    // The renderer has to be in the graph before Render is called, because Render connects the pin
    // to a filter that is already there.
    HRESULT hr = graph->AddFilter(renderer, u"RENDERER");
    if (FAILED(hr)) return hr;
    IBaseFilter* source = nullptr;
    hr = graph->AddSourceFilter(file, u"SOURCE", &source);
    if (FAILED(hr)) return hr;
    IPin* pin = nullptr;
    hr = source->FindPin(u"Output", &pin);
    // Pin and source are references owned by this function and are released whether or not
    // rendering worked; the graph goes on using the source after that.
    if (SUCCEEDED(hr)) {
      hr = graph->Render(pin);
      pin->Release();
    }
    source->Release();
    return hr;
  }
  // Waits for the end-of-stream event; the guard only ends a hung test.
  bool WaitComplete() {
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // The guard time applies to each wait for an event, not to the loop as a whole. Events other
    // than EC_COMPLETE are freed and passed over, and false means that no further event came
    // within the guard time.
    while (events->GetEvent(&code, &p1, &p2, static_cast<long>(testwait::kHungGuardMs)) == S_OK) {
      events->FreeEventParams(code, p1, p2);
      if (code == EC_COMPLETE) return true;
    }
    return false;
  }
};

class ManualClock : public ::testing::Test {
 protected:
  // On the manual clock stream time moves by AdvanceManualClock and not with real time, so a test
  // decides exactly which frames are due.
  void SetUp() override { dshow::SetManualClock(true); }
  void TearDown() override {
    dshow::SetManualClock(false);
    // The Graph objects are locals of the test bodies and are gone by now, so a count above zero
    // means that a reference was leaked.
    EXPECT_EQ(dshow::LiveGraphCount(), 0);
  }
};

TEST_F(ManualClock, GraphDeliversEveryFrameBottomUpAtItsTimeThenCompletes) {
  GameFolder folder;
  // Ten frames at 10 fps last one second, with frame i due at i * 0.1.
  ASSERT_TRUE(folder.Video("video/clip.avi", ClipLayout(36, 20, 10, 10, true)));
  HRESULT hr = E_FAIL;
  RecordingRenderer* renderer = new RecordingRenderer(MEDIASUBTYPE_RGB24, &hr);
  // This reference keeps the renderer alive after the graph has let go of it, so that its records
  // can be checked below the inner block.
  renderer->AddRef();
  {
    Graph g;
    ASSERT_EQ(g.Open(u"VIDEO/Clip.avi", renderer), S_OK);  // names resolve ignoring case
    EXPECT_EQ(renderer->width, 36);
    EXPECT_EQ(renderer->height, 20);  // positive: rows bottom-up
    EXPECT_EQ(renderer->bits, 24);
    REFTIME duration = 0;
    g.position->get_Duration(&duration);
    EXPECT_NEAR(duration, 1.0, 1e-9);

    ASSERT_EQ(g.control->Run(), S_OK);
    // The pause gives a frame sent too early the time to show up. The check below also accepts
    // zero frames, as the first may still be on its way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
      // At stream time 0 only the first frame is due.
      std::lock_guard<std::mutex> lock(renderer->mutex);
      EXPECT_LE(renderer->greys.size(), 1u);
    }
    long code = 0;
    LONG_PTR p1, p2;
    // A timeout of zero asks without waiting, and E_ABORT means no event is queued: the stream
    // must not report its end while frames are outstanding.
    EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
    // 0.55 lies midway between the frames at 0.5 and 0.6, so exactly frames 0 to 5 are due and
    // rounding cannot add or drop one.
    dshow::AdvanceManualClock(0.55);
    renderer->WaitForFrames(6);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // no seventh frame may follow
    REFTIME now = 0;
    g.position->get_CurrentPosition(&now);
    EXPECT_NEAR(now, 0.55, 1e-6);
    {
      std::lock_guard<std::mutex> lock(renderer->mutex);
      EXPECT_EQ(renderer->greys.size(), 6u);  // frames at 0.0 .. 0.5
    }
    // The clock is now at 1.55, beyond the one second of the clip, so the remaining four frames
    // and the end of the stream are due.
    dshow::AdvanceManualClock(1.0);
    ASSERT_TRUE(g.WaitComplete());
    g.position->get_CurrentPosition(&now);
    EXPECT_NEAR(now, 1.0, 1e-6);  // clamped to the duration
    EXPECT_EQ(g.control->Stop(), S_OK);
  }
  // The graph is gone: its streaming thread has ended.
  EXPECT_EQ(renderer->greys.size(), 10u);
  for (size_t i = 0; i < 10 && i < renderer->greys.size(); ++i) {
    EXPECT_NEAR(renderer->starts[i], i * 0.1, 1e-6);
    // Rows are padded to a multiple of 4 bytes: 36 * 3 = 108 needs no padding, so a frame holds
    // 108 * 20 = 2160 bytes.
    EXPECT_EQ(renderer->sizes[i], ((36 * 3 + 3) & ~3) * 20);
    // FrameGrey gives a luma value, so it is converted to RGB before it is compared with the
    // recorded blue byte.
    EXPECT_NEAR(renderer->greys[i], GreyToRgb(demovideo::FrameGrey(static_cast<int>(i), 10)), 6) << i;
  }
  renderer->Release();
}

TEST_F(ManualClock, StopHaltsTheStreamAndSeekingRestartsFromThePosition) {
  GameFolder folder;
  ASSERT_TRUE(folder.Video("video/clip.avi", ClipLayout(16, 16, 10, 20, false)));
  HRESULT hr;
  RecordingRenderer* renderer = new RecordingRenderer(MEDIASUBTYPE_RGB24, &hr);
  renderer->AddRef();
  {
    Graph g;
    ASSERT_EQ(g.Open(u"video/clip.avi", renderer), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    // At 0.25 the frames at 0.0, 0.1 and 0.2 are due, which makes three.
    dshow::AdvanceManualClock(0.25);
    renderer->WaitForFrames(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // no fourth frame may follow
    ASSERT_EQ(g.control->Stop(), S_OK);
    size_t delivered;
    {
      std::lock_guard<std::mutex> lock(renderer->mutex);
      delivered = renderer->greys.size();
    }
    EXPECT_EQ(delivered, 3u);
    // Five more seconds would cover the rest of the two-second clip. A stopped graph must neither
    // deliver frames nor move its position, which stays at 0.25.
    dshow::AdvanceManualClock(5.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
      std::lock_guard<std::mutex> lock(renderer->mutex);
      EXPECT_EQ(renderer->greys.size(), delivered);
    }
    REFTIME now = 0;
    g.position->get_CurrentPosition(&now);
    EXPECT_NEAR(now, 0.25, 1e-6);

    // The seek is made while the graph is stopped, and the next Run starts from the new position.
    ASSERT_EQ(g.position->put_CurrentPosition(1.5), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    // 1.5 + 1.0 passes the end at 2.0, so the frames from 1.5 to 1.9 are delivered and the stream
    // completes.
    dshow::AdvanceManualClock(1.0);
    ASSERT_TRUE(g.WaitComplete());
  }
  EXPECT_GT(renderer->starts.size(), 3u);
  // EXPECT_GT does not end the test, so this check keeps the index below within the vector.
  if (renderer->starts.size() > 3) {
    EXPECT_NEAR(renderer->starts[3], 1.5, 1e-6);  // the first frame after the seek
    EXPECT_NEAR(renderer->starts.back(), 1.9, 1e-6);
  }
  renderer->Release();
}

// The sound track plays through the sound layer's output in step with the
// pictures: a clip silent for its first second is heard from that second
// on, block by block of the frames' times; the volume scales it.
TEST_F(ManualClock, SoundTrackPlaysInStepWithThePictures) {
  GameFolder folder;
  // Thirty frames at 15 fps last two seconds, so a tone from 1.0 starts with frame 15.
  demovideo::VideoLayout clip = ClipLayout(32, 16, 15, 30, true);
  clip.toneFrom = 1.0;
  ASSERT_TRUE(folder.Video("video/tone.avi", clip));
  // Declared before the graph, so it is destroyed after it and the sound output outlasts the
  // streaming.
  soundtest::Loopback loop{44100};
  ASSERT_TRUE(loop.ok);
  HRESULT hr = E_FAIL;
  RecordingRenderer* renderer = new RecordingRenderer(MEDIASUBTYPE_RGB24, &hr);
  renderer->AddRef();
  {
    Graph g;
    ASSERT_EQ(g.Open(u"video/tone.avi", renderer), S_OK);
    // Volumes are attenuations in hundredths of a decibel, so 0 is full volume.
    ASSERT_EQ(g.audio->put_Volume(0), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    // Each step: the frame due now has arrived (the sound is queued ahead of
    // it), the next 1/15 s of sound is mixed, the clock moves on.
    const int step = 44100 / 15;
    // A block is 44100 / 15 = 2940 samples, exactly one frame's time. Entry i holds the loudness
    // from i / 15 to (i + 1) / 15 seconds.
    std::vector<double> levels;
    for (size_t k = 1; k <= 27; ++k) {
      // Equality is needed here: frame k must have come, and frame k + 1 must not come before the
      // clock moves.
      ASSERT_EQ(renderer->WaitForFrames(k), k);
      levels.push_back(soundtest::Render(step).Rms());
      dshow::AdvanceManualClock(1.0 / 15 + 1e-9);  // past the frame time despite rounding
    }
    // The vector's size stands for "no tone found"; the loop stops at the first block louder than
    // 500.
    size_t onset = levels.size();
    for (size_t i = 0; i < levels.size() && onset == levels.size(); ++i)
      if (levels[i] > 500) onset = i;
    EXPECT_EQ(onset, 15u) << "the tone starts with the frame at one second";
    // Block 14, just before the onset, is left out here, and block 15 only had to pass 500. A tone
    // that starts slightly off the block's edge therefore does not fail the test.
    for (size_t i = 0; i + 1 < onset && i < levels.size(); ++i) EXPECT_LT(levels[i], 100) << i;
    for (size_t i = 16; i < levels.size(); ++i) EXPECT_GT(levels[i], 1000) << i;
    // Quieter by the volume's hundredths of a decibel (-20 dB: a tenth).
    ASSERT_EQ(g.audio->put_Volume(-2000), S_OK);
    // The loop advanced the clock 27 times, so frame 28 is due without a further step.
    ASSERT_EQ(renderer->WaitForFrames(28), 28u);
    // The first half block after the volume change is mixed and dropped, so that only sound well
    // after the change is measured.
    soundtest::Render(step / 2);
    const double quiet = soundtest::Render(step / 2).Rms();
    EXPECT_NEAR(quiet / levels.back(), 0.1, 0.03);
    EXPECT_EQ(g.control->Stop(), S_OK);
  }
  renderer->Release();
}

TEST_F(ManualClock, VolumeIsKeptWithinSilentToFull) {
  Graph g;
  // The volume belongs to the graph and can be set before any file is opened.
  EXPECT_EQ(g.audio->put_Volume(-2500), S_OK);
  long v = 0;
  g.audio->get_Volume(&v);
  EXPECT_EQ(v, -2500);
  // 1 and -10001 lie just outside the range of -10000 to 0. A refused value must leave the earlier
  // -2500 in place.
  EXPECT_EQ(g.audio->put_Volume(1), E_INVALIDARG);
  EXPECT_EQ(g.audio->put_Volume(-10001), E_INVALIDARG);
  g.audio->get_Volume(&v);
  EXPECT_EQ(v, -2500);
}

TEST_F(ManualClock, SourceAndConnectionFailuresReportTheirCodes) {
  GameFolder folder;
  ASSERT_TRUE(folder.Video("video/ok.avi", ClipLayout(16, 16, 10, 3, false)));
  // The first 100 bytes of a valid file test a file that starts properly but breaks off early,
  // unlike the plain text and the empty file.
  std::string truncated = testfiles::ReadFile(folder.path() + "/video/ok.avi").substr(0, 100);
  ASSERT_TRUE(folder.Text("video/truncated.avi", truncated));
  ASSERT_TRUE(folder.Text("video/text.avi", std::string(3000, 'x')));
  ASSERT_TRUE(folder.Text("video/empty.avi", ""));
  struct Case {
    const char16_t* file;
    HRESULT expected;
  } cases[] = {{u"video/missing.avi", VFW_E_NOT_FOUND},
               {u"video/truncated.avi", VFW_E_INVALID_FILE_FORMAT},
               {u"video/text.avi", VFW_E_INVALID_FILE_FORMAT},
               {u"video/empty.avi", VFW_E_INVALID_FILE_FORMAT}};
  for (const Case& c : cases) {
    Graph g;
    // The pointer starts as a non-null dummy, so the null check below proves that a failed call
    // clears it.
    IBaseFilter* source = reinterpret_cast<IBaseFilter*>(0x1);
    EXPECT_EQ(g.graph->AddSourceFilter(c.file, u"SOURCE", &source), c.expected);
    EXPECT_EQ(source, nullptr);
  }
  // A pin other than "Output", and a graph without a renderer for RGB24.
  Graph g;
  HRESULT hr;
  // The source offers RGB24 and this renderer takes only RGB32, so no connection is possible.
  RecordingRenderer* renderer = new RecordingRenderer(MEDIASUBTYPE_RGB32, &hr);
  renderer->AddRef();
  ASSERT_EQ(g.graph->AddFilter(renderer, u"RENDERER"), S_OK);
  // Filter names must be unique within a graph, so the same name is refused the second time.
  EXPECT_EQ(g.graph->AddFilter(renderer, u"RENDERER"), VFW_E_DUPLICATE_NAME);
  IBaseFilter* source = nullptr;
  ASSERT_EQ(g.graph->AddSourceFilter(u"video/ok.avi", u"SOURCE", &source), S_OK);
  IPin* pin = nullptr;
  EXPECT_EQ(source->FindPin(u"In", &pin), VFW_E_NOT_FOUND);
  ASSERT_EQ(source->FindPin(u"Output", &pin), S_OK);
  EXPECT_EQ(g.graph->Render(pin), VFW_E_CANNOT_RENDER);
  pin->Release();
  source->Release();
  renderer->Release();
}

TEST(AviStream, InfoGivesSizeRateAndLengthAndFramesDecodeInAnyOrder) {
  GameFolder folder;
  ASSERT_TRUE(folder.Video("video/tex.avi", ClipLayout(20, 12, 25, 60, false)));
  AVIFileInit();
  PAVISTREAM stream = nullptr;
  // The file was written as tex.avi, so this also checks that the AVI functions ignore case in
  // names.
  ASSERT_EQ(AVIStreamOpenFromFile(&stream, "video/TEX.avi", streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  AVISTREAMINFOA info{};
  ASSERT_EQ(AVIStreamInfo(stream, &info, sizeof(info)), AVIERR_OK);
  EXPECT_EQ(info.rcFrame.right - info.rcFrame.left, 20);
  EXPECT_EQ(info.rcFrame.bottom - info.rcFrame.top, 12);
  EXPECT_EQ(info.dwLength, 60u);
  // The frame rate is the quotient of the two fields; neither of them alone has to be 25.
  EXPECT_EQ(info.dwRate / info.dwScale, 25u);
  // Sample 60 is one past the last frame, so its time is the clip's length: 60 / 25 s = 2400 ms.
  EXPECT_EQ(AVIStreamSampleToTime(stream, 60), 2400);
  EXPECT_EQ(AVIStreamSampleToTime(stream, 25), 1000);

  PGETFRAME reader = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(reader, nullptr);
  // The order covers the first and last frames, long jumps both ways, the direct successor (3, 4)
  // and the direct predecessor (30, 29), so a frame must not depend on the one read before it.
  for (int frame : {0, 59, 3, 4, 30, 29, 45, 2, 58}) {
    SCOPED_TRACE(frame);
    const uint8_t* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(reader, frame));
    ASSERT_NE(dib, nullptr);
    BITMAPINFOHEADER header;
    // The header is copied out because the frame is only a byte pointer here.
    std::memcpy(&header, dib, sizeof(header));
    EXPECT_EQ(header.biWidth, 20);
    EXPECT_EQ(header.biHeight, 12);
    EXPECT_EQ(header.biBitCount, 24);
    // A 24-bit image has no colour table, so the pixels follow the header directly. The positive
    // height puts the bottom row first.
    const uint8_t* bottomLeft = dib + header.biSize;
    EXPECT_NEAR(bottomLeft[0], GreyToRgb(demovideo::FrameGrey(frame, 60)), 6);
  }
  // Valid frames are 0 to 59; the numbers just outside on both sides give null.
  EXPECT_EQ(AVIStreamGetFrame(reader, 60), nullptr);
  EXPECT_EQ(AVIStreamGetFrame(reader, -1), nullptr);
  // Asking for 32-bit frames is refused with null when the reader is opened.
  BITMAPINFOHEADER wanted{};
  wanted.biBitCount = 32;
  EXPECT_EQ(AVIStreamGetFrameOpen(stream, &wanted), nullptr);
  // The reader is closed before its stream. The release then returns the number of references
  // left, and 0 shows that the reader kept none.
  EXPECT_EQ(AVIStreamGetFrameClose(reader), AVIERR_OK);
  EXPECT_EQ(AVIStreamRelease(stream), 0u);
  AVIFileExit();
}

TEST(AviStream, MissingAndDamagedFilesDoNotOpen) {
  GameFolder folder;
  ASSERT_TRUE(folder.Video("video/ok.avi", ClipLayout(16, 16, 10, 3, false)));
  const std::string whole = testfiles::ReadFile(folder.path() + "/video/ok.avi");
  ASSERT_TRUE(folder.Text("video/half.avi", whole.substr(0, 64)));
  ASSERT_TRUE(folder.Text("video/noise.avi", std::string(5000, '\x5a')));
  struct Case {
    const char* file;
    HRESULT expected;
  } cases[] = {{"video/none.avi", AVIERR_FILEOPEN},
               {"video/half.avi", AVIERR_BADFORMAT},
               {"video/noise.avi", AVIERR_BADFORMAT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The non-null dummy shows that a failed open sets the stream to null.
    PAVISTREAM stream = reinterpret_cast<PAVISTREAM>(0x1);
    EXPECT_EQ(AVIStreamOpenFromFile(&stream, c.file, streamtypeVIDEO, 0, OF_READ, nullptr), c.expected);
    EXPECT_EQ(stream, nullptr);
  }
}

}  // namespace
