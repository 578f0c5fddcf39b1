/*
 * Opens a media file with FFmpeg and delivers its pictures as bottom-up 24-bit bitmaps and its
 * sound as timed 16-bit blocks. One demuxer feeds both: when DecodeAudioUntil reads ahead it sets
 * video packets aside, and ReadFrame uses those before it reads the file again, decoding the sound
 * packets it meets. NextFrame walks through the pictures in order, while DecodeFrameAt goes to a
 * numbered one, and both leave the result in the same bitmap. SeekSeconds resets the decoders, the
 * queues and the end flags together. Nothing here locks, so a source must be used by one thread at
 * a time.
 */
#include "platform/dshow/ffmpeg/ffmpeg_source.h"

#include <algorithm>
#include <cmath>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "base/files/FileSystem.h"
#include "platform/audio/audio.h"

namespace dshow_ffmpeg {

namespace {

// Larger pictures are refused: the renderer's frame buffer and the video
// textures are sized from them.
constexpr int kMaxSide = 4096;
// A frame this many frames ahead of the last decoded one or fewer is reached
// by decoding forward rather than by a seek.
constexpr int64_t kForwardDecodeLimit = 32;
// Pictures kept at most while the sound is read ahead of them.
constexpr size_t kMaxKeptPictures = 256;

void QuietLogs() {
  // The static initialiser runs once, even with several threads; the log level it sets applies to
  // the whole process.
  static const bool once = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
  }();
  (void)once;
}

}  // namespace

// Owns the FFmpeg objects. The pointers start as null and the free functions accept that, so Open
// can return at any step and leave the cleanup to the destructor.
struct MediaSource::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoIndex = -1;
  int audioIndex = -1;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* audioFrame = nullptr;
  SwsContext* scaler = nullptr;
  bool draining = false;  // the demuxer ended; the decoder gives its last frames
  // Once set, ReadFrame fails until SeekSeconds clears it.
  bool ended = false;
  bool fileEnded = false;            // the demuxer has no packets left
  // Each entry is a clone owned by this queue and must be freed when it is taken or dropped.
  std::deque<AVPacket*> pictures;    // video packets read ahead with the sound
  std::deque<AudioBlock> sound;      // decoded sound not taken yet
  bool keepAudio = false;
  // Also serves as the start time of a sound frame that has no timestamp.
  double soundUntil = 0;             // seconds of sound decoded so far
  int audioChannels = 0, audioRate = 0;

  void DropKept() {
    for (AVPacket*& p : pictures) av_packet_free(&p);
    pictures.clear();
    sound.clear();
  }
  ~Impl() {
    DropKept();
    sws_freeContext(scaler);
    av_frame_free(&audioFrame);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    avformat_close_input(&format);
  }
  // Valid once Open has found a video stream.
  AVStream* VideoStream() const { return format->streams[videoIndex]; }
};

MediaSource::MediaSource() : impl_(new Impl) {}
MediaSource::~MediaSource() = default;

