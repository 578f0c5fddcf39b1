/*
 * Plays a video through a DirectShow graph that ends in a renderer of its own. SetMediaType makes
 * the texture and a frame buffer in memory, DoRenderSample converts each sample into that buffer
 * on the streaming thread, and DrawVideoFrame copies it to the texture, draws it and calls
 * StepVideo for subtitles and the end of the video. The state is shared through FullScreenVideo,
 * whose frameLock guards the frame buffer.
 */
#include "device/video/Video.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Config.h"
#include "base/files/FileSystem.h"
#include "core/LevelRequest.h"
#include "base/log/StartupLog.h"
#include "core/ActionKeys.h"
#include "device/RenderDevice.h"
#include "device/ScreenDraw.h"
#include "device/video/VideoRenderer.h"

std::atomic<uint8_t> VideoPlaying{0};
std::atomic<uint8_t> FrameReady{0};
int32_t StartedVideoCount = 0;
VideoTimingState VideoTiming;
FullScreenVideoState FullScreenVideo;

namespace {
// Links to the sound and subtitle code; each one is tested before use, so an unset hook is simply
// skipped.
VideoHooks g_hooks;
// At program exit a video that still plays is stopped first, so that its
// streaming thread is not writing the frame buffer while the globals above
// are destroyed.
struct StopVideoAtExit {
  // The guard is defined after FullScreenVideo, so it is destroyed before it and can still reach
  // the graph.
  ~StopVideoAtExit() {
    if (FullScreenVideo.control) FullScreenVideo.control->Stop();
  }
} StopVideoAtExitGuard;
}  // namespace

void SetVideoHooks(const VideoHooks& hooks) { g_hooks = hooks; }

const CLSID CLSID_TextureRenderer = {0x71771540, 0x2017, 0x11cf, {0xae, 0x26, 0x00, 0x20, 0xaf, 0xd7, 0x97, 0x67}};

// The smallest power of two that holds size, and at least 2: 640 gives 1024 and 480 gives 512.
// SetMediaType limits size to 8192, so the doubling cannot overflow.
UINT VideoTextureSide(LONG size) {
  UINT side = 2;
  while (static_cast<LONG>(side) < size) side <<= 1;
  return side;
}

// CTextureRenderer

CTextureRenderer::CTextureRenderer(IComObject* owner, HRESULT* result)
    : CBaseVideoRenderer(CLSID_TextureRenderer, "Texture Renderer", owner, result) {}

CTextureRenderer::~CTextureRenderer() {
  FullScreenVideoState& v = FullScreenVideo;
  {
    // Waits for a conversion or copy in progress. The null left behind is what StepVideo takes as
    // the sign that the renderer is gone.
    std::lock_guard<std::mutex> lock(v.frameLock);
    delete[] v.frameBuffer;
    v.frameBuffer = nullptr;
  }
  // The texture goes with the renderer that made it, so that every video
  // does not leave one behind.
  SafeRelease(v.texture);
}

// Accepts RGB24 only, because DoRenderSample reads three bytes per pixel.
HRESULT CTextureRenderer::CheckMediaType(const CMediaType* mediaType) {
  if (!mediaType) return E_POINTER;
  if (!IsEqualGUID(*mediaType->FormatType(), FORMAT_VideoInfo)) return E_INVALIDARG;
  if (IsEqualGUID(*mediaType->Type(), MEDIATYPE_Video) && IsEqualGUID(*mediaType->Subtype(), MEDIASUBTYPE_RGB24))
    return S_OK;
  return E_FAIL;
}

