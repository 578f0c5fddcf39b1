// Streams decoded by libsndfile and mixed on OpenAL Soft's loopback output.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "SoundFixtures.h"
#include "TestFiles.h"
#include "platform/audio/audio.h"

using namespace soundtest;

namespace {

// Tones and loopback output share this rate, so one rendered frame uses up one file frame and
// positions can be compared directly with render lengths.
constexpr int kRate = 44100;

// Writes a tone file with libsndfile: WAV PCM 16 or Ogg Vorbis.
void WriteTone(const std::string& path, int format, int channels, double hz, int frames) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // An ASSERT in a helper leaves only the helper; the calling test goes on and notices the missing
  // file when it opens it.
  ASSERT_TRUE(f) << sf_strerror(nullptr);
  const auto t = Tone(hz, kRate, frames);
  // Samples are interleaved and each channel gets the same tone: in stereo, frame 3 fills entries
  // 6 and 7.
  std::vector<int16_t> frame(size_t(frames * channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) frame[size_t(i * channels + c)] = t[size_t(i)];
  // The writef call counts frames and not single samples, so the channel count is not multiplied
  // in. Closing then flushes the file, which must happen before a stream opens it.
  sf_writef_short(f, frame.data(), frames);
  sf_close(f);
}

// The list stands outside the fixture, so the handler needs no capture; SetUp empties it so that
// one test's reports do not count in the next.
std::vector<std::string> g_errors;

// The loopback output is a member, so it exists before SetUp opens the device on it. Tests hold
// their streams as locals, which are gone before TearDown drops the device.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loop.ok);
    device = audio::Device::Open();
    ASSERT_TRUE(device);
    g_errors.clear();
    audio::SetErrorHandler([](const std::string& m) { g_errors.push_back(m); });
    wav = dir / "tone.wav";
    WriteTone(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 441, kRate);
  }
  void TearDown() override {
    audio::SetErrorHandler(nullptr);
    device.reset();
  }
  audio::OutputStreamPtr Open(const std::string& path, audio::FileFormat f) {
    return device->openSound(audio::SampleSource::OpenFile(path, f));
  }
  // Declared first and so destroyed last, after the files and the device that plays through it.
  Loopback loop{kRate};
  testfiles::TempDir dir;
  audio::DevicePtr device;
  std::string wav;
};

TEST_F(AudioTest, WavStreamPlaysAtItsVolumeAndStopsToSilence) {
  auto s = Open(wav, audio::FF_WAV);
  ASSERT_TRUE(s);
  s->play();
  EXPECT_TRUE(s->isPlaying());
  // The first 2048 frames are left out of the level so that the start of playback does not lower
  // it.
  const double full = Render(8192).Rms(0, 2048);
  // This must stop the test, as full is the divisor of the ratio below.
  ASSERT_GT(full, 1000.0);
  s->setVolume(0.5f);
  // These frames are rendered and thrown away, so that the level is measured after the volume
  // change has taken hold.
  Render(2048);
  EXPECT_NEAR(Render(8192).Rms(0) / full, 0.5, 0.03);
  s->stop();
  EXPECT_FALSE(s->isPlaying());
  // The first 1024 frames may still carry the end of the sound; after them at most 2 steps of the
  // 16-bit range may remain.
  EXPECT_LE(Render(4096).MaxAbs(1024), 2);
}

TEST_F(AudioTest, PositionCountsSampleFramesAndSurvivesAStop) {
  auto s = Open(wav, audio::FF_WAV);
  s->play();
  Render(11025);
  const int64_t p = s->getPosition();
  // 1100 frames are about 25 ms at 44100, the room left for the position to run ahead of or behind
  // what was rendered.
  EXPECT_NEAR(double(p), 11025.0, 1100.0);
  s->stop();
  EXPECT_EQ(s->getPosition(), p) << "stop keeps the place";
  // The position is set while the stream is stopped and play must start from there: 30000 + 4410
  // gives the 34410 expected below.
  s->setPosition(30000);
  EXPECT_EQ(s->getPosition(), 30000);
  s->play();
  Render(4410);
  EXPECT_NEAR(double(s->getPosition()), 34410.0, 1100.0);
  EXPECT_EQ(s->getLength(), kRate);
}