std::unique_ptr<MediaSource> MediaSource::Open(const std::string& fileName, OpenStatus* status) {
  QuietLogs();
  OpenStatus dummy;
  if (!status) status = &dummy;
  const std::string path = ResolveDiskPath(fileName);
  if (fileName.empty() || !DiskPathExists(path.c_str())) {
    *status = OpenStatus::kNotFound;
    return nullptr;
  }
  std::unique_ptr<MediaSource> source(new MediaSource);
  // From here on an early return reports kBadFormat unless it sets another status first.
  Impl& m = *source->impl_;
  *status = OpenStatus::kBadFormat;
  if (avformat_open_input(&m.format, path.c_str(), nullptr, nullptr) < 0) {
    m.format = nullptr;
    return nullptr;
  }
  if (avformat_find_stream_info(m.format, nullptr) < 0) return nullptr;

  const AVCodec* videoCodec = nullptr;
  m.videoIndex = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec, 0);
  // Only a missing video stream counts as kNoVideo; other failures, such as a missing decoder,
  // stay kBadFormat.
  if (m.videoIndex == AVERROR_STREAM_NOT_FOUND) {
    *status = OpenStatus::kNoVideo;
    return nullptr;
  }
  if (m.videoIndex < 0 || !videoCodec) return nullptr;
  AVStream* vs = m.VideoStream();
  const AVCodecParameters* par = vs->codecpar;
  if (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide) return nullptr;

  AVRational fps = vs->avg_frame_rate;
  // The average rate is preferred. The range check below also keeps the divisions by rate and
  // scale valid later on.
  if (fps.num <= 0 || fps.den <= 0) fps = vs->r_frame_rate;
  if (fps.num <= 0 || fps.den <= 0 || av_q2d(fps) > 1000.0 || av_q2d(fps) < 0.01) return nullptr;
  // SeekSeconds divides by the time base.
  if (vs->time_base.num <= 0 || vs->time_base.den <= 0) return nullptr;

  m.video = avcodec_alloc_context3(videoCodec);
  if (!m.video || avcodec_parameters_to_context(m.video, par) < 0) return nullptr;
  m.video->thread_count = 1;
  if (avcodec_open2(m.video, videoCodec, nullptr) < 0) return nullptr;

  // The audio track, decoded when the graph plays it; a track without a
  // decoder, or with no usable layout, is skipped.
  const AVCodec* audioCodec = nullptr;
  // Passing the video index asks for a sound track that belongs with the chosen video stream.
  m.audioIndex = av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, m.videoIndex, &audioCodec, 0);
  if (m.audioIndex >= 0 && audioCodec) {
    m.audio = avcodec_alloc_context3(audioCodec);
    if (!m.audio || avcodec_parameters_to_context(m.audio, m.format->streams[m.audioIndex]->codecpar) < 0 ||
        avcodec_open2(m.audio, audioCodec, nullptr) < 0 || m.audio->sample_rate <= 0 ||
        m.audio->sample_rate > 384000 || m.audio->ch_layout.nb_channels <= 0) {
      // This call also nulls the pointer, so the audio decoder and audioIndex are either both set
      // or both unset.
      avcodec_free_context(&m.audio);
      m.audioIndex = -1;
    } else {
      m.audioRate = m.audio->sample_rate;
      // More than two channels are cut to the first two, not mixed down.
      m.audioChannels = std::min(2, m.audio->ch_layout.nb_channels);
    }
  } else {
    m.audioIndex = -1;
  }

  m.packet = av_packet_alloc();
  m.frame = av_frame_alloc();
  m.audioFrame = av_frame_alloc();
  if (!m.packet || !m.frame || !m.audioFrame) return nullptr;

  source->width_ = par->width;
  source->height_ = par->height;
  // Rows are padded to a multiple of four bytes: a width of 101 gives (303 + 3) & ~3 = 304, a
  // width of 100 stays at 300.
  source->pitch_ = (par->width * 3 + 3) & ~3;
  // The frame rate is rate over scale, so 30000/1001 is stored as scale 1001 and rate 30000.
  source->scale_ = static_cast<uint32_t>(fps.den);
  source->rate_ = static_cast<uint32_t>(fps.num);
  int64_t frames = vs->nb_frames;
  // Without a count in the container it is estimated from the length: 12.5 s at 24 frames a second
  // give 300. Zero stands for unknown.
  if (frames <= 0) {
    double seconds = 0;
    if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
      seconds = vs->duration * av_q2d(vs->time_base);
    else if (m.format->duration != AV_NOPTS_VALUE && m.format->duration > 0)
      seconds = static_cast<double>(m.format->duration) / AV_TIME_BASE;
    frames = static_cast<int64_t>(std::llround(seconds * av_q2d(fps)));
  }
  source->frameCount_ = frames > 0 ? frames : 0;
  source->bitmap_.assign(static_cast<size_t>(source->pitch_) * source->height_, 0);
  *status = OpenStatus::kOk;
  return source;
}

