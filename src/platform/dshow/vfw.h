// The media layer's AVI stream access: open a file's video stream, read its
// stream information, decode any frame by number into a bottom-up 24-bit
// bitmap, close. Built on FFmpeg (platform/dshow/ffmpeg); any container and
// codec FFmpeg reads work, not only AVI. Calls come from one thread at a time
// per stream.
#pragma once

#include "platform/dshow/dshow_types.h"

struct AVIStreamObject;
struct AVIGetFrameObject;
typedef AVIStreamObject* PAVISTREAM;
typedef AVIGetFrameObject* PGETFRAME;

constexpr DWORD streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');
constexpr DWORD streamtypeAUDIO = MakeFourCC('a', 'u', 'd', 's');
constexpr UINT OF_READ = 0;

// Stream information (140 bytes).
struct AVISTREAMINFOA {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;   // dwRate / dwScale = frames per second
  DWORD dwRate;
  DWORD dwStart;
  DWORD dwLength;  // frames
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;
  DWORD dwQuality;
  DWORD dwSampleSize;
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140, "stream information is 140 bytes");

// Counted library start and end.
void AVIFileInit();
void AVIFileExit();
// Opens stream number `index` of the given type. AVIERR_FILEOPEN when the
// file does not open, AVIERR_BADFORMAT when it is not a readable video,
// AVIERR_NODATA when it has no such stream.
HRESULT AVIStreamOpenFromFile(PAVISTREAM* stream, const char* fileName, DWORD type, LONG index, UINT mode,
                              CLSID* handler);
HRESULT AVIStreamInfo(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size);
// Milliseconds from the stream start to the start of sample (frame) n.
LONG AVIStreamSampleToTime(PAVISTREAM stream, LONG sample);
ULONG AVIStreamRelease(PAVISTREAM stream);

// Opens frame decompression to bottom-up 24-bit bitmaps (wanted: null or a
// header asking for 24-bit BI_RGB; other formats give null).
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER* wanted);
// Frame n as a packed bitmap: the BITMAPINFOHEADER, then the rows. Valid
// until the next call on the same frame reader; null when n is outside the
// stream or the frame does not decode.
void* AVIStreamGetFrame(PGETFRAME frameReader, LONG position);
HRESULT AVIStreamGetFrameClose(PGETFRAME frameReader);
