// A media file's video stream decoded with FFmpeg into bottom-up 24-bit
// bitmaps (blue, green, red; rows padded to 4 bytes), and, when asked for,
// its audio stream decoded ahead of the pictures into 16-bit blocks with
// their times. Private to the media layer; FFmpeg's headers stay in the
// source file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dshow_ffmpeg {

enum class OpenStatus { kOk, kNotFound, kBadFormat, kNoVideo };

// Decoded sound: interleaved 16-bit frames (mono, or the first two channels)
// starting at `seconds` of the stream.
struct AudioBlock {
  double seconds = 0;
  std::vector<int16_t> samples;
};

class MediaSource {
 public:
  // Opens the file (resolved on disk ignoring letter case). Null with the
  // status on failure.
  static std::unique_ptr<MediaSource> Open(const std::string& fileName, OpenStatus* status);
  ~MediaSource();

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitch_; }
  // Stream time base as AVI's scale / rate (seconds per frame).
  uint32_t Scale() const { return scale_; }
  uint32_t Rate() const { return rate_; }
  int64_t FrameCount() const { return frameCount_; }
  double Duration() const;  // seconds
  bool HasAudio() const;
  // The decoded sound's layout: 1 or 2 channels and the rate (0 without sound).
  int AudioChannels() const;
  int AudioRate() const;
  // From now on the sound is decoded and kept (else it is skipped).
  void KeepAudio(bool keep);
  // Reads on until the sound is decoded up to `seconds` (or the file ends),
  // keeping the pictures met on the way for NextFrame.
  void DecodeAudioUntil(double seconds);
  // The oldest decoded block; false when none is waiting.
  bool TakeAudio(AudioBlock* block);

  // Decodes the next video frame in stream order into Bitmap(); its start
  // time in seconds and its frame number. False at the end of the stream.
  bool NextFrame(double* seconds, int64_t* frame);
  // Decodes frame n into Bitmap() (the first frame at or after n's time when
  // n itself is missing): forward from the last decoded frame when n is a
  // little ahead, else after a seek. False when no such frame decodes.
  bool DecodeFrameAt(int64_t frame);
  // Positions the stream at or before the time (seconds); NextFrame goes on
  // from there.
  bool SeekSeconds(double seconds);
  // The last decoded frame's rows, bottom-up, Pitch() x Height() bytes.
  const uint8_t* Bitmap() const { return bitmap_.data(); }
  // Frame number of the last decoded frame (-1 before the first).
  int64_t LastFrame() const { return lastFrame_; }

 private:
  struct Impl;
  MediaSource();
  // The next decoded video frame into Impl's frame and its number; false at
  // the end of the stream.
  bool ReadFrame(int64_t* frame, double* seconds);
  bool ConvertFrame();
  void DecodeSound();
  void KeepSoundFrame();
  std::unique_ptr<Impl> impl_;
  int width_ = 0, height_ = 0, pitch_ = 0;
  uint32_t scale_ = 1, rate_ = 1;
  int64_t frameCount_ = 0;
  int64_t lastFrame_ = -1;    // the frame in bitmap_
  int64_t streamFrame_ = -1;  // the last frame read from the stream
  std::vector<uint8_t> bitmap_;
};

}  // namespace dshow_ffmpeg