double MediaSource::Duration() const {
  // 750 frames at scale 1 and rate 25 last 30 s. The container's length serves only when the count
  // is unknown, and 0 means that neither is.
  if (frameCount_ > 0) return static_cast<double>(frameCount_) * scale_ / rate_;
  const AVFormatContext* f = impl_->format;
  if (f->duration != AV_NOPTS_VALUE && f->duration > 0) return static_cast<double>(f->duration) / AV_TIME_BASE;
  return 0.0;
}

bool MediaSource::HasAudio() const { return impl_->audioIndex >= 0; }
int MediaSource::AudioChannels() const { return impl_->audioChannels; }
int MediaSource::AudioRate() const { return impl_->audioRate; }

void MediaSource::KeepAudio(bool keep) {
  // Cannot be turned on without an audio decoder.
  impl_->keepAudio = keep && impl_->audio;
  if (!impl_->keepAudio) impl_->sound.clear();
}

bool MediaSource::TakeAudio(AudioBlock* block) {
  Impl& m = *impl_;
  // Blocks leave in the order they were decoded; an empty queue leaves the caller's block
  // untouched.
  if (m.sound.empty()) return false;
  *block = std::move(m.sound.front());
  m.sound.pop_front();
  return true;
}

void MediaSource::DecodeAudioUntil(double seconds) {
  Impl& m = *impl_;
  if (!m.audio || !m.keepAudio) return;
  // Stops at the wanted time, at the end of the file, or when 256 pictures wait, which bounds the
  // memory when the sound lies far behind the pictures.
  while (m.soundUntil < seconds && !m.fileEnded && m.pictures.size() < kMaxKeptPictures) {
    if (av_read_frame(m.format, m.packet) < 0) {
      m.fileEnded = true;
      break;
    }
    if (m.packet->stream_index == m.videoIndex) {
      // Cloned because the shared packet is emptied below and used for the next read.
      if (AVPacket* kept = av_packet_clone(m.packet)) m.pictures.push_back(kept);
    } else if (m.packet->stream_index == m.audioIndex) {
      DecodeSound();
    }
    av_packet_unref(m.packet);
  }
}

// Decodes the sound packet in Impl's packet; the blocks are kept when asked.
void MediaSource::DecodeSound() {
  Impl& m = *impl_;
  // A packet the decoder refuses is passed over; the callers empty the packet in either case.
  if (!m.keepAudio || avcodec_send_packet(m.audio, m.packet) != 0) return;
  // One packet can give several frames, and taking them all makes room for the next packet.
  while (avcodec_receive_frame(m.audio, m.audioFrame) == 0) {
    KeepSoundFrame();
    av_frame_unref(m.audioFrame);
  }
}

