// The full-screen video: the texture renderer's media types, sizes and pixel
// conversion, the start and its failure rows, the logo video played to its
// end through the real decoder, skipping, the timed dialog lines and the
// timing file reader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "PollUntil.h"
#include "VideoFixture.h"
#include "core/Config.h"
#include "core/LevelRequest.h"
#include "app/ServiceBindings.h"
#include "game/Interface.h"
#include "platform/dshow/dshow_testing.h"
#include "device/video/Video.h"
#include "device/video/VideoRenderer.h"

// The start-up log lies in the user data folder; ctest runs the tests as
// parallel processes, so each process gets a folder of its own.
__attribute__((constructor(102))) static void OwnUserDataFolder() {
  // The constructor attribute runs this before main, so the variable is set before a test asks for
  // the log's path. Without a data folder in the environment, /tmp is the base.
  const char* base = std::getenv("XDG_DATA_HOME");
  const std::string folder = std::string(base ? base : "/tmp") + "/p" + std::to_string(getpid());
  // The result is ignored, so a folder that already exists does not matter.
  mkdir(folder.c_str(), 0755);
  // The last argument replaces a value that is already set; with 0 the processes would go on
  // sharing one folder.
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

using videotest::GameFolder;
using videotest::GreyToRgb;
using videotest::NullDevice;
using videotest::ClipLayout;

namespace {

// Reads the whole file anew on each call. A test that calls CreateStartupLog first can compare the
// result with the exact rows it expects.
std::string StartupLog() { return testfiles::ReadFile(StartupLogPath()); }

// The player keeps its state in globals, so the fixture sets known values before each test and
// puts the settings back afterwards.
class VideoPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateStartupLog();
    BindCoreServices();
    // The order matters, as TearDown restores the values by index: 0 is EnableVideo, 1 SoundVolume
    // and 2 MusicVolume.
    saved_ = {EnableVideo, SoundVolume, MusicVolume};
    savedScreen_[0] = ScreenWidth;
    savedScreen_[1] = ScreenHeight;
    // The same size as the null device's; the corner positions checked in the logo test are worked
    // out from it.
    ScreenWidth = 1024;
    ScreenHeight = 768;
    EnableVideo = 1;
    SoundVolume = 80;
    StartedVideoCount = 5;  // no follow-up logo unless a test asks for it
    DialogLine.duration = 0;
    ASSERT_NE(dev_.device, nullptr);
  }
  // The release also follows when nothing is playing, because a failed start leaves its graph
  // behind until then. The graph count is checked last, once all of that is done.
  void TearDown() override {
    if (VideoPlaying) StopVideo();
    ReleaseVideo();
    dshow::SetManualClock(false);
    EnableVideo = static_cast<uint8_t>(saved_[0]);
    SoundVolume = saved_[1];
    MusicVolume = saved_[2];
    ScreenWidth = savedScreen_[0];
    ScreenHeight = savedScreen_[1];
    EXPECT_EQ(dshow::LiveGraphCount(), 0);
  }
  // Members are destroyed after TearDown, so the device and the folder are still there when
  // TearDown stops and releases a video.
  NullDevice dev_;
  GameFolder folder_;
  std::vector<int32_t> saved_;
  float savedScreen_[2] = {0, 0};
};

// Builds a media type from the three ids and the size. The bit count is 24 whatever the subtype
// says, so a test that passes RGB32 differs from the accepted type only in its id.
CMediaType VideoType(const GUID& major, const GUID& sub, const GUID& format, LONG width, LONG height) {
  CMediaType t;
  t.majortype = major;
  t.subtype = sub;
  t.formattype = format;
  VIDEOINFOHEADER info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biBitCount = 24;
  t.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof(info));
  return t;
}

TEST_F(VideoPlayer, RendererAcceptsOnlyRgb24VideoInVideoInfoFormat) {
  HRESULT hr = E_FAIL;
  CTextureRenderer* r = new CTextureRenderer(nullptr, &hr);
  r->AddRef();
  EXPECT_EQ(hr, S_OK);
  CLSID clsid;
  r->GetClassID(&clsid);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_TextureRenderer));
  // Each failing row differs from the accepted first row in a single id, so each check of the
  // renderer is tested by itself. A wrong format block has its own code, E_INVALIDARG.
  struct Case {
    GUID major, sub, format;
    HRESULT expected;
  } cases[] = {{MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, S_OK},
               {MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, E_FAIL},
               {MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, E_FAIL},
               {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_WaveFormatEx, E_INVALIDARG}};
  for (const Case& c : cases) {
    const CMediaType t = VideoType(c.major, c.sub, c.format, 16, 16);
    EXPECT_EQ(r->CheckMediaType(&t), c.expected);
  }
  EXPECT_EQ(r->CheckMediaType(nullptr), E_POINTER);
  r->Release();
}

