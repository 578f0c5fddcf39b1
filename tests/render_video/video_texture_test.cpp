// Video textures: the frame chosen by the clock or by the frame rates, the
// loop, decode and upload within a frame, the record table, and the saved
// records (layout, restore, damaged data).
#include <gtest/gtest.h>

#include <cstring>

#include "VideoFixture.h"
#include "device/FrameClock.h"
#include "device/video/VideoTexture.h"

using videotest::GameFolder;
using videotest::GreyToRgb;
using videotest::NullDevice;
using videotest::ClipLayout;

namespace {

// Checks video textures end to end on a null device: the fixture writes a 100-frame clip into a
// game folder, and the tests open it through FindOrAddVideoTexture, run frames and compare the
// texture's texels with the grey of the expected clip frame. The clock, the game rate and the
// record table are globals, so SetUp sets the first two and TearDown empties the table; that is
// why the first record of a test has index 0. The later tests encode records to bytes, write them
// to a temporary file and read them back, whole or damaged.
class VideoTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dev_.device, nullptr);
    // 100 frames at 40 ms.
    ASSERT_TRUE(folder_.Video("video/tex.avi", ClipLayout(16, 32, 25, 100, false)));
    // Opening a record takes its start time from this clock: the saved-record test draws no frame
    // and still finds 5000 in the record.
    MillisecondClock = 5000;
    CurrentFps = 30.0f;
  }
  // GoogleTest calls this before the fixture's members are destroyed, so the textures go while the
  // device and the folder still exist.
  void TearDown() override { ReleaseVideoTextures(); }
  // One frame of the frame driver: reset, the world's decode, the material's
  // update, the end-of-frame clear.
  static void Frame(int index) {
    ResetVideoTextureFlags();
    UpdateVideoTextures();
    // On a texture's first frame the world pass skips it, because nothing has requested it yet,
    // and this call both decodes and uploads. On later frames it uploads what the world pass
    // decoded.
    VideoTextureList[index]->Update(false);
    ClearVideoTextureFrameFlags();
  }
  // Blue byte of the texel the video's bottom-left pixel went to.
  static int BottomLeftBlue(const VideoTexture& v) {
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(v.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Texture rows run from the top down, so the bottom row is height - 1. Step by Pitch, not by
    // width times 4, because a row may be padded.
    const uint8_t* texel = static_cast<const uint8_t*>(locked.pBits) + (v.height - 1) * locked.Pitch;
    const int blue = texel[0];
    EXPECT_EQ(texel[3], 0);  // alpha untouched
    v.texture->UnlockRect(0);
    return blue;
  }
  NullDevice dev_;
  GameFolder folder_;
};

// The position is the time since startMs over 40 ms: at 5500 it is 500 / 40 = 12.5, and at 8960 it
// is 3960 / 40 = 99. At 9000 the 4000 ms are used up, so it returns to 0.
TEST_F(VideoTextures, ClockDrivenTextureShowsFrame25AfterOneSecondAndLoopsAfterFour) {
  const int index = FindOrAddVideoTexture("video/tex.avi", 1, 0);
  ASSERT_EQ(index, 0);
  VideoTexture& v = *VideoTextureList[0];
  EXPECT_EQ(v.open, 1);
  EXPECT_EQ(v.length, 100);
  EXPECT_EQ(v.lengthMs, 4000);
  EXPECT_FLOAT_EQ(v.msPerFrame, 40.0f);
  EXPECT_EQ(v.width, 16);
  EXPECT_EQ(v.height, 32);
  // The steps depend on their order: 9400 gives 400 / 40 = 10 only because the step at 9000 moved
  // startMs.
  struct Step {
    int64_t now;
    float position;
  } steps[] = {{5000, 0}, {5500, 12.5f}, {6000, 25}, {8960, 99}, {9000, 0}, {9400, 10}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.now);
    MillisecondClock = s.now;
    Frame(index);
    EXPECT_FLOAT_EQ(v.position, s.position);
    // The position keeps its fraction while the decoded frame is the whole part, so 12.5 shows
    // frame 12.
    EXPECT_EQ(v.lastFrame, static_cast<float>(static_cast<int>(s.position)));
    EXPECT_NEAR(BottomLeftBlue(v), GreyToRgb(demovideo::FrameGrey(static_cast<int>(s.position), 100)), 6);
  }
  EXPECT_EQ(v.startMs, 9000);  // the loop restarted the clock
}