HRESULT CTextureRenderer::SetMediaType(const CMediaType* mediaType) {
  if (!mediaType || !mediaType->Format()) return E_POINTER;
  if (mediaType->cbFormat < sizeof(VIDEOINFOHEADER)) return E_INVALIDARG;
  VIDEOINFOHEADER info;
  std::memcpy(&info, mediaType->Format(), sizeof(info));
  FullScreenVideoState& v = FullScreenVideo;
  const LONG width = info.bmiHeader.biWidth;
  // The height is negative for top-down images; only its magnitude is kept.
  const LONG height = std::labs(info.bmiHeader.biHeight);
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return E_INVALIDARG;
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return E_UNEXPECTED;

  v.videoWidth = width;
  v.videoHeight = height;
  // Rows of a 24-bit image are padded to four bytes: a width of 637 needs 1911 bytes and takes
  // 1912.
  v.videoPitch = (width * 3 + 3) & ~3;
  v.textureWidth = VideoTextureSide(width);
  v.textureHeight = VideoTextureSide(height);
  SafeRelease(v.texture);
  // A managed texture survives a device reset, so it needs no release and restore around one.
  HRESULT hr = device->CreateTexture(v.textureWidth, v.textureHeight, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                     &v.texture, nullptr);
  if (FAILED(hr)) return hr;
  D3DSURFACE_DESC desc{};
  hr = v.texture->GetLevelDesc(0, &desc);
  if (FAILED(hr)) return hr;
  v.textureFormat = desc.Format;

  // The lock covers the swap, so the drawing code never sees a freed buffer. The new buffer is
  // zeroed and has texture size: 640 x 480 video takes 1024 x 512 x 4 = 2097152 bytes.
  std::lock_guard<std::mutex> lock(v.frameLock);
  delete[] v.frameBuffer;
  v.frameBuffer = new (std::nothrow) uint8_t[static_cast<size_t>(v.textureWidth) * v.textureHeight * 4]();
  return v.frameBuffer ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTextureRenderer::DoRenderSample(IMediaSample* sample) {
  FullScreenVideoState& v = FullScreenVideo;
  // Held for the whole conversion, so the buffer cannot be freed halfway. A sample that finds no
  // buffer is dropped without an error, which lets the graph run on.
  std::lock_guard<std::mutex> lock(v.frameLock);
  if (!v.frameBuffer) return S_OK;
  if (!sample) return E_POINTER;
  if (!v.texture) return E_UNEXPECTED;
  BYTE* bits = nullptr;
  if (FAILED(sample->GetPointer(&bits)) || !bits) return E_POINTER;
  // Only whole rows that the sample holds are copied.
  const long length = sample->GetActualDataLength();
  // At 640 x 480 the pitch is 1920, so a full sample of 921600 bytes gives 480 rows. A shorter
  // sample leaves the remaining rows as they were.
  LONG rows = v.videoPitch > 0 ? static_cast<LONG>(length / v.videoPitch) : 0;
  if (rows > v.videoHeight) rows = v.videoHeight;

  if (v.textureFormat == D3DFMT_X8R8G8B8) {
    const size_t stride = static_cast<size_t>(v.textureWidth) * 4;
    for (LONG y = 0; y < rows; ++y) {
      const uint8_t* src = bits + static_cast<size_t>(y) * v.videoPitch;
      uint32_t* dst = reinterpret_cast<uint32_t*>(v.frameBuffer + y * stride);
      LONG x = 0;
      // Four pixels take 12 source bytes; the loop after this one does the last 0 to 3. The source
      // order is blue, green, red, so bytes 10 20 30 (hex) become 0xFF302010.
      for (; x + 4 <= v.videoWidth; x += 4, src += 12) {
        dst[x] = 0xFF000000u | (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | src[0];
        dst[x + 1] = 0xFF000000u | (uint32_t(src[5]) << 16) | (uint32_t(src[4]) << 8) | src[3];
        dst[x + 2] = 0xFF000000u | (uint32_t(src[8]) << 16) | (uint32_t(src[7]) << 8) | src[6];
        dst[x + 3] = 0xFF000000u | (uint32_t(src[11]) << 16) | (uint32_t(src[10]) << 8) | src[9];
      }
      for (; x < v.videoWidth; ++x, src += 3)
        dst[x] = 0xFF000000u | (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | src[0];
    }
  } else if (v.textureFormat == D3DFMT_A1R5G5B5) {
    const size_t stride = static_cast<size_t>(v.textureWidth) * 2;
    for (LONG y = 0; y < rows; ++y) {
      const uint8_t* src = bits + static_cast<size_t>(y) * v.videoPitch;
      uint16_t* dst = reinterpret_cast<uint16_t*>(v.frameBuffer + y * stride);
      // Keeps the top five bits of each channel and sets the alpha bit: red lands in bits 10 to
      // 14, green in 5 to 9 and blue in 0 to 4. White becomes 0xFFFF.
      for (LONG x = 0; x < v.videoWidth; ++x, src += 3)
        dst[x] = static_cast<uint16_t>(0x8000u | ((src[2] & 0xF8u) << 7) | ((src[1] & 0xF8u) << 2) | (src[0] >> 3));
    }
  }
  // Set once the buffer holds a picture; DrawVideoFrame draws nothing before that.
  FrameReady = 1;
  return S_OK;
}

// Timing file

bool ReadVideoTimingEntry(FILE* file, VideoTimingEntry* entry) {
  if (!file || !entry) return false;
  char line[1024];
  int stage = 0;
  while (std::fgets(line, sizeof(line), file)) {
    if (stage == 0) {
      if (std::sscanf(line, "START_TIME %f", &entry->start) == 1) stage = 1;
    } else if (stage == 1) {
      if (std::sscanf(line, "END_TIME %f", &entry->end) == 1) stage = 2;
    } else if (std::sscanf(line, "DIALOG %d", &entry->dialog) == 1) {
      return true;
    }
  }
  return false;
}

// Full-screen player

namespace {

// Widens byte by byte, so a character above 127 is read as Latin-1, not UTF-8. A null text gives
// an empty string.
std::u16string WideName(const char* text) {
  std::u16string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) out += char16_t(*p);
  return out;
}

bool GraphObjectsExist() {
  const FullScreenVideoState& v = FullScreenVideo;
  return v.graph || v.control || v.position || v.events || v.audio || v.renderer;
}

// The steps of StopVideo; the follow-up logo video only when asked.
void StopVideoSteps(bool followUp) {
  FullScreenVideoState& v = FullScreenVideo;
  // The graph stops before anything is released, so that no sample is being delivered while its
  // objects go.
  if (v.control) v.control->Stop();
  ReleaseVideo();
  VideoPlaying = 0;
  if (g_hooks.restoreStreamPositions) g_hooks.restoreStreamPositions();
  if (g_hooks.setStreamVolumes) g_hooks.setStreamVolumes(MusicVolume);
  // Only the first start of the run is followed by the logo. StartPlayVideo raises the count to 2,
  // so the end of the logo video does not start it again.
  if (followUp && StartedVideoCount == 1) StartPlayVideo("video/logo2.avi");
}

}  // namespace

void ReleaseVideo() {
  FullScreenVideoState& v = FullScreenVideo;
  if (VideoTiming.file) {
    std::fclose(VideoTiming.file);
    VideoTiming.file = nullptr;
  }
  // Without a current dialog StepVideo has no subtitle left to start or end.
  VideoTiming.entry.dialog = -1;
  SafeRelease(v.audio);
  SafeRelease(v.control);
  SafeRelease(v.events);
  SafeRelease(v.position);
  SafeRelease(v.graph);
  // The graph has already been released, so this is normally the last reference and runs the
  // destructor, which frees the frame buffer and the texture.
  SafeRelease(v.renderer);
  // Balances the CoInitialize in StartPlayVideo and comes last, because the interfaces must be
  // released while COM is still up.
  CoUninitialize();
}

// Only a return of 1 means that the video plays; failures return 0 or a negative HRESULT. The
// start is counted even when video is disabled. Failures after the graph exists leave their
// objects in FullScreenVideo, where the next start finds and releases them.
int32_t StartPlayVideo(const char* fileName) {
  ++StartedVideoCount;
  if (!EnableVideo) return 0;
  FullScreenVideoState& v = FullScreenVideo;
  // One video at a time: a playing one ends first, and what a failed start
  // left behind is released.
  if (VideoPlaying)
    StopVideoSteps(false);
  else if (GraphObjectsExist())
    ReleaseVideo();

  // Keeps the previous video's last frame from being drawn before the new one delivers a sample.
  FrameReady = 0;
  if (FAILED(CoInitialize(nullptr))) {
    WriteStartupLog("StartPlayVideo FAILED CoInitialize");
    return 0;
  }
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&v.graph)))) {
    WriteStartupLog("StartPlayVideo FAILED CoCreateInstance");
    return E_FAIL;
  }
  HRESULT hr = S_OK;
  CTextureRenderer* renderer = new (std::nothrow) CTextureRenderer(nullptr, &hr);
  if (!renderer || FAILED(hr)) {
    WriteStartupLog("StartPlayVideo FAILED CTextureRenderer");
    if (renderer) {
      // Taking and dropping one reference destroys the renderer through its own count.
      renderer->AddRef();
      renderer->Release();
    }
    return 0;
  }
  // This reference belongs to FullScreenVideo, apart from the one the graph takes; ReleaseVideo
  // gives it back.
  renderer->AddRef();
  v.renderer = renderer;
  // The renderer must be in the graph before Render runs, since Render tries the filters already
  // there before it adds others.
  hr = v.graph->AddFilter(renderer, u"TEXTURERENDERER");
  if (FAILED(hr)) {
    WriteStartupLog("StartPlayVideo FAILED AddFilter");
    return hr;
  }

  IBaseFilter* source = nullptr;
  const std::u16string wide = WideName(fileName);
  hr = v.graph->AddSourceFilter(wide.c_str(), u"SOURCE", &source);
  if (hr == VFW_E_NOT_FOUND) {
    WriteStartupLog("StartPlayVideo Could not add source filter to graph Video file missing?");
    return 0;
  }
  if (FAILED(hr)) {
    WriteStartupLog("StartPlayVideo Could not add source filter to graph");
    return 0;
  }
  IPin* pin = nullptr;
  if (FAILED(source->FindPin(u"Output", &pin))) {
    WriteStartupLog("StartPlayVideo Could not find output pin");
    source->Release();
    return 0;
  }
  if (FAILED(v.graph->Render(pin))) {
    WriteStartupLog("StartPlayVideo Could not render source output pin");
    pin->Release();
    source->Release();
    return 0;
  }
  v.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&v.control));
  v.graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&v.position));
  v.graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&v.events));
  v.graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&v.audio));
  if (!v.control || !v.position || !v.events || !v.audio || FAILED(v.control->Run())) {
    WriteStartupLog("StartPlayVideo Could not run the DirectShow graph");
    pin->Release();
    source->Release();
    return 0;
  }
  pin->Release();
  source->Release();

  // In 64 bits and limited to the percent range: a setting changed at run
  // time never overflows here.
  const long long percent = SoundVolume < 0 ? 0 : (SoundVolume > 100 ? 100 : SoundVolume);
  // DirectShow volume is in hundredths of a decibel, with 0 as full volume. The percent range maps
  // to -5000 to 0: 80 gives 4000 - 5000 = -1000, which is -10 dB.
  long volume = static_cast<long>(percent * 5000 / 100 - 5000);
  if (volume < -10000) volume = -10000;
  v.audio->put_Volume(volume);
  if (g_hooks.setAllSoundsVolume) g_hooks.setAllSoundsVolume(-10000);
  VideoPlaying = 1;
  // The positions are saved before the streams are silenced; StopVideoSteps restores the positions
  // first and then the music volume.
  if (g_hooks.saveStreamPositions) g_hooks.saveStreamPositions();
  if (g_hooks.setStreamVolumes) g_hooks.setStreamVolumes(0);
  return 1;
}