TEST_F(VideoPlayer, MediaTypeSetsPowerOfTwoTextureAndFrameBuffer) {
  // Each side becomes the next power of two, but at least 2: 65 gives 128, 3 gives 4, 64 stays 64
  // and 1 gives 2. The row with -240 shows that the sign of the height does not affect the sizes.
  struct Case {
    LONG width, height;
    UINT texWidth, texHeight;
  } cases[] = {{320, 240, 512, 256}, {320, -240, 512, 256}, {1, 1, 2, 2}, {64, 64, 64, 64}, {65, 3, 128, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    HRESULT hr;
    CTextureRenderer* r = new CTextureRenderer(nullptr, &hr);
    r->AddRef();
    const CMediaType t = VideoType(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, c.width, c.height);
    ASSERT_EQ(r->SetMediaType(&t), S_OK);
    // A reference to the global state and not a copy, so the checks after the release see the
    // cleared pointers.
    const FullScreenVideoState& v = FullScreenVideo;
    EXPECT_EQ(v.videoWidth, c.width);
    EXPECT_EQ(v.videoHeight, std::labs(c.height));
    // Rows of the video are padded to 4 bytes: for width 65, 195 becomes 196, and for width 1, 3
    // becomes 4.
    EXPECT_EQ(v.videoPitch, (c.width * 3 + 3) & ~3);
    EXPECT_EQ(v.textureWidth, c.texWidth);
    EXPECT_EQ(v.textureHeight, c.texHeight);
    EXPECT_EQ(v.textureFormat, D3DFMT_X8R8G8B8);
    ASSERT_NE(v.texture, nullptr);
    D3DSURFACE_DESC desc{};
    v.texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, c.texWidth);
    // Direct3D keeps a system memory copy of managed textures, so they outlast a device reset.
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_NE(v.frameBuffer, nullptr);
    r->Release();  // frees the frame buffer and the texture
    EXPECT_EQ(v.frameBuffer, nullptr);
    EXPECT_EQ(v.texture, nullptr);
  }
  // 320 x 240: a 512 KB frame buffer.
  EXPECT_EQ(VideoTextureSide(320) * VideoTextureSide(240) * 4, 512u * 1024u);
}

// A sample over caller memory.
class BufferSample : public IMediaSample {
 public:
  // Only a reference is kept, so the vector must outlive the sample.
  BufferSample(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The samples live on the test's stack, so the count is fixed and a release never deletes
  // anything.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetPointer(BYTE** p) override {
    *p = bytes_.data();
    return S_OK;
  }
  long GetSize() override { return static_cast<long>(bytes_.size()); }
  // The vector's length decides how many rows the sample holds; a vector of one row makes a short
  // sample.
  long GetActualDataLength() override { return static_cast<long>(bytes_.size()); }
  HRESULT GetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override {
    *s = *e = 0;
    return S_OK;
  }

 private:
  std::vector<uint8_t>& bytes_;
};