// The clock stays at 5000 throughout, so the movement comes from the rates alone: 25 / 12.5 = 2
// frames per game frame, which is frame 6 after three.
TEST_F(VideoTextures, RateDrivenTextureAdvancesByVideoRateOverGameRate) {
  const int index = FindOrAddVideoTexture("video/tex.avi", 0, 0);
  ASSERT_EQ(index, 0);
  VideoTexture& v = *VideoTextureList[0];
  CurrentFps = 12.5f;  // the video runs at 25: two frames per game frame
  for (int i = 1; i <= 3; ++i) {
    // Set by hand so that the world pass takes the texture on the first frame too.
    v.requested = 1;
    Frame(index);
    EXPECT_FLOAT_EQ(v.position, 2.0f * i);
  }
  EXPECT_NEAR(BottomLeftBlue(v), GreyToRgb(demovideo::FrameGrey(6, 100)), 6);
}

TEST_F(VideoTextures, WorldPassDecodesAndTheMaterialUploadsOncePerFrame) {
  const int index = FindOrAddVideoTexture("video/tex.avi", 1, 0);
  VideoTexture& v = *VideoTextureList[index];
  // Not yet requested: the world pass leaves it alone.
  ResetVideoTextureFlags();
  UpdateVideoTextures();
  EXPECT_EQ(v.decoded, 0);
  v.Update(false);  // drawn: decoded and uploaded
  EXPECT_EQ(v.decoded, 1);
  EXPECT_EQ(v.uploaded, 1);
  EXPECT_EQ(v.busy, 0);
  ClearVideoTextureFrameFlags();

  // (5400 - 5000) / 40 = 10, the frame expected below.
  MillisecondClock = 5400;
  ResetVideoTextureFlags();
  UpdateVideoTextures();  // requested last frame: decode only
  EXPECT_EQ(v.decoded, 1);
  EXPECT_EQ(v.uploaded, 0);
  EXPECT_EQ(v.lastFrame, 10.0f);
  v.Update(false);  // the material's call uploads the decoded frame
  EXPECT_EQ(v.uploaded, 1);
  EXPECT_NEAR(BottomLeftBlue(v), GreyToRgb(demovideo::FrameGrey(10, 100)), 6);
  // By the clock this would be frame 25. Staying at 10 shows that a second update within a frame
  // does not decode again, whatever the clock says.
  MillisecondClock = 6000;
  v.Update(false);  // already done this frame
  EXPECT_EQ(v.lastFrame, 10.0f);
}

// The key is the name without case plus the second argument. The third, keep, is not part of it:
// the lookup of "video/TEX.avi" with keep 0 still finds record 1, which was added with keep 1.
TEST_F(VideoTextures, RecordsAreFoundByNameIgnoringCaseAndModeAndReused) {
  EXPECT_EQ(FindOrAddVideoTexture("", 1, 0), -1);
  EXPECT_EQ(FindOrAddVideoTexture(nullptr, 1, 0), -1);
  EXPECT_EQ(FindOrAddVideoTexture("video/tex.avi", 1, 0), 0);
  EXPECT_EQ(FindOrAddVideoTexture("VIDEO/Tex.AVI", 1, 0), 0);
  EXPECT_EQ(FindOrAddVideoTexture("video/tex.avi", 0, 1), 1);
  EXPECT_EQ(VideoTextureList[1]->keep, 1);
  // A missing file gives -1 and leaves a closed record that the next one reuses.
  EXPECT_EQ(FindOrAddVideoTexture("video/none.avi", 1, 0), -1);
  ASSERT_EQ(VideoTextureList.size(), 3u);
  EXPECT_EQ(VideoTextureList[2]->open, 0);
  EXPECT_EQ(VideoTextureList[2]->texture, nullptr);
  // This file exists but holds no AVI data, so it fails at opening the video rather than at
  // finding the file.
  ASSERT_TRUE(folder_.Text("video/bad.avi", std::string(4000, '\x42')));
  EXPECT_EQ(FindOrAddVideoTexture("video/bad.avi", 1, 0), -1);
  EXPECT_EQ(FindOrAddVideoTexture("video/TEX.avi", 0, 0), 1);
  EXPECT_EQ(FindOrAddVideoTexture(std::string(300, 'a').c_str(), 1, 0), -1);
  // Record 1 goes as well, although its keep flag is set.
  ReleaseVideoTextures();
  EXPECT_TRUE(VideoTextureList.empty());
}