void StopVideo() { StopVideoSteps(true); }

void PlayNumberedVideo(int n) {
  if (!EnableVideo) return;
  char name[32];
  std::snprintf(name, sizeof(name), "video/%2.2d.avi", n);
  // The start comes before the timing file is opened, because ending an earlier video closes
  // VideoTiming.file and clears the dialog. Number 7 plays video/07.avi with video/07.txt.
  StartPlayVideo(name);
  std::snprintf(name, sizeof(name), "video/%2.2d.txt", n);
  if (VideoTiming.file) std::fclose(VideoTiming.file);
  VideoTiming.file = OpenDiskFile(name, "r");
  // Makes the next StepVideo read the first entry. Without a timing file dialog stays -1 and the
  // video plays without subtitles.
  VideoTiming.needEntry = true;
  VideoTiming.armed = true;
  VideoTiming.showing = false;
  VideoTiming.entry.start = 0.0f;
  VideoTiming.entry.dialog = -1;
}

// Moves one subtitle entry through read, armed, showing and ended, then polls the graph. With
// times 1.5 to 4, the step at 1.6 sets showing, the next step starts the dialog, and the step at
// 4.1 ends it and asks for the next entry.
void StepVideo() {
  FullScreenVideoState& v = FullScreenVideo;
  if (!v.events) return;
  VideoTimingState& t = VideoTiming;
  if (t.needEntry && t.file) {
    if (ReadVideoTimingEntry(t.file, &t.entry)) t.armed = true;
    t.needEntry = false;
  }
  REFTIME position = 0;
  if (v.position) v.position->get_CurrentPosition(&position);

  if (t.showing && t.entry.dialog != -1) {
    t.showing = false;
    if (g_hooks.startDialog) g_hooks.startDialog(t.entry.dialog, -1);
    // A display time this long keeps the subtitle up until the end time below sets it to 0.
    if (g_hooks.subtitleDisplayTime) *g_hooks.subtitleDisplayTime = 100000.0f;
  }
  // Tested before the start time, so an entry that is already over when read is dropped without
  // being shown.
  if (t.entry.dialog != -1 && position > t.entry.end) {
    if (g_hooks.subtitleDisplayTime) *g_hooks.subtitleDisplayTime = 0.0f;
    t.entry.dialog = -1;
    t.needEntry = true;
    t.showing = false;
  }
  if (t.armed && !t.needEntry && t.entry.dialog != -1 && position > t.entry.start) {
    t.showing = true;
    t.armed = false;
  }

  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // A timeout of 0 polls without waiting, and one event is taken per call. FreeEventParams frees
  // what the event's parameters hold.
  if (v.events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    v.events->FreeEventParams(code, p1, p2);
    if (code == EC_COMPLETE) {
      // StopVideo releases the events interface and may already have started the logo video, so
      // nothing below may run for the old one.
      StopVideo();
      return;
    }
  }

  // The result is taken out of the lock's scope because StopVideoSteps can run the renderer's
  // destructor, which locks the same non-recursive mutex.
  bool bufferGone;
  {
    std::lock_guard<std::mutex> lock(v.frameLock);
    bufferGone = v.frameBuffer == nullptr;
  }
  if (bufferGone && VideoPlaying) {
    WriteStartupLog("ReleaseVideo no g_Tex");
    StopVideoSteps(false);
  }
}