TEST_F(AudioTest, RepeatLoopsAndAOneShotEndsAtTheStart) {
  const std::string shortWav = dir / "short.wav";
  // 4410 frames are a tenth of a second, so the five lengths rendered below take half a second.
  WriteTone(shortWav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 441, 4410);
  auto once = Open(shortWav, audio::FF_WAV);
  auto loops = Open(shortWav, audio::FF_WAV);
  loops->setRepeat(true);
  EXPECT_TRUE(loops->getRepeat());
  once->play();
  loops->play();
  const Mix m = Render(4410 * 5);
  EXPECT_FALSE(once->isPlaying());
  EXPECT_EQ(once->getPosition(), 0);
  EXPECT_TRUE(loops->isPlaying());
  // Only the fifth length, frames 17640 to 22050, is measured. The one-shot ended after the first,
  // so any sound there comes from the loop.
  EXPECT_GT(m.Rms(0, 4410 * 4, 4410 * 5), 1000.0) << "the loop still sounds after four lengths";
}

TEST_F(AudioTest, OggVorbisStreamsAndManyPlayAtOnce) {
  const std::string ogg = dir / "tone.ogg";
  WriteTone(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 441, kRate);
  EXPECT_FALSE(audio::SampleSource::OpenFile(ogg, audio::FF_WAV)) << "the format is checked";
  std::vector<audio::OutputStreamPtr> streams;
  // Odd numbers open the stereo Ogg file and even ones the mono WAV, 12 of each, so both decoders
  // run side by side.
  for (int i = 0; i < 24; ++i) {
    streams.push_back(Open(i % 2 ? ogg : wav, i % 2 ? audio::FF_OGG : audio::FF_WAV));
    ASSERT_TRUE(streams.back());
    // All streams play the same tone, so at 1/24 each their sum stays near the level of one stream
    // and does not clip.
    streams.back()->setVolume(1.0f / 24);
    streams.back()->play();
  }
  EXPECT_EQ(device->StreamCount(), 24);
  Render(kRate / 2);
  for (auto& s : streams) EXPECT_TRUE(s->isPlaying());
  // The room here is about 0.1 s, wider than for a single stream.
  for (auto& s : streams) EXPECT_NEAR(double(s->getPosition()), kRate / 2.0, 4500.0);
  EXPECT_GT(Render(4096).Rms(), 300.0);
}

TEST_F(AudioTest, PanMovesAMonoAndAStereoStream) {
  const std::string stereo = dir / "stereo.wav";
  WriteTone(stereo, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 441, kRate);
  for (const std::string& file : {wav, stereo}) {
    auto s = Open(file, audio::FF_WAV);
    s->setPan(-1.0f);
    s->play();
    Render(2048);
    Mix m = Render(8192);
    EXPECT_GT(m.Rms(0), m.Rms(1) * 2.0) << file << " left";
    s->setPan(0.8f);
    // Rewinding lets the second measurement hear the same part of the file as the first. The pan
    // is 0.8 and not fully right, hence the lower ratio asked for.
    s->setPosition(0);
    Render(2048);
    m = Render(8192);
    EXPECT_GT(m.Rms(1), m.Rms(0) * 1.5) << file << " right";
    s->stop();
  }
}