// Builds the value byte by byte, so p needs no alignment. The top byte is widened to unsigned
// first, since shifting a promoted int of 128 or more by 24 would reach the sign bit.
uint32_t U32At(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
float F32At(const uint8_t* p) {
  const uint32_t bits = U32At(p);
  float f;
  // Copies the bits, because reading them through a float pointer would break the aliasing rules.
  std::memcpy(&f, &bits, 4);
  return f;
}

TEST_F(VideoTextures, SavedRecordIs524BytesFieldByFieldWithPointersAsZero) {
  ASSERT_EQ(FindOrAddVideoTexture("video/tex.avi", 1, 1), 0);
  VideoTexture& v = *VideoTextureList[0];
  v.position = 12.5f;
  v.lastFrame = 12.0f;
  v.elapsedMs = 500;
  v.busy = 1;
  v.decoded = 1;
  v.requested = 1;
  uint8_t r[kVideoTextureRecordSize];
  EncodeVideoTextureRecord(v, r);
  EXPECT_EQ(r[0], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 1), "video/tex.avi");
  // The length of "video/tex.avi", without the terminating zero.
  EXPECT_EQ(U32At(r + 260), 13u);
  EXPECT_EQ(F32At(r + 264), 12.5f);
  EXPECT_EQ(F32At(r + 268), 12.0f);
  // The stream information fills 140 bytes, 272 to 411, so the fields after it start at 412.
  EXPECT_EQ(U32At(r + 272), streamtypeVIDEO);  // stream information: type
  EXPECT_EQ(U32At(r + 272 + 20), v.streamInfo.dwScale);
  EXPECT_EQ(U32At(r + 272 + 24), v.streamInfo.dwRate);
  EXPECT_EQ(U32At(r + 272 + 32), 100u);        // length
  EXPECT_EQ(U32At(r + 272 + 60), 16u);         // frame right
  EXPECT_EQ(U32At(r + 272 + 64), 32u);         // frame bottom
  EXPECT_EQ(U32At(r + 412), 0u);  // stream
  EXPECT_EQ(U32At(r + 416), 0u);  // frame reader
  EXPECT_EQ(U32At(r + 420), 100u);
  EXPECT_EQ(U32At(r + 424), 4000u);
  EXPECT_EQ(U32At(r + 428), 16u);
  EXPECT_EQ(U32At(r + 432), 32u);
  EXPECT_EQ(U32At(r + 436), 500u);
  EXPECT_EQ(U32At(r + 440), 5000u);
  EXPECT_EQ(U32At(r + 444), 0u);  // frame bits
  EXPECT_EQ(F32At(r + 448), 40.0f);
  EXPECT_EQ(U32At(r + 452), 0u);  // texture
  // restart is 1 because no frame has been drawn; byClock and keep come from the two arguments of
  // FindOrAddVideoTexture.
  const uint8_t flags[7] = {1, 1, 1, 0, 1, 1, 1};  // busy restart decoded uploaded byClock requested keep
  EXPECT_EQ(std::memcmp(r + 456, flags, 7), 0);
  // The flags end at 456 + 7 = 463; the other 61 bytes must be zero, not leftovers of the
  // uninitialised buffer.
  for (size_t i = 463; i < kVideoTextureRecordSize; ++i) EXPECT_EQ(r[i], 0) << i;

  FILE* f = std::tmpfile();
  SaveVideoTextures(f);
  EXPECT_EQ(std::ftell(f), 8 + 524);
  std::rewind(f);
  uint8_t header[8];
  ASSERT_EQ(std::fread(header, 1, 8, f), 8u);
  EXPECT_EQ(U32At(header), 1u);
  EXPECT_EQ(U32At(header + 4), 524u);
  std::fclose(f);
}