void DrawVideoFrame() {
  // StepVideo is skipped here too, so subtitles and the end event wait for the first frame.
  if (LevelStartPending || !FrameReady) return;
  FullScreenVideoState& v = FullScreenVideo;
  IDirect3DDevice9* device = RenderDevice.device;
  if (v.texture && device) {
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(v.texture->LockRect(0, &locked, nullptr, 0))) {
      if (v.textureFormat == D3DFMT_X8R8G8B8) {
        std::lock_guard<std::mutex> lock(v.frameLock);
        if (v.frameBuffer) {
          const size_t stride = static_cast<size_t>(v.textureWidth) * 4;
          // Copied row by row, since the locked texture's pitch may differ from the buffer's
          // stride.
          for (LONG y = 0; y < v.videoHeight; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        v.frameBuffer + y * stride, static_cast<size_t>(v.videoWidth) * 4);
        }
      }
      v.texture->UnlockRect(0);
    }
    // Alpha writes are off during the draw, so the target keeps its alpha; all four channels are
    // enabled again afterwards.
    device->SetRenderState(D3DRS_COLORWRITEENABLE,
                           D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
    const float scaleX = ScreenWidth / static_cast<float>(v.videoWidth - 1);
    // Bitmap rows normally run bottom-up, so the image starts at the bottom of the screen and is
    // scaled upwards. Dividing by the size minus one stretches it slightly: 640 pixels on a 1280
    // screen give 1280 / 639, about 2.003.
    const float scaleY = -(ScreenHeight / static_cast<float>(v.videoHeight - 1));
    const float offsetX = g_hooks.screenOffsetX ? *g_hooks.screenOffsetX : 0.0f;
    const float offsetY = g_hooks.screenOffsetY ? *g_hooks.screenOffsetY : 0.0f;
    DrawScreenImage(v.texture, 0.0f + offsetX, ScreenHeight + offsetY, nullptr, 0, 0,
                    0xFFFFFFFFu, scaleX, scaleY, 0.0f, 0.0f, 0, 0.0f);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                       D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
  }
  // Comes after the draw because it may end the video and release the texture.
  StepVideo();
}