// The decoded sound frame as 16-bit frames with its start time.
void MediaSource::KeepSoundFrame() {
  Impl& m = *impl_;
  const AVFrame* f = m.audioFrame;
  const int n = f->nb_samples, in = f->ch_layout.nb_channels, out = m.audioChannels;
  // Frames that no longer match the rate and channels the output was opened with are dropped.
  if (n <= 0 || in < out || f->sample_rate != m.audioRate || !f->extended_data) return;
  const auto format = static_cast<AVSampleFormat>(f->format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  // Mapping planar formats to their packed twins lets one switch below handle both layouts.
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  AudioBlock block;
  block.samples.resize(static_cast<size_t>(n) * out);
  for (int c = 0; c < out; ++c) {
    const uint8_t* base = planar ? f->extended_data[c] : f->extended_data[0];
    if (!base) return;
    for (int i = 0; i < n; ++i) {
      // Index within base: for sample 3 of the second channel of interleaved stereo it is 3 * 2 +
      // 1 = 7, and with planar data, where each channel has its own plane, it is 3.
      const size_t at = planar ? static_cast<size_t>(i) : static_cast<size_t>(i) * in + c;
      float v;
      switch (packed) {
        // Unsigned bytes are centred on 128, so 192 becomes 0.5.
        case AV_SAMPLE_FMT_U8: v = (base[at] - 128) / 128.0f; break;
        case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(base)[at] / 32768.0f; break;
        case AV_SAMPLE_FMT_S32: v = static_cast<float>(reinterpret_cast<const int32_t*>(base)[at] / 2147483648.0); break;
        case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(base)[at]; break;
        case AV_SAMPLE_FMT_DBL: v = static_cast<float>(reinterpret_cast<const double*>(base)[at]); break;
        default: return;  // a layout the engine does not play
      }
      block.samples[static_cast<size_t>(i) * out + c] = audio::SampleToInt16(v);
    }
  }
  const AVStream* as = m.format->streams[m.audioIndex];
  // Times are counted from the stream's own start, so a track whose first timestamp is not zero
  // still begins at 0.
  const int64_t start = as->start_time != AV_NOPTS_VALUE ? as->start_time : 0;
  int64_t pts = f->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = f->pts;
  block.seconds = pts != AV_NOPTS_VALUE && as->time_base.num > 0 && as->time_base.den > 0
                      ? (pts - start) * av_q2d(as->time_base)
                      : m.soundUntil;
  // Moves to the end of this block: 1024 samples at 48000 Hz add about 0.0213 s.
  m.soundUntil = block.seconds + static_cast<double>(n) / m.audioRate;
  m.sound.push_back(std::move(block));
}

// Asks the decoder for a picture first and feeds it one packet when it has none. On success the
// picture stays in Impl's frame, and the caller must unreference it.
bool MediaSource::ReadFrame(int64_t* frameNumber, double* seconds) {
  Impl& m = *impl_;
  for (;;) {
    if (m.ended) return false;
    const int got = avcodec_receive_frame(m.video, m.frame);
    if (got == 0) {
      const AVStream* vs = m.VideoStream();
      const int64_t start = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
      int64_t pts = m.frame->best_effort_timestamp;
      if (pts == AV_NOPTS_VALUE) pts = m.frame->pts;
      // With a time base of 1/90000 and 30000/1001 frames a second, a timestamp 3003 past the
      // start is 0.03337 s and frame 1. Without a timestamp the frame follows the previous one.
      if (pts != AV_NOPTS_VALUE) {
        *seconds = (pts - start) * av_q2d(vs->time_base);
        *frameNumber = static_cast<int64_t>(std::llround(*seconds * rate_ / scale_));
      } else {
        *frameNumber = streamFrame_ + 1;
        *seconds = static_cast<double>(*frameNumber) * scale_ / rate_;
      }
      if (*seconds < 0) {
        *seconds = 0;
        *frameNumber = 0;
      }
      streamFrame_ = *frameNumber;
      return true;
    }
    if (got == AVERROR_EOF) {
      m.ended = true;
      return false;
    }
    if (got != AVERROR(EAGAIN)) {
      // A broken decoder state: end the stream rather than loop on it.
      m.ended = true;
      return false;
    }
    // The decoder asks for input after the end was signalled; without this exit the loop would go
    // round for ever.
    if (m.draining) {
      m.ended = true;
      return false;
    }
    // A picture read ahead with the sound comes first.
    if (!m.pictures.empty()) {
      // These packets were read from the file before anything the demuxer gives next, and the
      // decoder needs them in that order.
      AVPacket* kept = m.pictures.front();
      m.pictures.pop_front();
      avcodec_send_packet(m.video, kept);
      av_packet_free(&kept);
      continue;
    }
    // The end may have been reached while reading sound ahead. The waiting pictures have been sent
    // by now, so the null packet can ask the decoder for its last frames.
    if (m.fileEnded || av_read_frame(m.format, m.packet) < 0) {
      m.fileEnded = true;
      m.draining = true;
      avcodec_send_packet(m.video, nullptr);
      continue;
    }
    if (m.packet->stream_index == m.videoIndex) {
      // A packet that does not decode (damaged data) is skipped.
      avcodec_send_packet(m.video, m.packet);
    } else if (m.packet->stream_index == m.audioIndex && m.audio) {
      DecodeSound();
    }
    av_packet_unref(m.packet);
  }
}

bool MediaSource::ConvertFrame() {
  Impl& m = *impl_;
  const AVFrame* f = m.frame;
  if (f->width <= 0 || f->height <= 0 || f->format < 0 || !f->data[0]) return false;
  // The scaler is reused while the frame's size and format stay the same. A change in mid-stream
  // is scaled to the size found at opening, so the bitmap keeps its size.
  m.scaler = sws_getCachedContext(m.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), width_,
                                  height_, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m.scaler) return false;
  // Bottom-up rows: start at the last row and step backwards.
  uint8_t* dst[4] = {bitmap_.data() + static_cast<size_t>(height_ - 1) * pitch_, nullptr, nullptr, nullptr};
  // The negative stride walks upwards: with 240 rows of 960 bytes the top row is written at offset
  // 229440 and the next one at 228480.
  int dstStride[4] = {-pitch_, 0, 0, 0};
  sws_scale(m.scaler, f->data, f->linesize, 0, f->height, dst, dstStride);
  return true;
}