TEST_F(AudioTest, DamagedOggEndsItsStreamWithAReport) {
  const std::string ogg = dir / "tone.ogg";
  WriteTone(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 441, kRate * 2);
  std::ifstream in(ogg, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Keep the headers and the first pages, then garbage.
  const size_t keep = bytes.size() / 3;
  // The total size stays the same, so the file is not cut short: the decoder meets bytes that are
  // no Ogg pages.
  std::string damaged = bytes.substr(0, keep) + std::string(bytes.size() - keep, '\x5a');
  auto source = audio::SampleSource::OpenMemory(std::vector<uint8_t>(damaged.begin(), damaged.end()), audio::FF_OGG,
                                                "damaged.ogg");
  // Refusal at open is an accepted outcome too, and the test then ends here without the checks
  // below.
  if (!source) {
    SUCCEED() << "refused at open";
    return;
  }
  auto s = device->openSound(std::move(source));
  s->play();
  // Three seconds are rendered for a two-second file, so the stream has to end inside this call,
  // damaged or not.
  Render(kRate * 3);
  EXPECT_FALSE(s->isPlaying()) << "the stream ended";
  // The damage must be reported once for the stream, not once for each buffer it fails to fill.
  EXPECT_EQ(g_errors.size(), 1u) << "one report";
  EXPECT_FALSE(s->error().empty());
  // Missing and non-audio files are refused at open.
  EXPECT_FALSE(audio::SampleSource::OpenFile(dir / "missing.ogg", audio::FF_OGG));
  EXPECT_FALSE(audio::SampleSource::OpenMemory(std::vector<uint8_t>(100, 7), audio::FF_OGG, "x.ogg"));
}

// Float files: a loud square-edged wave in Ogg Vorbis (its decoded peaks
// overshoot full scale) and a float WAV at a normal level. The 16-bit stream
// keeps the sign of every loud sample and the level of the float file.
TEST_F(AudioTest, FloatAndOverloudFilesKeepTheirSamplesInSixteenBits) {
  struct Case {
    const char* name;
    int format;
    float amplitude;
    double harmonics;  // 1: a sine; more: a band-limited square of that many odd terms
  };
  const Case cases[] = {
      {"loud.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1.0f, 9},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.4f, 1},
      {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0.4f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    const int frames = kRate / 2;
    {
      SF_INFO info{};
      info.samplerate = kRate;
      info.channels = 1;
      info.format = c.format;
      SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
      ASSERT_TRUE(f) << sf_strerror(nullptr);
      std::vector<float> wave(size_t(frames), 0.0f);
      for (int i = 0; i < frames; ++i) {
        double v = 0;
        // k goes up in twos and the harmonic is k + 1: a value of 9 gives harmonics 1, 3, 5, 7 and
        // 9, and a value of 1 the plain sine.
        for (int k = 0; k < int(c.harmonics); k += 2)
          v += std::sin(2.0 * M_PI * 220.0 * (k + 1) * i / kRate) / (k + 1);
        // 4/pi brings the top of the square near the amplitude. In the middle of the half wave the
        // five terms add up to 0.835, which becomes 1.063, so the input itself passes full scale.
        wave[size_t(i)] = float(c.amplitude * (c.harmonics > 1 ? v * 4.0 / M_PI : v));
      }
      sf_writef_float(f, wave.data(), frames);
      sf_close(f);
    }
    // What the file holds, read as floats by the library itself.
    std::vector<float> reference(static_cast<size_t>(frames));
    {
      SF_INFO info{};
      SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
      ASSERT_TRUE(f);
      // The call returns the frames really read, which may be fewer than asked for; later sizes
      // follow this count. With one channel, frames and samples are the same number.
      reference.resize(size_t(sf_readf_float(f, reference.data(), frames)));
      sf_close(f);
    }
    float peak = 0;
    for (float v : reference) peak = std::max(peak, std::fabs(v));
    // Without a peak above 1 the loud case would pass without touching the clamp; the two files at
    // 0.4 are not meant to reach it.
    if (c.amplitude >= 1.0f) ASSERT_GT(peak, 1.0f) << "the encoder's overshoot is what is tested";
    auto source = audio::SampleSource::OpenFile(path, audio::FF_AUTODETECT);
    ASSERT_TRUE(source);
    std::vector<int16_t> got(reference.size());
    ASSERT_EQ(source->Read(got.data(), int(got.size())), int(got.size()));
    int wrapped = 0;
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      // Full scale is 32768: 0.4 becomes 13107.2, and 1.1 would be 36044.8 and is held at 32767.
      const double want = std::clamp(double(reference[i]) * 32768.0, -32768.0, 32767.0);
      // A conversion without a clamp would turn 36045 into -29491. Only samples beyond 0.5 are
      // looked at, where rounding cannot flip the sign.
      wrapped += (reference[i] > 0.5f && got[i] < 0) || (reference[i] < -0.5f && got[i] > 0);
      worst = std::max(worst, std::fabs(want - got[i]));
    }
    EXPECT_EQ(wrapped, 0) << "loud samples keep their sign";
    EXPECT_LE(worst, 1.0) << "each sample is the file's, clamped at full scale";
    // And through the output: the float file is heard at its level.
    auto s = device->openSound(audio::SampleSource::OpenFile(path, audio::FF_AUTODETECT));
    ASSERT_TRUE(s);
    s->play();
    // The bound is a tenth of the amplitude: about 1311 for the files at 0.4, whose sine has an
    // RMS near 9268, and 3277 for the loud one.
    EXPECT_GT(Render(8192).Rms(0, 1024), 0.1 * 32768 * std::min(1.0f, c.amplitude));
    s->stop();
  }
  EXPECT_EQ(audio::SampleToInt16(2.0f), 32767);
  EXPECT_EQ(audio::SampleToInt16(-2.0f), -32768);
  // NaN compares false with every bound, so a clamp alone would not settle it; it must come out as
  // silence.
  EXPECT_EQ(audio::SampleToInt16(std::nanf("")), 0);
}

}  // namespace
