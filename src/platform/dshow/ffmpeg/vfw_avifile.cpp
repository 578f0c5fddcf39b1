// AVI stream access on FFmpeg: a stream is an opened media source, a frame
// reader a packed 24-bit bitmap that the requested frame is decoded into.
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/dshow/ffmpeg/ffmpeg_source.h"
#include "platform/dshow/vfw.h"

using dshow_ffmpeg::MediaSource;
using dshow_ffmpeg::OpenStatus;

// The count starts at one for the opener, and each frame reader adds its own. The stream and its
// decoder go when the last reference is dropped.
struct AVIStreamObject {
  std::unique_ptr<MediaSource> source;
  std::atomic<ULONG> refs{1};
};

struct AVIGetFrameObject {
  AVIStreamObject* stream = nullptr;
  std::vector<uint8_t> packed;  // BITMAPINFOHEADER + rows
};

namespace {
std::atomic<int> LibraryUsers{0};
}

void AVIFileInit() { ++LibraryUsers; }

void AVIFileExit() {
  int users = LibraryUsers.load();
  // The exchange fails when another thread changed the count and reloads users, so the loop
  // retries with the fresh value. Surplus exits stop at zero instead of going negative.
  while (users > 0 && !LibraryUsers.compare_exchange_weak(users, users - 1)) {
  }
}

HRESULT AVIStreamOpenFromFile(PAVISTREAM* stream, const char* fileName, DWORD type, LONG index, UINT,
                              CLSID*) {
  if (!stream) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!fileName) return AVIERR_BADPARAM;
  // Only the first video stream can be opened; other requests are turned down before the file is
  // touched.
  if (type != streamtypeVIDEO || index != 0) return AVIERR_NODATA;
  OpenStatus status = OpenStatus::kBadFormat;
  std::unique_ptr<MediaSource> source = MediaSource::Open(fileName, &status);
  if (!source) {
    switch (status) {
      case OpenStatus::kNotFound: return AVIERR_FILEOPEN;
      case OpenStatus::kNoVideo: return AVIERR_NODATA;
      default: return AVIERR_BADFORMAT;
    }
  }
  AVIStreamObject* created = new (std::nothrow) AVIStreamObject;
  if (!created) return AVIERR_MEMORY;
  created->source = std::move(source);
  *stream = created;
  return AVIERR_OK;
}

HRESULT AVIStreamInfo(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size) {
  if (!stream || !info || size < 0) return AVIERR_BADPARAM;
  AVISTREAMINFOA full{};
  const MediaSource& s = *stream->source;
  full.fccType = streamtypeVIDEO;
  full.dwScale = s.Scale();
  full.dwRate = s.Rate();
  full.dwLength = static_cast<DWORD>(s.FrameCount());
  full.dwQuality = 0xFFFFFFFFu;
  full.dwSuggestedBufferSize = static_cast<DWORD>(s.Pitch()) * s.Height();
  full.rcFrame = {0, 0, s.Width(), s.Height()};
  std::strncpy(full.szName, "video", sizeof(full.szName) - 1);
  // Copies the smaller of the two sizes, so a caller with a shorter structure gets a prefix: size
  // 76 ends just before szName. Bytes past the full 140 stay as they were.
  std::memcpy(info, &full, static_cast<size_t>(size) < sizeof(full) ? static_cast<size_t>(size) : sizeof(full));
  return AVIERR_OK;
}

LONG AVIStreamSampleToTime(PAVISTREAM stream, LONG sample) {
  if (!stream) return -1;
  const MediaSource& s = *stream->source;
  // The 64-bit product keeps long streams from overflowing: frame 100000 at scale 1001, rate 30000
  // gives 100100000000 / 30000 = 3336666 ms, rounded down.
  return static_cast<LONG>(static_cast<int64_t>(sample) * s.Scale() * 1000 / s.Rate());
}

ULONG AVIStreamRelease(PAVISTREAM stream) {
  if (!stream) return 0;
  // The decision uses the value this decrement returned, so exactly one caller sees zero and
  // deletes.
  const ULONG left = --stream->refs;
  if (left == 0) delete stream;
  return left;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted) {
  if (!stream) return nullptr;
  if (wanted && (wanted->biBitCount != 24 || wanted->biCompression != BI_RGB)) return nullptr;
  AVIGetFrameObject* reader = new (std::nothrow) AVIGetFrameObject;
  if (!reader) return nullptr;
  const MediaSource& s = *stream->source;
  const size_t rows = static_cast<size_t>(s.Pitch()) * s.Height();
  // The buffer is sized and its header written once here; later frames replace only the rows
  // behind the header.
  reader->packed.assign(sizeof(BITMAPINFOHEADER) + rows, 0);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = s.Width();
  header.biHeight = s.Height();
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(rows);
  std::memcpy(reader->packed.data(), &header, sizeof(header));
  // The reader's own reference keeps the decoder alive even if the caller releases the stream
  // before closing the reader.
  ++stream->refs;
  reader->stream = stream;
  return reader;
}

void* AVIStreamGetFrame(PGETFRAME reader, LONG position) {
  if (!reader || !reader->stream) return nullptr;
  MediaSource& s = *reader->stream->source;
  if (!s.DecodeFrameAt(position)) return nullptr;
  // Every frame lands in the same buffer, so a caller that needs two frames at once must copy the
  // first. A failed decode returns earlier and leaves the old rows in place.
  std::memcpy(reader->packed.data() + sizeof(BITMAPINFOHEADER), s.Bitmap(),
              static_cast<size_t>(s.Pitch()) * s.Height());
  return reader->packed.data();
}

HRESULT AVIStreamGetFrameClose(PGETFRAME reader) {
  if (!reader) return AVIERR_BADPARAM;
  // May delete the stream if this was its last reference, so it must not be used through this
  // reader afterwards.
  AVIStreamRelease(reader->stream);
  delete reader;
  return AVIERR_OK;
}
