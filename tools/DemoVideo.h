// Writes small generated AVI videos with FFmpeg (MPEG-4 part 2 video and an
// optional 8-bit PCM audio track, a 400 Hz square tone after `toneFrom`
// seconds of silence): the demo's logo video and the test
// fixtures of the video code. Frame i is a grey field whose level rises from
// frame to frame (FrameGrey) with a white square moving left to right along
// the top rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace demovideo {

// Builds an AVI through FFmpeg's encode and mux calls, with each picture and its slice of sound
// computed on the fly. The writer opens both encoders and describes their streams before the
// header goes out, then sends one video frame and one block of audio per step. Both tracks share
// one helper that encodes, drains and muxes. After the last frame each encoder is flushed, and
// only then is the trailer written.
struct VideoLayout {
  int width = 128;
  int height = 96;
  int fps = 15;
  int frames = 30;
  bool audio = true;
  // Seconds of silence before the tone of the audio track.
  double toneFrom = 0;
};

// The luma of frame i's grey field (16 black .. 235 white).
inline int FrameGrey(int frame, int frames) {
  // Multiplies before dividing, so the level climbs evenly: with 30 frames, frame 0 gives 32,
  // frame 15 gives 125 and frame 29 gives 212. A single frame takes 128, which avoids dividing by
  // zero.
  return frames <= 1 ? 128 : 32 + frame * 180 / (frames - 1);
}
// Rows of the moving square (the top quarter of the picture, at least 8).
inline int SquareRows(int height) { return std::max(8, height / 4); }

namespace detail {

// Passes one frame to the encoder and muxes every packet it has ready. A null frame starts the
// flush, after which the loop runs until AVERROR_EOF.
inline bool Send(AVFormatContext* oc, AVCodecContext* c, AVStream* st, AVFrame* frame) {
  if (avcodec_send_frame(c, frame) < 0) return false;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return false;
  bool ok = true;
  for (;;) {
    const int r = avcodec_receive_packet(c, pkt);
    // EAGAIN means the encoder wants another frame first, so neither code is a failure.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) {
      ok = false;
      break;
    }
    // Writing the header may change the stream's time base, so timestamps are converted from the
    // encoder's units for each packet.
    av_packet_rescale_ts(pkt, c->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(oc, pkt) < 0) {
      ok = false;
      break;
    }
  }
  av_packet_free(&pkt);
  return ok;
}

}  // namespace detail