TEST_F(VideoTextures, LoadingRestoresTheClockAndFrameOfMatchingRecords) {
  ASSERT_EQ(FindOrAddVideoTexture("video/tex.avi", 1, 0), 0);
  ASSERT_EQ(FindOrAddVideoTexture("video/tex.avi", 0, 0), 1);
  VideoTexture& clock = *VideoTextureList[0];
  clock.position = 40.5f;
  clock.lastFrame = 40.0f;
  clock.startMs = 1234;
  // A new record has restart 1, so 0 after loading can only come from the file.
  clock.restart = 0;
  FILE* f = std::tmpfile();
  SaveVideoTextures(f);
  // A fresh level: the records open again from the start.
  ReleaseVideoTextures();
  // Both records share a name and differ only in mode, so matching by name alone could give one
  // the other's values.
  ASSERT_EQ(FindOrAddVideoTexture("video/tex.avi", 1, 0), 0);
  ASSERT_EQ(FindOrAddVideoTexture("video/tex.avi", 0, 0), 1);
  std::rewind(f);
  ASSERT_TRUE(LoadVideoTextures(f));
  std::fclose(f);
  const VideoTexture& restored = *VideoTextureList[0];
  EXPECT_EQ(restored.position, 40.5f);
  EXPECT_EQ(restored.lastFrame, 40.0f);
  EXPECT_EQ(restored.startMs, 1234);
  EXPECT_EQ(restored.restart, 0);
  EXPECT_NE(restored.frameBits, nullptr);
  // No frame is drawn after loading, so the grey of frame 40 shows that loading itself decodes the
  // saved frame.
  EXPECT_NEAR(restored.frameBits[0], GreyToRgb(demovideo::FrameGrey(40, 100)), 6);
  // The rate-driven record kept its own values.
  EXPECT_EQ(VideoTextureList[1]->position, 0.0f);
  EXPECT_EQ(VideoTextureList[1]->restart, 1);  // as saved: it had not started
}

TEST_F(VideoTextures, DamagedSavedDataFailsCleanly) {
  ASSERT_EQ(FindOrAddVideoTexture("video/tex.avi", 1, 0), 0);
  uint8_t record[kVideoTextureRecordSize];
  EncodeVideoTextureRecord(*VideoTextureList[0], record);
  // Builds the 8-byte file header, count then record size, low byte first: 524 is 0x20C and
  // becomes 0C 02 00 00.
  auto header = [](uint32_t count, uint32_t size) {
    std::string h(8, '\0');
    for (int i = 0; i < 4; ++i) {
      h[i] = static_cast<char>(count >> (8 * i));
      h[4 + i] = static_cast<char>(size >> (8 * i));
    }
    return h;
  };
  // The length is passed because the record contains zero bytes, which would end a plain C string
  // early.
  const std::string one(reinterpret_cast<const char*>(record), sizeof(record));
  // The size in the header, not 524, sets the distance between records: 300 is accepted, and 600
  // matches 524 bytes plus 76 of filler. A size of 0 is refused, while a count of 0 is a valid
  // file.
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"empty", "", false},
      {"short header", header(1, 524).substr(0, 5), false},
      {"fewer records than counted", header(2, 524) + one, false},
      {"huge count", header(0xFFFFFFFFu, 524) + one, false},
      {"record cut short", header(1, 524) + one.substr(0, 100), false},
      {"zero size", header(3, 0), false},
      {"shorter records", header(1, 300) + one.substr(0, 300), true},
      {"longer records", header(2, 600) + one + std::string(76, '\x7f') + one + std::string(76, '\x7f'), true},
      {"no records", header(0, 524), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* f = std::tmpfile();
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    std::rewind(f);
    EXPECT_EQ(LoadVideoTextures(f), c.ok);
    std::fclose(f);
  }
}

}  // namespace
