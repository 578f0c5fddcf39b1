// Video textures: AVI files used as material textures. Their frames are
// decoded on the main thread, chosen by the elapsed time or by the video's
// frame rate against the game's, and copied into a texture when the material
// is drawn. The records live from the first material that names them to the
// next level load and are saved with the game.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/dshow/vfw.h"

struct IDirect3DTexture9;

struct VideoTexture {
  uint8_t open = 0;  // the stream is open
  char name[259] = {};
  uint32_t nameLength = 0;
  float position = 0.0f;    // current frame number (fractional)
  float lastFrame = -1.0f;  // last decoded frame number
  AVISTREAMINFOA streamInfo = {};
  PAVISTREAM stream = nullptr;
  PGETFRAME frameReader = nullptr;
  int32_t length = 0;  // frames
  int32_t lengthMs = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t elapsedMs = 0;
  int32_t startMs = 0;
  const uint8_t* frameBits = nullptr;  // rows of the last decoded frame, bottom-up 24-bit
  float msPerFrame = 0.0f;
  IDirect3DTexture9* texture = nullptr;  // X8R8G8B8, one level, managed, width x height
  uint8_t busy = 0;
  uint8_t restart = 0;
  uint8_t decoded = 0;   // a frame was decoded this frame
  uint8_t uploaded = 0;  // this frame's upload was done
  uint8_t byClock = 0;   // frame chosen from the elapsed time, else by frame rates
  uint8_t requested = 0; // drawn this frame
  uint8_t keep = 0;

  // Opens the file's video stream, its frame reader and the texture; false
  // (open stays 0) when any of them fails.
  bool Open(const char* fileName);
  void Close();
  // Chooses and decodes this frame's image; uploads it unless decodeOnly.
  void Update(bool decodeOnly);
};

extern std::vector<VideoTexture*> VideoTextureList;

// Index of the open record of that name (case ignored) and mode, else of a
// new one opened from the file; -1 for an empty name or a file that does not
// open.
int FindOrAddVideoTexture(const char* name, int mode, int keep);
// Marks a video texture as drawn this frame (requested), so that the world
// draw decodes its frame; an index without an open record is ignored.
void MarkVideoTextureUsed(int index);
// Per frame: clear busy; decode every open, clock-driven, requested texture;
// clear decoded and uploaded.
void ResetVideoTextureFlags();
void UpdateVideoTextures();
void ClearVideoTextureFrameFlags();
// Closes and deletes every record (level load).
void ReleaseVideoTextures();

// Saved games: a 32-bit record count, the 32-bit record size and the records.
constexpr uint32_t kVideoTextureRecordSize = 524;
void SaveVideoTextures(FILE* file);
// Restores the clock and frame of the live records that match saved ones;
// false (with a log row) when the data is truncated or malformed.
bool LoadVideoTextures(FILE* file);
// One record as saved (pointer fields written as 0).
void EncodeVideoTextureRecord(const VideoTexture& record, uint8_t out[kVideoTextureRecordSize]);
// The fields of a saved record that loading uses.
void DecodeVideoTextureRecord(const uint8_t in[kVideoTextureRecordSize], VideoTexture* record);