TEST_F(VideoPlayer, SampleRowsBecomeOpaqueTexelsAtTheTextureStride) {
  HRESULT hr;
  CTextureRenderer* r = new CTextureRenderer(nullptr, &hr);
  r->AddRef();
  // Cleared first, so that the value 1 checked further down can only come from the sample rendered
  // here.
  FrameReady = 0;
  EXPECT_EQ(r->DoRenderSample(nullptr), S_OK);  // no frame buffer yet: nothing
  const CMediaType t = VideoType(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 5, 2);
  ASSERT_EQ(r->SetMediaType(&t), S_OK);
  // The same null sample is an error now that SetMediaType has created the frame buffer; before
  // that, the call returned S_OK without looking at it.
  EXPECT_EQ(r->DoRenderSample(nullptr), E_POINTER);
  const int pitch = 16;  // 5 x 3 rounded up to 4
  std::vector<uint8_t> rows(pitch * 2, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) {
      // The three channels use different ranges and vary with x, y or both, so swapped channels,
      // rows or columns would show. Pixel x = 3, y = 1 gets blue 31, green 130 and red 201.
      rows[y * pitch + x * 3 + 0] = static_cast<uint8_t>(10 * x + y);       // blue
      rows[y * pitch + x * 3 + 1] = static_cast<uint8_t>(100 + 10 * x);     // green
      rows[y * pitch + x * 3 + 2] = static_cast<uint8_t>(200 + y);          // red
    }
  BufferSample sample(rows);
  ASSERT_EQ(r->DoRenderSample(&sample), S_OK);
  EXPECT_EQ(FrameReady.load(), 1);
  // A 5 x 2 video gets an 8 x 2 texture, so a row in the buffer is 8 texels long although the
  // video fills only 5. Pixel x = 3, y = 1 is found at index 11 as 0xFFC9821F, with alpha set to
  // full.
  const uint32_t* fb = reinterpret_cast<const uint32_t*>(FullScreenVideo.frameBuffer);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(fb[y * 8 + x], 0xFF000000u | (uint32_t(200 + y) << 16) | (uint32_t(100 + 10 * x) << 8) |
                                   uint32_t(10 * x + y))
          << x << "," << y;
  EXPECT_EQ(fb[5], 0u);  // beyond the video's width
  // A short sample fills only the rows it holds.
  std::vector<uint8_t> half(pitch, 0xFF);
  // These 16 bytes are one row of the two, so row 0 turns white while row 1 keeps the texels of
  // the sample before.
  BufferSample shortSample(half);
  ASSERT_EQ(r->DoRenderSample(&shortSample), S_OK);
  EXPECT_EQ(fb[0], 0xFFFFFFFFu);
  EXPECT_EQ(fb[8], 0xFF000000u | (201u << 16) | (100u << 8) | 1u);
  r->Release();
}

TEST_F(VideoPlayer, DisabledVideoReturnsZeroAndCountsTheStart) {
  ASSERT_TRUE(folder_.Video("video/logo.avi", ClipLayout(16, 16, 10, 5, false)));
  // The video file exists, so the zero returned below comes from the setting alone.
  EnableVideo = 0;
  StartedVideoCount = 0;
  EXPECT_EQ(StartPlayVideo("video/logo.avi"), 0);
  EXPECT_EQ(StartedVideoCount, 1);
  EXPECT_EQ(VideoPlaying.load(), 0);
  EXPECT_EQ(FullScreenVideo.graph, nullptr);
  PlayNumberedVideo(3);
  EXPECT_EQ(VideoTiming.file, nullptr);
}