// Writes the video to path; false when FFmpeg cannot.
inline bool WriteVideo(const std::string& path, const VideoLayout& layout) {
  // This level applies to the whole process, not just this call.
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()) < 0 || !oc) return false;
  bool ok = false;
  AVCodecContext* vc = nullptr;
  AVCodecContext* ac = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* sound = nullptr;
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  // A loop that runs once: any break skips to the shared cleanup with ok still false.
  do {
    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!vcodec) break;
    vs = avformat_new_stream(oc, nullptr);
    vc = avcodec_alloc_context3(vcodec);
    if (!vs || !vc) break;
    vc->width = layout.width;
    vc->height = layout.height;
    vc->time_base = AVRational{1, layout.fps};
    vc->framerate = AVRational{layout.fps, 1};
    vc->pix_fmt = AV_PIX_FMT_YUV420P;
    vc->gop_size = 10;
    // Without B-frames, packets leave the encoder in display order.
    vc->max_b_frames = 0;
    // Fixed quantiser mode: global_quality holds quantiser 3 in lambda units.
    vc->flags |= AV_CODEC_FLAG_QSCALE;
    vc->global_quality = FF_QP2LAMBDA * 3;
    vc->thread_count = 1;
    // Must be set before avcodec_open2, which decides where the codec headers go.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(vc, vcodec, nullptr) < 0) break;
    if (avcodec_parameters_from_context(vs->codecpar, vc) < 0) break;
    vs->time_base = vc->time_base;

    const int sampleRate = 8000;
    // Whole samples only: 8000 / 15 gives 533.
    const int samplesPerFrame = sampleRate / layout.fps;
    if (layout.audio) {
      const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_U8);
      if (!acodec) break;
      as = avformat_new_stream(oc, nullptr);
      ac = avcodec_alloc_context3(acodec);
      if (!as || !ac) break;
      ac->sample_fmt = AV_SAMPLE_FMT_U8;
      ac->sample_rate = sampleRate;
      av_channel_layout_default(&ac->ch_layout, 1);
      ac->time_base = AVRational{1, sampleRate};
      if (avcodec_open2(ac, acodec, nullptr) < 0) break;
      if (avcodec_parameters_from_context(as->codecpar, ac) < 0) break;
      as->time_base = ac->time_base;
    }

    if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) break;
    if (avformat_write_header(oc, nullptr) < 0) break;

    frame = av_frame_alloc();
    if (!frame) break;
    frame->format = vc->pix_fmt;
    frame->width = vc->width;
    frame->height = vc->height;
    if (av_frame_get_buffer(frame, 0) < 0) break;
    if (as) {
      sound = av_frame_alloc();
      if (!sound) break;
      sound->format = ac->sample_fmt;
      sound->sample_rate = sampleRate;
      av_channel_layout_copy(&sound->ch_layout, &ac->ch_layout);
      sound->nb_samples = samplesPerFrame;
      if (av_frame_get_buffer(sound, 0) < 0) break;
    }

    bool written = true;
    const int square = SquareRows(layout.height);
    for (int i = 0; i < layout.frames && written; ++i) {
      // The encoder may still hold a reference to the last picture; this gives the frame its own
      // buffer before it is redrawn.
      if (av_frame_make_writable(frame) < 0) {
        written = false;
        break;
      }
      const int grey = FrameGrey(i, layout.frames);
      // At the default 128 x 96 the square is 24 wide, so its left edge runs from 0 to 104 and
      // ends flush with the right side.
      const int squareX = layout.frames <= 1 ? 0 : (layout.width - square) * i / (layout.frames - 1);
      for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x) {
          const bool inSquare = y < square && x >= squareX && x < squareX + square;
          frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(inSquare ? 235 : grey);
        }
      for (int y = 0; y < layout.height / 2; ++y) {
        // Chroma planes are half size in both directions, and 128 is neutral, which keeps the
        // picture grey.
        std::memset(frame->data[1] + y * frame->linesize[1], 128, layout.width / 2);
        std::memset(frame->data[2] + y * frame->linesize[2], 128, layout.width / 2);
      }
      frame->pts = i;
      written = detail::Send(oc, vc, vs, frame);
      if (written && sound) {
        if (av_frame_make_writable(sound) < 0) {
          written = false;
          break;
        }
        for (int s = 0; s < samplesPerFrame; ++s) {
          const bool quiet = static_cast<double>(i * samplesPerFrame + s) < layout.toneFrom * sampleRate;
          // Unsigned 8-bit silence is 128. The tone flips between 108 and 148 every 10 samples, so
          // a period is 20 samples, or 400 Hz at 8000.
          sound->data[0][s] = static_cast<uint8_t>(quiet ? 128 : 128 + ((s / 10) % 2 ? 20 : -20));
        }
        // Counted in samples, matching the audio time base of 1/8000.
        sound->pts = static_cast<int64_t>(i) * samplesPerFrame;
        written = detail::Send(oc, ac, as, sound);
      }
    }
    if (!written) break;
    if (!detail::Send(oc, vc, vs, nullptr)) break;
    if (ac && !detail::Send(oc, ac, as, nullptr)) break;
    if (av_write_trailer(oc) < 0) break;
    ok = true;
  } while (false);
  // The free calls accept null, so this works from any break above. The file is closed before the
  // context that holds its handle is freed.
  av_frame_free(&sound);
  av_frame_free(&frame);
  avcodec_free_context(&ac);
  avcodec_free_context(&vc);
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

}  // namespace demovideo
