// The media layer's filter graph: a file source, a decoder and a video
// renderer filter that the engine writes itself (derived from
// CBaseVideoRenderer), run, stopped and positioned in seconds, with an event
// queue that reports the end of the stream and the audio track's volume.
//
// Built on FFmpeg (platform/dshow/ffmpeg). A graph decodes on a streaming
// thread of its own while it runs; each video frame reaches the renderer's
// DoRenderSample on that thread as a bottom-up 24-bit RGB bitmap (blue,
// green, red bytes; rows padded to 4 bytes) at its presentation time. The
// audio track plays at the graph's volume on the sound layer's output
// (platform/audio), in step with the pictures; without an open output the
// video runs silent.
//
// Objects are reference counted: CoCreateInstance and QueryInterface hand
// out a reference; a renderer made with new starts with none.
#pragma once

#include <atomic>
#include <string>

#include "platform/dshow/dshow_types.h"

// Class and interface identifiers.
extern const CLSID CLSID_FilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaPosition;
extern const IID IID_IMediaEventEx;
extern const IID IID_IBasicAudio;
extern const IID IID_IBaseFilter;
// Media types.
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID FORMAT_VideoInfo;
extern const GUID FORMAT_WaveFormatEx;

constexpr DWORD CLSCTX_INPROC_SERVER = 1;
constexpr long EC_COMPLETE = 0x01;
constexpr long EC_USERABORT = 0x02;
constexpr long EC_ERRORABORT = 0x03;
constexpr long INFINITE_TIMEOUT = -1;

// COM start and end for the calling thread (counted; the first call gives
// S_OK, further ones S_FALSE).
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

struct IComObject {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IComObject() = default;
};

// Creates a filter graph (CLSID_FilterGraph; other classes are not
// registered) and hands out the asked-for interface.
HRESULT CoCreateInstance(REFCLSID clsid, IComObject* outer, DWORD context, REFIID iid, void** object);

struct IBaseFilter;

struct IPin : IComObject {
  // The filter that owns the pin (a reference).
  virtual HRESULT QueryFilter(IBaseFilter** filter) = 0;
};

struct IBaseFilter : IComObject {
  virtual HRESULT FindPin(const char16_t* id, IPin** pin) = 0;
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IMediaSample : IComObject {
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual long GetSize() = 0;
  virtual long GetActualDataLength() = 0;
  // Presentation start and end times in 100 ns units from the stream start.
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
};

// The format block of a video media type.
struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IComObject* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};

// A media type that owns a copy of its format block.
class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  CMediaType(const CMediaType& other);
  CMediaType& operator=(const CMediaType& other);
  ~CMediaType();
  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  BYTE* Format() const { return pbFormat; }
  // Copies `length` bytes as the format block; false when out of memory.
  bool SetFormat(const BYTE* format, ULONG length);
};

// The renderer base: a filter with one input pin ("In"). The graph offers it
// the decoder's output type through CheckMediaType, commits the type with
// SetMediaType and hands it every frame through DoRenderSample on the
// streaming thread while the graph runs.
class CBaseVideoRenderer : public IBaseFilter {
 public:
  // owner: an aggregating object (unused, may be null); result receives S_OK.
  CBaseVideoRenderer(REFCLSID clsid, const char* name, IComObject* owner, HRESULT* result);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT FindPin(const char16_t* id, IPin** pin) override;
  HRESULT GetClassID(CLSID* clsid) override;

  virtual HRESULT CheckMediaType(const CMediaType* mediaType) = 0;
  virtual HRESULT SetMediaType(const CMediaType* mediaType);
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;

  const char* Name() const { return name_.c_str(); }

 protected:
  ~CBaseVideoRenderer() override;

 private:
  class InputPin;
  CLSID clsid_;
  std::string name_;
  std::atomic<ULONG> refs_{0};
  InputPin* pin_;
};

struct IGraphBuilder : IComObject {
  // Adds a filter under a name (the graph holds a reference).
  virtual HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) = 0;
  // Opens a media file as a source filter with one output pin, "Output".
  // VFW_E_NOT_FOUND when the file does not exist, VFW_E_INVALID_FILE_FORMAT
  // or VFW_E_UNSUPPORTED_STREAM when it is not a playable video.
  virtual HRESULT AddSourceFilter(const char16_t* fileName, const char16_t* filterName, IBaseFilter** filter) = 0;
  // Connects a source's output through its decoder to a renderer of the
  // graph that accepts the decoded type (VFW_E_CANNOT_RENDER when none).
  virtual HRESULT Render(IPin* pin) = 0;
};

struct IMediaControl : IComObject {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
};

struct IMediaPosition : IComObject {
  virtual HRESULT get_Duration(REFTIME* length) = 0;
  virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;
  virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
};

struct IMediaEventEx : IComObject {
  // The next event; E_ABORT when none arrives within timeoutMs (0: do not
  // wait, INFINITE_TIMEOUT: wait for one).
  virtual HRESULT GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) = 0;
  virtual HRESULT FreeEventParams(long eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IBasicAudio : IComObject {
  // Hundredths of a decibel, -10000 (silent) to 0 (full).
  virtual HRESULT put_Volume(long volume) = 0;
  virtual HRESULT get_Volume(long* volume) = 0;
};