TEST_F(VideoPlayer, MissingOrDamagedFileLogsItsRowAndPlaysNothing) {
  // The file is there but is no video, which must give a different row from a missing file: only
  // the latter asks whether the file is missing.
  ASSERT_TRUE(folder_.Text("video/bad.avi", std::string(2048, '\x11')));
  struct Case {
    const char* file;
    const char* row;
  } cases[] = {{"video/none.avi", "StartPlayVideo Could not add source filter to graph Video file missing?\n"},
               {"video/bad.avi", "StartPlayVideo Could not add source filter to graph\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Starts the log anew for each case, so it can be compared as a whole and a row too many would
    // fail too.
    CreateStartupLog();
    EXPECT_EQ(StartPlayVideo(c.file), 0);
    EXPECT_EQ(VideoPlaying.load(), 0);
    EXPECT_EQ(StartupLog(), c.row);
    DrawVideoFrame();  // nothing ready: nothing drawn
    EXPECT_EQ(d3d9::DeviceRecord(dev_.device).drawCount, 0);
  }
  // The graph objects of the failed start go with the next release.
  ReleaseVideo();
  EXPECT_EQ(dshow::LiveGraphCount(), 0);
}

TEST_F(VideoPlayer, LogoVideoPlaysToItsEndThroughTheDecoderIntoTheTexture) {
  // On the manual clock each frame of the 15 fps logo comes due in turn, so
  // every one of them reaches the texture whatever the machine's speed.
  dshow::SetManualClock(true);
  // The default layout is used unchanged. The size checks below depend on its 128 x 96 pixels.
  const demovideo::VideoLayout layout;
  ASSERT_TRUE(folder_.Video("video/logo.avi", layout));
  // Counting from zero makes this the first video, whose end leads to the second logo.
  StartedVideoCount = 0;
  MusicVolume = 70;
  ASSERT_EQ(StartPlayVideo("video/logo.avi"), 1);
  EXPECT_EQ(VideoPlaying.load(), 1);
  long volume = 0;
  FullScreenVideo.audio->get_Volume(&volume);
  // The setting of 0 to 100 maps to -5000 to 0 hundredths of a decibel, so 80 gives -1000, which
  // is -10 dB.
  EXPECT_EQ(volume, 80 * 5000 / 100 - 5000);

  // Kept because the player clears its own pointer at the end. After that the value is only
  // compared with the recorded draw and no longer used as a texture.
  IDirect3DTexture9* texture = FullScreenVideo.texture;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(FullScreenVideo.textureWidth, 128u);
  std::vector<uint32_t> seen;  // the bottom-left texel of each frame drawn
  const double frameSeconds = 1.0 / layout.fps;
  for (int frame = 0; frame < layout.frames; ++frame) {
    SCOPED_TRACE(frame);
    // The frame due at the clock's time (frame + 0.5 frames) has arrived.
    ASSERT_TRUE(testwait::PollUntil([] { return FrameReady != 0; }));
    // Drawing brings the waiting frame into the texture, which is why the texel is read after this
    // call.
    DrawVideoFrame();
    ASSERT_EQ(VideoPlaying.load(), 1);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    seen.push_back(static_cast<const uint32_t*>(locked.pBits)[0]);
    texture->UnlockRect(0);
    // The flag is cleared before the clock moves. The other way round, the next frame could arrive
    // in between and its signal would be wiped out, leaving the next wait without a frame.
    FrameReady = 0;
    // The first step of one and a half frames puts the clock midway between two due times, and
    // whole frames keep it there. Rounding can then never make a frame early or late.
    dshow::AdvanceManualClock(frame == 0 ? 1.5 * frameSeconds : frameSeconds);
  }
  // Past the last frame's end the stream completes and the player stops.
  dshow::AdvanceManualClock(frameSeconds);
  // The player notices the end of the stream only when it is stepped, so StepVideo is called
  // between the checks.
  ASSERT_TRUE(testwait::PollUntil([] { return VideoPlaying == 0; }, [] { StepVideo(); }))
      << "the video did not end";
  // Grey levels rising from dark to light reached the texture, opaque, one
  // frame after the other.
  ASSERT_EQ(seen.size(), static_cast<size_t>(layout.frames));
  for (int frame = 0; frame < layout.frames; ++frame) {
    // The top byte is alpha and must be full; the low byte is blue, which equals the grey level
    // within the tolerance.
    EXPECT_EQ(seen[frame] >> 24, 0xFFu) << frame;
    EXPECT_NEAR(static_cast<int>(seen[frame] & 0xFF), GreyToRgb(demovideo::FrameGrey(frame, layout.frames)), 8)
        << frame;
  }

  // Every draw showed the video texture flipped over the whole screen, with
  // colour writes limited to RGB.
  const d3d9::CallRecord& record = d3d9::DeviceRecord(dev_.device);
  ASSERT_GT(record.drawCount, 10);
  const d3d9::DrawRecord& draw = record.draws.front();
  EXPECT_EQ(draw.textures[0], texture);
  // Red, green and blue are the bits 1, 2 and 4, so 7 leaves the alpha channel unwritten.
  EXPECT_EQ(draw.renderStates[D3DRS_COLORWRITEENABLE], 7u);
  // Four vertices of six floats each; the first two floats of a vertex are its screen x and y.
  ASSERT_EQ(draw.vertices.size(), 4 * 24u);
  float corner[6];
  std::memcpy(corner, draw.vertices.data(), sizeof(corner));
  EXPECT_NEAR(corner[1], 768.0f, 1e-3f);  // the first row at the bottom of the screen
  std::memcpy(corner, draw.vertices.data() + 2 * 24, sizeof(corner));
  // The whole 128 x 128 texture is drawn at screen / (video size - 1) texels,
  // so the video's 96 rows and 128 columns cover the screen.
  EXPECT_NEAR(corner[1], 768.0f - 128.0f * 768.0f / 95.0f, 0.5f);
  // 128 * 1024 / 127 is about 1032, slightly beyond the right edge. In the same way the check
  // above comes to about -267, so the unused rows of the texture end up above the screen.
  EXPECT_NEAR(corner[0], 128.0f * 1024.0f / 127.0f, 0.5f);
  // The end stopped the video, released it and tried the second logo.
  EXPECT_EQ(FullScreenVideo.texture, nullptr);
  EXPECT_EQ(FullScreenVideo.frameBuffer, nullptr);
  // The folder holds no second logo, so its start fails. The row in the log and the count of 2
  // prove that it was tried.
  EXPECT_NE(StartupLog().find("StartPlayVideo Could not add source filter to graph Video file missing?"),
            std::string::npos);
  EXPECT_EQ(StartedVideoCount, 2);
}

TEST_F(VideoPlayer, StopVideoSkipsAndTheFirstVideoFollowsWithTheSecondLogo) {
  dshow::SetManualClock(true);
  ASSERT_TRUE(folder_.Video("video/logo.avi", ClipLayout(16, 16, 10, 20, true)));
  ASSERT_TRUE(folder_.Video("video/logo2.avi", ClipLayout(16, 16, 10, 20, false)));
  StartedVideoCount = 0;
  ASSERT_EQ(StartPlayVideo("video/logo.avi"), 1);
  // With a count of 1, stopping the video starts the second logo at once.
  StopVideo();  // as Escape does
  EXPECT_EQ(StartedVideoCount, 2);
  EXPECT_EQ(VideoPlaying.load(), 1);  // the second logo plays
  // Exactly one graph means that the first logo's graph was released before or while the second
  // was set up.
  EXPECT_EQ(dshow::LiveGraphCount(), 1);
  // The count is now 2, so this stop starts nothing and the last graph goes.
  StopVideo();
  EXPECT_EQ(VideoPlaying.load(), 0);
  EXPECT_EQ(StartedVideoCount, 2);
  EXPECT_EQ(dshow::LiveGraphCount(), 0);
}

TEST_F(VideoPlayer, StartingAVideoWhileOnePlaysReplacesIt) {
  dshow::SetManualClock(true);
  ASSERT_TRUE(folder_.Video("video/01.avi", ClipLayout(16, 16, 10, 20, false)));
  ASSERT_EQ(StartPlayVideo("video/01.avi"), 1);
  // The second start has to release the first video itself, as the test does not stop it. One live
  // graph shows that it did.
  ASSERT_EQ(StartPlayVideo("video/01.avi"), 1);
  EXPECT_EQ(dshow::LiveGraphCount(), 1);
  // A start that fails also ends the video that was playing.
  ASSERT_EQ(StartPlayVideo("video/none.avi"), 0);
  EXPECT_EQ(VideoPlaying.load(), 0);
}

TEST_F(VideoPlayer, LevelStartPendingDrawsNothing) {
  dshow::SetManualClock(true);
  ASSERT_TRUE(folder_.Video("video/01.avi", ClipLayout(16, 16, 10, 20, false)));
  ASSERT_EQ(StartPlayVideo("video/01.avi"), 1);
  // A frame must be waiting before the flag is tested, otherwise nothing would be drawn anyway and
  // the check would prove nothing.
  ASSERT_TRUE(testwait::PollUntil([] { return FrameReady != 0; }));
  ASSERT_EQ(FrameReady.load(), 1);
  // Empties the record, so the counts below cover only the two draws that follow.
  d3d9::ClearDeviceRecord(dev_.device);
  LevelStartPending = 1;
  DrawVideoFrame();
  LevelStartPending = 0;
  EXPECT_EQ(d3d9::DeviceRecord(dev_.device).drawCount, 0);
  // The same call draws once the flag is down, so the flag alone held back the first one.
  DrawVideoFrame();
  EXPECT_EQ(d3d9::DeviceRecord(dev_.device).drawCount, 1);
}

TEST_F(VideoPlayer, LostFrameBufferStopsTheVideoWithItsRow) {
  dshow::SetManualClock(true);
  ASSERT_TRUE(folder_.Video("video/01.avi", ClipLayout(16, 16, 10, 20, false)));
  ASSERT_EQ(StartPlayVideo("video/01.avi"), 1);
  {
    // The streaming thread fills this buffer, so it may be taken away only under the frame lock.
    std::lock_guard<std::mutex> lock(FullScreenVideo.frameLock);
    delete[] FullScreenVideo.frameBuffer;
    // Set to null so that the release finds no buffer and does not free the memory a second time.
    FullScreenVideo.frameBuffer = nullptr;
  }
  // Starts a new log after the video has begun, so that the row from StepVideo stands alone in it.
  CreateStartupLog();
  StepVideo();
  EXPECT_EQ(VideoPlaying.load(), 0);
  EXPECT_EQ(StartupLog(), "ReleaseVideo no g_Tex\n");
}

TEST_F(VideoPlayer, NumberedVideoShowsItsDialogLineBetweenStartAndEndTimes) {
  dshow::SetManualClock(true);
  ASSERT_TRUE(folder_.Video("video/07.avi", ClipLayout(16, 16, 4, 22, false)));  // 5.5 s
  ASSERT_TRUE(folder_.Text("video/07.txt", "START_TIME 1.5\nEND_TIME 4\nDIALOG 12\n"));
  // The number is written with two digits: 7 opens 07.avi and, beside it, the timing file 07.txt.
  PlayNumberedVideo(7);
  ASSERT_EQ(VideoPlaying.load(), 1);
  ASSERT_NE(VideoTiming.file, nullptr);
  // The expected duration of the dialog line at each clock time. It is not yet set at 1.75,
  // although START_TIME is 1.5; it is set at 2.0, still there at 3.9 and back to 0 at 4.25, after
  // END_TIME.
  struct Step {
    double time;
    float subtitle;
  } steps[] = {{0.5, 0}, {1.25, 0}, {1.75, 0}, {2.0, 100000}, {3.0, 100000}, {3.9, 100000}, {4.25, 0}, {5.0, 0}};
  double now = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.time);
    // The clock moves by differences, so the step from 0.5 to 1.25 advances it by 0.75.
    dshow::AdvanceManualClock(s.time - now);
    now = s.time;
    StepVideo();
    EXPECT_EQ(DialogLine.duration, s.subtitle);
  }
  // The file has only one entry. The -1 is what the reader leaves in the dialog when it finds no
  // further DIALOG line.
  EXPECT_EQ(VideoTiming.entry.dialog, -1);
  // The clock goes from 5.0 to 7.0, past the clip's 5.5 seconds, and the end must also close the
  // timing file.
  dshow::AdvanceManualClock(2.0);
  EXPECT_TRUE(testwait::PollUntil([] { return VideoPlaying == 0; }, [] { StepVideo(); }, std::chrono::milliseconds(5)));
  EXPECT_EQ(VideoPlaying.load(), 0);
  EXPECT_EQ(VideoTiming.file, nullptr);
}

