/*
 * Plays AVI files as moving textures. FindOrAddVideoTexture hands out an index into the shared
 * VideoTextureList, whose records hold the stream, the frame reader and the texture. Update picks
 * a frame number, decodes it and copies it into the texture, in one call or with the upload left
 * to a second one. The busy, decoded and uploaded flags carry that progress between calls, so they
 * must be reset for each game frame. Saved games hold the records in a fixed byte layout, and
 * loading applies them only to matching live records.
 */
#include "device/video/VideoTexture.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "base/log/LogMgr.h"
#include "platform/d3d9/d3d9.h"
#include "device/RenderDevice.h"
#include "device/FrameClock.h"

// Owns its records. An index returned by FindOrAddVideoTexture stays valid until
// ReleaseVideoTextures, because closed records keep their slot for reuse instead of being erased.
std::vector<VideoTexture*> VideoTextureList;

namespace {

int32_t NowMs() { return static_cast<int32_t>(MillisecondClock.load()); }

// Saved record layout (little-endian, 32-bit fields at these offsets).
namespace rec {
// The offsets are the saved format, so moving one breaks existing saves. The name fills bytes 1 to
// 259 and the stream info 272 to 411, which is why the next fields start at 260 and 412.
constexpr size_t kOpen = 0, kName = 1, kNameLength = 260, kPosition = 264, kLastFrame = 268, kStreamInfo = 272,
                 kStream = 412, kFrameReader = 416, kLength = 420, kLengthMs = 424, kWidth = 428, kHeight = 432,
                 kElapsedMs = 436, kStartMs = 440, kFrameBits = 444, kMsPerFrame = 448, kTexture = 452,
                 kBusy = 456, kRestart = 457, kDecoded = 458, kUploaded = 459, kByClock = 460,
                 kRequested = 461, kKeep = 462;
}  // namespace rec

// Writing byte by byte fixes the order as little-endian whatever the host's order or the alignment
// of p.
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// The float's bits are stored unchanged, so NaN and infinity can come back from a save;
// LoadVideoTextures has to cope with them.
void PutF32(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(p, bits);
}
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
float GetF32(const uint8_t* p) {
  const uint32_t bits = GetU32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Writes 140 bytes field by field, so the saved form does not depend on the struct's padding.
// GetStreamInfo must read the same offsets.
void PutStreamInfo(uint8_t* p, const AVISTREAMINFOA& s) {
  PutU32(p + 0, s.fccType);
  PutU32(p + 4, s.fccHandler);
  PutU32(p + 8, s.dwFlags);
  PutU32(p + 12, s.dwCaps);
  PutU16(p + 16, s.wPriority);
  PutU16(p + 18, s.wLanguage);
  PutU32(p + 20, s.dwScale);
  PutU32(p + 24, s.dwRate);
  PutU32(p + 28, s.dwStart);
  PutU32(p + 32, s.dwLength);
  PutU32(p + 36, s.dwInitialFrames);
  PutU32(p + 40, s.dwSuggestedBufferSize);
  PutU32(p + 44, s.dwQuality);
  PutU32(p + 48, s.dwSampleSize);
  // Negative coordinates survive the trip through unsigned, since GetStreamInfo casts them back to
  // LONG.
  PutU32(p + 52, static_cast<uint32_t>(s.rcFrame.left));
  PutU32(p + 56, static_cast<uint32_t>(s.rcFrame.top));
  PutU32(p + 60, static_cast<uint32_t>(s.rcFrame.right));
  PutU32(p + 64, static_cast<uint32_t>(s.rcFrame.bottom));
  PutU32(p + 68, s.dwEditCount);
  PutU32(p + 72, s.dwFormatChangeCount);
  std::memcpy(p + 76, s.szName, 64);
}

void GetStreamInfo(const uint8_t* p, AVISTREAMINFOA* s) {
  s->fccType = GetU32(p + 0);
  s->fccHandler = GetU32(p + 4);
  s->dwFlags = GetU32(p + 8);
  s->dwCaps = GetU32(p + 12);
  s->wPriority = GetU16(p + 16);
  s->wLanguage = GetU16(p + 18);
  s->dwScale = GetU32(p + 20);
  s->dwRate = GetU32(p + 24);
  s->dwStart = GetU32(p + 28);
  s->dwLength = GetU32(p + 32);
  s->dwInitialFrames = GetU32(p + 36);
  s->dwSuggestedBufferSize = GetU32(p + 40);
  s->dwQuality = GetU32(p + 44);
  s->dwSampleSize = GetU32(p + 48);
  s->rcFrame.left = static_cast<LONG>(GetU32(p + 52));
  s->rcFrame.top = static_cast<LONG>(GetU32(p + 56));
  s->rcFrame.right = static_cast<LONG>(GetU32(p + 60));
  s->rcFrame.bottom = static_cast<LONG>(GetU32(p + 64));
  s->dwEditCount = GetU32(p + 68);
  s->dwFormatChangeCount = GetU32(p + 72);
  std::memcpy(s->szName, p + 76, 64);
  // The saved bytes may lack a terminator, so the last character is forced to zero.
  s->szName[63] = '\0';
}

// Copies the decoded frame's rows (bottom-up, 4-byte padded) into the
// texture top-down: blue, green and red into each texel, alpha untouched.
bool Upload(VideoTexture& v) {
  // Returns false when there is no texture or the lock or unlock fails. Without a decoded frame it
  // still locks and unlocks, leaves the old picture in place and returns true.
  D3DLOCKED_RECT locked{};
  if (!v.texture || FAILED(v.texture->LockRect(0, &locked, nullptr, 0))) return false;
  if (v.frameBits) {
    // Source rows are rounded up to a multiple of 4 bytes: a width of 5 gives 15 bytes of pixels
    // and a pitch of 16.
    const size_t sourcePitch = static_cast<size_t>((v.width * 3 + 3) & ~3);
    for (int32_t i = 0; i < v.height; ++i) {
      const uint8_t* src = v.frameBits + static_cast<size_t>(i) * sourcePitch;
      // The first source row is the bottom of the picture, so with a height of 4, row 0 lands in
      // texture row 3. The texture's own pitch is used because it may exceed width * 4.
      uint8_t* dst = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(v.height - 1 - i) * locked.Pitch;
      for (int32_t x = 0; x < v.width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
    }
  }
  return SUCCEEDED(v.texture->UnlockRect(0));
}

// Decodes whole frame `frame` with the frame reader; frameBits points at its
// rows afterwards (null when it does not decode).
void DecodeFrame(VideoTexture& v, int32_t frame) {
  // The returned image belongs to the frame reader and is valid only until its next decode or its
  // closing, so frameBits must not be kept beyond that.
  const void* dib = AVIStreamGetFrame(v.frameReader, frame);
  if (!dib) {
    // lastFrame keeps its old value here, so a later Update that picks this frame tries the decode
    // again.
    v.frameBits = nullptr;
    return;
  }
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib, sizeof(header));
  // The pixel rows are taken to start right after the header, whose size comes from the data
  // itself.
  v.frameBits = static_cast<const uint8_t*>(dib) + header.biSize;
  v.lastFrame = static_cast<float>(frame);
}

}  // namespace

bool VideoTexture::Open(const char* fileName) {
  // Paired with one AVIFileExit, called either on a failure path below or in Close, and in both
  // cases after the stream is released.
  AVIFileInit();
  if (AVIStreamOpenFromFile(&stream, fileName, streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK) {
    stream = nullptr;
    AVIFileExit();
    open = 0;
    return false;
  }
  AVIStreamInfo(stream, &streamInfo, sizeof(streamInfo));
  width = streamInfo.rcFrame.right - streamInfo.rcFrame.left;
  height = streamInfo.rcFrame.bottom - streamInfo.rcFrame.top;
  length = static_cast<int32_t>(streamInfo.dwLength);
  // A stream without frames, size or rate cannot be timed or shown.
  if (length <= 0 || width <= 0 || height <= 0 || streamInfo.dwScale == 0 || streamInfo.dwRate == 0) {
    ENGINE_LOG(3, "video texture [%s] has no usable video stream", fileName);
    AVIStreamRelease(stream);
    stream = nullptr;
    AVIFileExit();
    open = 0;
    return false;
  }
  // The time of the sample just past the end is the whole duration: 250 frames lasting 10000 ms
  // give 40 ms per frame.
  lengthMs = AVIStreamSampleToTime(stream, length);
  msPerFrame = static_cast<float>(lengthMs) / static_cast<float>(length);
  frameReader = AVIStreamGetFrameOpen(stream, nullptr);
  IDirect3DDevice9* device = RenderDevice.device;
  if (frameReader && device &&
      FAILED(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, 0, D3DFMT_X8R8G8B8,
                                   D3DPOOL_MANAGED, &texture, nullptr)))
    texture = nullptr;
  // The texture is only created once the frame reader exists, so on failure the reader is the only
  // one of the two that can need closing.
  if (!frameReader || !texture) {
    // Nothing to show: the record stays closed and gives back what it holds.
    if (frameReader) AVIStreamGetFrameClose(frameReader);
    frameReader = nullptr;
    AVIStreamRelease(stream);
    stream = nullptr;
    AVIFileExit();
    open = 0;
    return false;
  }
  // No frame number equals -1, so the first Update always decodes.
  lastFrame = -1.0f;
  position = 0.0f;
  elapsedMs = 0;
  busy = 0;
  // Makes the first Update take a fresh startMs, so time spent between opening and first use does
  // not skip frames.
  restart = 1;
  startMs = NowMs();
  decoded = 0;
  open = 1;
  return true;
}

void VideoTexture::Close() {
  // The reader is closed before the stream it reads from, and frameBits is cleared because it
  // points into the reader's memory.
  if (frameReader) AVIStreamGetFrameClose(frameReader);
  frameReader = nullptr;
  frameBits = nullptr;
  // A non-null stream means an AVIFileInit is still outstanding, so a second Close does not call
  // AVIFileExit again.
  if (stream) {
    AVIStreamRelease(stream);
    stream = nullptr;
    AVIFileExit();
  }
  SafeRelease(texture);
  open = 0;
}

// Between two flag clears a record is decoded at most once and uploaded at most once. A decodeOnly
// call leaves decoded set and uploaded clear, and the next call then does just the upload.
void VideoTexture::Update(bool decodeOnly) {
  requested = 1;
  if (busy) return;
  if (!uploaded && decoded) {
    // Set before the upload is tried, so a failed lock is not retried until the flags are cleared.
    uploaded = 1;
    if (Upload(*this)) busy = 0;
    return;
  }
  if (uploaded && decoded) return;
  decoded = 1;
  busy = 1;
  // Rebasing the start time makes elapsedMs 0 on this call, so a clock-driven video begins at
  // frame 0.
  if (restart) startMs = NowMs();
  restart = 0;
  elapsedMs = NowMs() - startMs;
  // By clock, 1000 ms at 40 ms per frame gives position 25, and frames are skipped when the game
  // runs slowly. Otherwise each update advances by the video's whole frames per second over the
  // game's: 25 against 50 moves half a frame.
  if (byClock) {
    position = static_cast<float>(elapsedMs) / msPerFrame;
  } else {
    const float fps = CurrentFps.load();
    position += std::floor(static_cast<float>(streamInfo.dwRate / streamInfo.dwScale)) / fps;
  }
  if (position < 0.0f) position = 0.0f;
  // Written as a negated comparison so that NaN or infinity, as from a zero divisor above, also
  // restarts the video. Passing the end goes back to frame 0 and drops the overshoot.
  if (!(position < static_cast<float>(length))) {
    startMs = NowMs();
    position = 0.0f;
    elapsedMs = 0;
  }
  const int32_t frame = static_cast<int32_t>(position);
  // The picture is unchanged, so nothing is decoded. busy stays set, and further calls return
  // early until ResetVideoTextureFlags.
  if (static_cast<float>(frame) == lastFrame) return;
  DecodeFrame(*this, frame);
  if (decodeOnly) {
    busy = 0;
    return;
  }
  uploaded = 1;
  if (Upload(*this)) busy = 0;
}

// The mode is part of the identity: one file used both by clock and by frame rate gets two
// records, each with its own position.
int FindOrAddVideoTexture(const char* name, int mode, int keep) {
  if (!name || !*name) return -1;
  const size_t length = std::strlen(name);
  // Leaves room for the terminator: the longest accepted name has 258 characters.
  if (length >= sizeof(VideoTexture::name)) {
    ENGINE_LOG(3, "video texture name too long [%s]", name);
    return -1;
  }
  for (size_t i = 0; i < VideoTextureList.size(); ++i) {
    const VideoTexture* r = VideoTextureList[i];
    if (r->open && r->nameLength == length && r->byClock == static_cast<uint8_t>(mode) &&
        strncasecmp(r->name, name, length) == 0)
      return static_cast<int>(i);
  }
  // A closed slot is reused before the list grows. Closed records hold no stream or texture, so
  // overwriting one leaks nothing.
  size_t index = VideoTextureList.size();
  for (size_t i = 0; i < VideoTextureList.size(); ++i)
    if (!VideoTextureList[i]->open) {
      index = i;
      break;
    }
  if (index == VideoTextureList.size()) VideoTextureList.push_back(new VideoTexture);
  VideoTexture& r = *VideoTextureList[index];
  r = VideoTexture{};
  std::memcpy(r.name, name, length);
  r.nameLength = static_cast<uint32_t>(length);
  const bool opened = r.Open(name);
  // Set even when opening fails; the record then stays in the list closed, and a later request can
  // take its slot.
  r.byClock = static_cast<uint8_t>(mode);
  r.keep = static_cast<uint8_t>(keep);
  return opened ? static_cast<int>(index) : -1;
}

void MarkVideoTextureUsed(int index) {
  if (index < 0 || static_cast<size_t>(index) >= VideoTextureList.size()) return;
  VideoTexture* v = VideoTextureList[static_cast<size_t>(index)];
  if (v && v->open) v->requested = 1;
}

// Clears the busy left by an unchanged frame or a failed upload, which would otherwise make Update
// return at once.
void ResetVideoTextureFlags() {
  for (VideoTexture* v : VideoTextureList) v->busy = 0;
}

// Only decodes; the copy into the texture waits for a later Update. Videos driven by frame rate
// are left out and advance when Update is called on them directly.
void UpdateVideoTextures() {
  for (VideoTexture* v : VideoTextureList)
    if (v->open && v->byClock && v->requested) v->Update(true);
}

// Must come after the frame's last Update. Clearing between a decode and its upload would make the
// next call find the same frame number and skip the upload.
void ClearVideoTextureFrameFlags() {
  for (VideoTexture* v : VideoTextureList) {
    v->decoded = 0;
    v->uploaded = 0;
  }
}

void ReleaseVideoTextures() {
  for (VideoTexture* v : VideoTextureList) {
    // VideoTexture has no destructor that releases its stream and texture, so Close has to run
    // before the delete.
    if (v->open) v->Close();
    delete v;
  }
  VideoTextureList.clear();
}

void EncodeVideoTextureRecord(const VideoTexture& r, uint8_t out[kVideoTextureRecordSize]) {
  // Bytes that no field covers, such as those after kKeep, are saved as zero.
  std::memset(out, 0, kVideoTextureRecordSize);
  out[rec::kOpen] = r.open;
  std::memcpy(out + rec::kName, r.name, sizeof(r.name));
  PutU32(out + rec::kNameLength, r.nameLength);
  PutF32(out + rec::kPosition, r.position);
  PutF32(out + rec::kLastFrame, r.lastFrame);
  PutStreamInfo(out + rec::kStreamInfo, r.streamInfo);
  PutU32(out + rec::kStream, 0);
  PutU32(out + rec::kFrameReader, 0);
  PutU32(out + rec::kLength, static_cast<uint32_t>(r.length));
  PutU32(out + rec::kLengthMs, static_cast<uint32_t>(r.lengthMs));
  PutU32(out + rec::kWidth, static_cast<uint32_t>(r.width));
  PutU32(out + rec::kHeight, static_cast<uint32_t>(r.height));
  PutU32(out + rec::kElapsedMs, static_cast<uint32_t>(r.elapsedMs));
  PutU32(out + rec::kStartMs, static_cast<uint32_t>(r.startMs));
  PutU32(out + rec::kFrameBits, 0);
  PutF32(out + rec::kMsPerFrame, r.msPerFrame);
  PutU32(out + rec::kTexture, 0);
  out[rec::kBusy] = r.busy;
  out[rec::kRestart] = r.restart;
  out[rec::kDecoded] = r.decoded;
  out[rec::kUploaded] = r.uploaded;
  out[rec::kByClock] = r.byClock;
  out[rec::kRequested] = r.requested;
  out[rec::kKeep] = r.keep;
}

void DecodeVideoTextureRecord(const uint8_t in[kVideoTextureRecordSize], VideoTexture* r) {
  *r = VideoTexture{};
  r->open = in[rec::kOpen];
  std::memcpy(r->name, in + rec::kName, sizeof(r->name));
  // Guarantees a terminated name whatever the saved bytes hold.
  r->name[sizeof(r->name) - 1] = '\0';
  r->nameLength = GetU32(in + rec::kNameLength);
  r->position = GetF32(in + rec::kPosition);
  r->lastFrame = GetF32(in + rec::kLastFrame);
  GetStreamInfo(in + rec::kStreamInfo, &r->streamInfo);
  r->length = static_cast<int32_t>(GetU32(in + rec::kLength));
  r->lengthMs = static_cast<int32_t>(GetU32(in + rec::kLengthMs));
  r->width = static_cast<int32_t>(GetU32(in + rec::kWidth));
  r->height = static_cast<int32_t>(GetU32(in + rec::kHeight));
  r->elapsedMs = static_cast<int32_t>(GetU32(in + rec::kElapsedMs));
  r->startMs = static_cast<int32_t>(GetU32(in + rec::kStartMs));
  r->msPerFrame = GetF32(in + rec::kMsPerFrame);
  r->busy = in[rec::kBusy];
  r->restart = in[rec::kRestart];
  r->decoded = in[rec::kDecoded];
  r->uploaded = in[rec::kUploaded];
  r->byClock = in[rec::kByClock];
  r->requested = in[rec::kRequested];
  r->keep = in[rec::kKeep];
}

void SaveVideoTextures(FILE* file) {
  if (!file) return;
  uint8_t header[8];
  PutU32(header, static_cast<uint32_t>(VideoTextureList.size()));
  PutU32(header + 4, kVideoTextureRecordSize);
  std::fwrite(header, 1, sizeof(header), file);
  uint8_t record[kVideoTextureRecordSize];
  // Closed records are written too, so the count matches the list; loading passes over them.
  for (const VideoTexture* v : VideoTextureList) {
    EncodeVideoTextureRecord(*v, record);
    std::fwrite(record, 1, sizeof(record), file);
  }
}

bool LoadVideoTextures(FILE* file) {
  if (!file) return false;
  uint8_t header[8];
  if (std::fread(header, 1, sizeof(header), file) != sizeof(header)) {
    ENGINE_LOG(3, "video textures: saved data truncated");
    return false;
  }
  const uint32_t count = GetU32(header);
  const uint32_t size = GetU32(header + 4);
  // A zero size is accepted only with a zero count, since the records could not be told apart.
  if (size == 0 && count != 0) {
    ENGINE_LOG(3, "video textures: bad saved record size %u", size);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Shorter records load with zeros in their missing tail; longer ones
    // have their extra bytes skipped.
    uint8_t raw[kVideoTextureRecordSize] = {};
    // A saved size of 400 reads 400 bytes and leaves 124 zeros; a size of 600 reads 524 and skips
    // 76.
    const size_t take = size < kVideoTextureRecordSize ? size : kVideoTextureRecordSize;
    // A short read also ends the loop when the count is too large. Records already applied stay
    // applied.
    if (std::fread(raw, 1, take, file) != take ||
        (size > take && std::fseek(file, static_cast<long>(size - take), SEEK_CUR) != 0)) {
      ENGINE_LOG(3, "video textures: saved data truncated at record %u of %u", i, count);
      return false;
    }
    VideoTexture saved;
    DecodeVideoTextureRecord(raw, &saved);
    for (VideoTexture* live : VideoTextureList) {
      // Only a record open on both sides matches, and here the name must agree in case as well.
      if (live->nameLength != saved.nameLength || !live->open || !saved.open || live->byClock != saved.byClock ||
          std::strncmp(live->name, saved.name, sizeof(live->name)) != 0)
        continue;
      live->restart = saved.restart;
      live->startMs = saved.startMs;
      live->position = saved.position;
      live->lastFrame = saved.lastFrame;
      float p = live->position;
      // Only the frame to decode is corrected; live->position keeps the saved value, and Update
      // does its own range check.
      if (!(p >= 0.0f)) p = 0.0f;  // also NaN
      if (p >= static_cast<float>(live->length)) p = 0.0f;
      DecodeFrame(*live, static_cast<int32_t>(p));
      break;
    }
  }
  return true;
}