bool MediaSource::NextFrame(double* seconds, int64_t* frame) {
  for (;;) {
    int64_t number = 0;
    double time = 0;
    if (!ReadFrame(&number, &time)) return false;
    const bool converted = ConvertFrame();
    // Released whether or not the conversion worked; a frame that cannot be converted is passed
    // over.
    av_frame_unref(impl_->frame);
    if (!converted) continue;
    // Names the picture now in the bitmap, which lets DecodeFrameAt answer a repeated request
    // without decoding.
    lastFrame_ = number;
    if (seconds) *seconds = time;
    if (frame) *frame = number;
    return true;
  }
}

bool MediaSource::SeekSeconds(double seconds) {
  Impl& m = *impl_;
  const AVStream* vs = m.VideoStream();
  const int64_t start = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
  if (seconds < 0) seconds = 0;
  // Seconds to stream units: 2.0 s at a time base of 1/90000 is 180000 past the start. The
  // backward flag picks a key frame at or before that point, so callers must discard the earlier
  // frames themselves.
  const int64_t ts = start + static_cast<int64_t>(seconds / av_q2d(vs->time_base));
  if (av_seek_frame(m.format, m.videoIndex, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(m.format, m.videoIndex, start, AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  // Pictures decoded before the jump must not serve as references after it; the flush also ends
  // draining, so packets are accepted again.
  avcodec_flush_buffers(m.video);
  if (m.audio) avcodec_flush_buffers(m.audio);
  m.DropKept();
  m.fileEnded = false;
  m.soundUntil = seconds;
  m.draining = false;
  m.ended = false;
  // No frame number is valid now, so DecodeFrameAt cannot take the old bitmap for the one wanted.
  lastFrame_ = -1;
  streamFrame_ = -1;
  return true;
}

bool MediaSource::DecodeFrameAt(int64_t n) {
  if (n < 0) return false;
  if (frameCount_ > 0 && n >= frameCount_) return false;
  if (n == lastFrame_) return true;
  // After frame 100, frame 110 is reached by decoding on. Frame 140 is 40 ahead and needs a seek,
  // and so do frame 100 and those before it, since the decoder does not go back.
  if (streamFrame_ < 0 || n <= streamFrame_ || n - streamFrame_ > kForwardDecodeLimit) {
    if (!SeekSeconds(static_cast<double>(n) * scale_ / rate_)) return false;
  }
  for (;;) {
    int64_t number = 0;
    double time = 0;
    if (!ReadFrame(&number, &time)) return false;
    // Takes the first frame at or after n, so when n itself is missing from the stream the next
    // one stands in and lastFrame_ holds its number.
    if (number < n) {
      av_frame_unref(impl_->frame);
      continue;
    }
    const bool converted = ConvertFrame();
    av_frame_unref(impl_->frame);
    if (!converted) return false;
    lastFrame_ = number;
    return true;
  }
}

}  // namespace dshow_ffmpeg