TEST(VideoTimingFile, EntriesAreReadKeyByKeySkippingOtherLines) {
  // The reader waits for START_TIME, END_TIME and DIALOG in that order and skips lines that do not
  // fit. In the third row END_TIME 9 comes too early and the second START_TIME too late, which
  // leaves 0.5 and 1. In the fourth a key without a number is skipped, and the missing DIALOG
  // gives false with the times already filled in.
  struct Case {
    const char* text;
    bool complete;
    float start, end;
    int dialog;
  } cases[] = {
      {"START_TIME 1.5\nEND_TIME 4\nDIALOG 12\n", true, 1.5f, 4.0f, 12},
      {"# intro\nDIALOG 3\nSTART_TIME 2\nnoise\nEND_TIME 2.75\n\nDIALOG 7", true, 2.0f, 2.75f, 7},
      {"END_TIME 9\nSTART_TIME 0.5\nSTART_TIME 0.75\nEND_TIME 1\nDIALOG 2\n", true, 0.5f, 1.0f, 2},
      {"START_TIME x\nSTART_TIME 3\nEND_TIME 5\n", false, 3.0f, 5.0f, -1},
      {"", false, 0.0f, 0.0f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FILE* f = std::tmpfile();
    std::fputs(c.text, f);
    // Writing leaves the position at the end of the file, so it goes back to the start for the
    // reader.
    std::rewind(f);
    VideoTimingEntry e;
    EXPECT_EQ(ReadVideoTimingEntry(f, &e), c.complete);
    EXPECT_EQ(e.start, c.start);
    EXPECT_EQ(e.end, c.end);
    EXPECT_EQ(e.dialog, c.dialog);
    std::fclose(f);
  }
  // Entries follow one another.
  FILE* f = std::tmpfile();
  std::fputs("START_TIME 1\nEND_TIME 2\nDIALOG 1\nSTART_TIME 3\nEND_TIME 4\nDIALOG 2\n", f);
  std::rewind(f);
  VideoTimingEntry e;
  ASSERT_TRUE(ReadVideoTimingEntry(f, &e));
  // The reader goes on from the current file position, so the second call gets the second entry
  // and overwrites the first in the same struct.
  ASSERT_TRUE(ReadVideoTimingEntry(f, &e));
  EXPECT_EQ(e.start, 3.0f);
  EXPECT_EQ(e.dialog, 2);
  // At the end of the file the result is false, which tells a caller that no entries are left.
  EXPECT_FALSE(ReadVideoTimingEntry(f, &e));
  std::fclose(f);
}

}  // namespace
