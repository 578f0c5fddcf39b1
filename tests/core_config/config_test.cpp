/*
 * Exercises the loading and saving of the 445-byte settings file by putting raw bytes at literal
 * offsets, running the loader or the saver, and comparing the global settings, the bytes on disk
 * and the start-up log with what is expected. The settings are globals of the whole process, so
 * the fixture resets them around every test, while the files normally live in a temporary
 * directory of that test. One test instead goes through the real user data folder and the current
 * directory. The offsets are written out here as plain numbers, so a change of the file layout has
 * to be repeated in these tests.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "TestFiles.h"
#include "core/Config.h"
#include "core/ProgramModes.h"
#include "base/log/StartupLog.h"
#include "base/files/UserDataFolder.h"

using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

namespace {

// A "config.cfg" image built byte by byte from the documented layout.
struct ConfigImage {
  // A fresh image is a whole file of zeros, so any field a test does not set is still read, as 0,
  // and does not keep its default.
  std::string bytes = std::string(445, '\0');
  // Stores the value lowest byte first, whatever the host's byte order or the offset's alignment:
  // I32(129, 5) puts 05 00 00 00 at 129..132. The cast to unsigned makes the shifts plain bit
  // moves for negative values too. The index is not checked, so offset + 3 must stay below the
  // image's length.
  void I32(size_t offset, int32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
  }
  // Passes the float's bit pattern on unchanged, so a NaN can be stored as well: 1.5f is
  // 0x3FC00000 and lands as 00 00 C0 3F.
  void F32(size_t offset, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    I32(offset, static_cast<int32_t>(bits));
  }
  void U8(size_t offset, uint8_t v) { bytes[offset] = static_cast<char>(v); }
};

// Mirrors ConfigImage::I32. Each char goes through uint8_t first, because a signed char such as
// 0xFD would otherwise widen to 0xFFFFFFFD and fill the higher bytes with ones. The string must
// reach offset + 3.
int32_t ReadI32(const std::string& b, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[offset + i])) << (8 * i);
  return static_cast<int32_t>(v);
}
float ReadF32(const std::string& b, size_t offset) {
  const uint32_t bits = static_cast<uint32_t>(ReadI32(b, offset));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
uint8_t ReadU8(const std::string& b, size_t offset) { return static_cast<uint8_t>(b[offset]); }

// Sets access and write time to a whole second with zero nanoseconds, so two files given the same
// number compare as exactly equal. The helper returns void because ASSERT_EQ needs that, and a
// failure leaves only this helper, not the calling test.
void SetMtime(const std::string& path, time_t seconds) {
  const struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfigDefaults();
  }
  void TearDown() override {
    ResetConfigDefaults();
    // Left at 1, this would make SaveConfigTo refuse to write in every later test of the process.
    MapCompileMode = 0;
  }
  std::string User() const { return dir / "config.cfg"; }
  std::string Template() const { return dir / "template.cfg"; }
  // The start-up log lines about this test's file (other tests of the suite
  // may write the same log at the same time).
  std::string StartupLogText() const {
    // Reports are matched by the temporary directory's path, so only messages that name the file
    // are seen here.
    const std::string log = ReadFile(StartupLogPath());
    std::string mine;
    size_t at = 0;
    while (at < log.size()) {
      size_t end = log.find('\n', at);
      // A last line without a newline still counts: its end becomes the log's length, and the step
      // to end + 1 then finishes the loop.
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(at, end - at);
      if (line.find(dir.path()) != std::string::npos) mine += line + "\n";
      at = end + 1;
    }
    return mine;
  }

  // The test framework builds a new fixture object for each test, so each one starts with its own
  // directory.
  TempDir dir;
};

// Checks the saved bytes by offset before reading the file back, because a saver and a loader that
// shared the same wrong offset would still agree with each other.
TEST_F(ConfigTest, SavedFileHoldsEveryFieldAtItsOffset) {
  Color32Bit = 0;
  CharacterShadows = 0;
  DrawDistance = 2;
  MusicVolume = 77;
  NPatches = 0;
  NPatchRefinement = 5;
  SaveSlot = 6;
  PlayerClass = 2;
  RefreshRateIndex = 4;
  ObjectShadows = 1;
  // The first, a middle and the last slot fix the table's extent: 182 + 127 = 309, directly before
  // the confirmation byte at 310.
  ActionKeyTable[0] = 17;
  ActionKeyTable[64] = 0x29;
  ActionKeyTable[127] = 242;
  SettingsConfirmed = 0;
  MouseSpeed = 1.25f;
  MouseInvert = 1;
  ProfileBlock[0] = 0xAB;
  ProfileBlock[31] = 0xCD;
  HdrEffects = 2;
  ConfigReservedByte = 9;
  Windowed = 0;
  // This and NewRendererSwitch start at 0 so that the forced 1 shows up both in the file and in
  // the globals afterwards.
  UseFrameCounter = 0;
  NewRendererSwitch = 0;
  HdrQuality = -3;
  ScreenWidth = 1280.0f;
  ScreenHeight = 720.0f;
  ConfigPackageSwitch()->store(0);
  SoundNotMuted = 1;
  GraphicsQuality = 3;
  DrawDialogText = 0;
  Inking = 0;
  PlainCameraOff = 1;
  Fur = 0;

  ASSERT_TRUE(SaveConfigTo(User(), 1));
  const std::string b = ReadFile(User());
  ASSERT_EQ(b.size(), 445u);
  // The 0 reaches the file as it is: Color32Bit is forced to 1 when loading, not when saving.
  EXPECT_EQ(ReadI32(b, 0), 0);
  EXPECT_EQ(ReadI32(b, 8), 0);
  EXPECT_EQ(ReadI32(b, 36), 2);
  EXPECT_EQ(ReadI32(b, 124), 77);
  EXPECT_EQ(ReadU8(b, 128), 0);
  EXPECT_EQ(ReadI32(b, 129), 5);  // unaligned after the one-byte field
  EXPECT_EQ(ReadI32(b, 137), 6);
  EXPECT_EQ(ReadU8(b, 141), 2);
  EXPECT_EQ(ReadI32(b, 142), 4);
  EXPECT_EQ(ReadI32(b, 178), 1);
  EXPECT_EQ(ReadU8(b, 182), 17);
  EXPECT_EQ(ReadU8(b, 182 + 64), 0x29);
  EXPECT_EQ(ReadU8(b, 309), 242);
  EXPECT_EQ(ReadU8(b, 310), 1);  // the argument, not the global
  EXPECT_EQ(ReadF32(b, 311), 1.25f);
  EXPECT_EQ(ReadI32(b, 315), 1);
  EXPECT_EQ(ReadU8(b, 319), 0xAB);
  // The block's 32 bytes run from 319 to 350. The next 32, from 351 to 382, are written as zeros,
  // and the following field starts at 383.
  EXPECT_EQ(ReadU8(b, 350), 0xCD);
  EXPECT_EQ(b.substr(351, 32), std::string(32, '\0'));
  EXPECT_EQ(ReadI32(b, 383), 1);
  EXPECT_EQ(ReadU8(b, 391), 2);
  EXPECT_EQ(ReadU8(b, 392), 9);
  EXPECT_EQ(ReadU8(b, 393), 0);
  EXPECT_EQ(ReadU8(b, 394), 1);  // always written as 1
  EXPECT_EQ(ReadU8(b, 397), 1);  // always written as 1
  EXPECT_EQ(ReadI32(b, 398), -3);
  EXPECT_EQ(ReadF32(b, 403), 1280.0f);
  EXPECT_EQ(ReadF32(b, 407), 720.0f);
  EXPECT_EQ(ReadU8(b, 411), 0);
  EXPECT_EQ(ReadI32(b, 414), 1);
  EXPECT_EQ(ReadI32(b, 418), 3);
  EXPECT_EQ(ReadU8(b, 435), 0);
  EXPECT_EQ(ReadI32(b, 436), 0);
  EXPECT_EQ(ReadI32(b, 440), 1);
  EXPECT_EQ(ReadU8(b, 444), 0);
  // Saving changes these two globals too, not just their bytes.
  EXPECT_EQ(UseFrameCounter, 1);
  EXPECT_EQ(NewRendererSwitch, 1);
  EXPECT_EQ(SettingsConfirmed, 0);  // the global itself is not changed

  // Read back into fresh defaults: everything not forced comes back.
  ResetConfigDefaults();
  EXPECT_EQ(LoadConfigFrom(User(), Template()), 0);
  // Color32Bit and HdrEffects are missing from this list because the loader sets them itself,
  // whatever the file holds.
  EXPECT_EQ(CharacterShadows, 0);
  EXPECT_EQ(DrawDistance, 2);
  EXPECT_EQ(MusicVolume, 77);
  EXPECT_EQ(NPatches, 0);
  EXPECT_EQ(NPatchRefinement, 5);
  EXPECT_EQ(SaveSlot, 6);
  EXPECT_EQ(PlayerClass, 2);
  EXPECT_EQ(ActionKeyTable[0], 17);
  EXPECT_EQ(ActionKeyTable[64], 0x29);
  EXPECT_EQ(ActionKeyTable[127], 242);
  // The global was 0 when the file was saved, so this 1 can only come from the argument passed to
  // SaveConfigTo.
  EXPECT_EQ(SettingsConfirmed, 1);
  EXPECT_EQ(MouseSpeed, 1.25f);
  EXPECT_EQ(ProfileBlock[31], 0xCD);
  EXPECT_EQ(Windowed, 0);
  EXPECT_EQ(HdrQuality, -3);
  EXPECT_EQ(ScreenWidth, 1280.0f);
  EXPECT_EQ(ScreenHeight, 720.0f);
  EXPECT_EQ(ConfigPackageSwitch()->load(), 0);
  EXPECT_EQ(MusicOn, 1);  // from SoundNotMuted
  EXPECT_EQ(GraphicsQuality, 3);
  EXPECT_EQ(PlainCameraOff, 1);
  EXPECT_EQ(Fur, 0);
  EXPECT_EQ(ConfigReservedByte, 9);
}

// Tests the loader without the saver, on a hand-built image. The values must stay within the
// accepted ranges, since the last check expects an empty log.
TEST_F(ConfigTest, FieldsAreReadFromTheirOffsets) {
  ConfigImage img;
  img.I32(0, 0);
  img.I32(12, 1);       // OffscreenFrame2
  img.I32(40, 3);       // ResolutionIndex
  img.I32(80, 55);      // Gamma
  img.U8(128, 0);       // NPatches
  img.I32(129, 7);      // NPatchRefinement
  img.I32(133, 3);      // ShadowQuality
  img.U8(141, 1);       // PlayerClass
  img.I32(170, 20);     // DynamicMusicVolume
  img.U8(182, 1);       // key slot 0
  img.U8(310, 1);       // SettingsConfirmed
  img.F32(311, 1.5f);   // MouseSpeed
  img.I32(387, 0);      // ParallaxMapping
  img.U8(393, 1);       // Windowed
  img.U8(396, 0);       // EnableVideo
  img.U8(402, 1);       // AmbientOcclusion
  img.F32(403, 1920.0f);
  img.F32(407, 1080.0f);
  img.U8(411, 1);
  img.U8(412, 1);       // NoBlood
  img.I32(414, 0);      // SoundNotMuted
  img.U8(422, 0);       // Ssao
  img.U8(444, 1);       // Fur
  ASSERT_TRUE(WriteFile(User(), img.bytes));
  LoadConfigFrom(User(), Template());
  EXPECT_EQ(OffscreenFrame2, 1);
  EXPECT_EQ(ResolutionIndex, 3);
  EXPECT_EQ(Gamma, 55);
  EXPECT_EQ(NPatches, 0);
  EXPECT_EQ(NPatchRefinement, 7);
  EXPECT_EQ(ShadowQuality, 3);
  EXPECT_EQ(PlayerClass, 1);
  EXPECT_EQ(DynamicMusicVolume, 20);
  EXPECT_EQ(SettingsConfirmed, 1);
  EXPECT_EQ(MouseSpeed, 1.5f);
  EXPECT_EQ(ParallaxMapping, 0);
  EXPECT_EQ(Windowed, 1);
  EXPECT_EQ(EnableVideo, 0);
  EXPECT_EQ(AmbientOcclusion, 1);
  EXPECT_EQ(ScreenWidth, 1920.0f);
  EXPECT_EQ(ScreenHeight, 1080.0f);
  EXPECT_EQ(NoBlood, 1);
  EXPECT_EQ(MusicOn, 0);
  EXPECT_EQ(Ssao, 0);
  EXPECT_EQ(Fur, 1);
  EXPECT_EQ(StartupLogText(), "");  // a whole, plausible file is not reported
}

// Each field gets a value other than the one the loader must end with, so a check passes only if
// the forcing runs after the reading.
TEST_F(ConfigTest, ForcedValuesApplyAfterReading) {
  ConfigImage img;
  img.I32(0, 0);     // Color32Bit
  img.I32(4, 0);     // TripleBuffering
  img.I32(16, 0);    // TextureCompression
  img.I32(24, 0);    // ScenePostprocessing
  img.I32(28, 0);    // MapDetailSwitch
  img.I32(56, 2);    // LightMapQuality
  img.I32(68, 0);    // PixelShadersAvailable
  img.I32(72, 0);    // BumpMapping
  img.I32(92, 80);   // VegetationDensity
  img.I32(96, 80);   // VegetationRange
  img.I32(120, 1);   // MusicOn, replaced by SoundNotMuted
  img.I32(150, 0);   // VegetationAnimation
  img.I32(154, 1);   // OcclusionCulling
  img.I32(158, 1);   // PixelShaderVersion
  img.I32(383, 0);   // LevelBumpMapping
  img.U8(391, 0);    // HdrEffects
  img.U8(394, 0);    // UseFrameCounter
  img.U8(397, 0);    // NewRendererSwitch
  img.I32(414, 0);   // SoundNotMuted
  ASSERT_TRUE(WriteFile(User(), img.bytes));
  LoadConfigFrom(User(), Template());
  EXPECT_EQ(Color32Bit, 1);
  EXPECT_EQ(TripleBuffering, 1);
  EXPECT_EQ(TextureCompression, 1);
  EXPECT_EQ(ScenePostprocessing, 1);
  EXPECT_EQ(MapDetailSwitch, 1);
  EXPECT_EQ(LightMapQuality, 0);
  EXPECT_EQ(PixelShadersAvailable, 1);
  EXPECT_EQ(BumpMapping, 1);
  EXPECT_EQ(VegetationDensity, 0);
  EXPECT_EQ(VegetationRange, 25);
  EXPECT_EQ(MusicOn, 0);
  EXPECT_EQ(VegetationAnimation, 1);
  EXPECT_EQ(OcclusionCulling, 0);
  EXPECT_EQ(PixelShaderVersion, 3);
  EXPECT_EQ(LevelBumpMapping, 1);
  // It is 1 and not 2 because HdrQuality at offset 398 is 0 in this image.
  EXPECT_EQ(HdrEffects, 1);
  EXPECT_EQ(UseFrameCounter, 1);
  EXPECT_EQ(NewRendererSwitch, 1);
}

TEST_F(ConfigTest, MouseSpeedAndHdrForcing) {
  struct Case {
    float speedInFile;
    float speedAfter;
    int32_t hdrQuality;
    uint8_t hdrEffectsInFile;
    uint8_t hdrEffectsAfter;
  };
  // Comparisons of order with NaN are false, so a range test that only looks for "too small" or
  // "too large" would let it through. This case requires a test that accepts just what lies inside
  // the range.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {0.5f, 1.0f, 0, 2, 1},  {2.0f, 2.0f, 1, 0, 2},   {2.01f, 1.0f, 0, 0, 1},
      {0.51f, 0.51f, 7, 1, 2}, {0.0f, 1.0f, -1, 0, 2}, {nan, 1.0f, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speedInFile);
    ConfigImage img;
    img.F32(311, c.speedInFile);
    img.I32(398, c.hdrQuality);
    img.U8(391, c.hdrEffectsInFile);
    ASSERT_TRUE(WriteFile(User(), img.bytes));
    LoadConfigFrom(User(), Template());
    EXPECT_EQ(MouseSpeed, c.speedAfter);
    EXPECT_EQ(HdrEffects, c.hdrEffectsAfter);
  }
}

// The defaults apply only while the table's first three slots are all 0. Then each empty slot
// among the first 28 is filled and a set one is kept, so 99 in slot 5 survives while slot 0
// becomes 200. With 30 in slot 0 nothing is filled, and even the empty slots stay 0.
TEST_F(ConfigTest, DefaultKeysFillOnlyATableStartingWithThreeEmptySlots) {
  struct Case {
    const char* name;
    uint8_t slot0, slot2, slot5, slot27, slot64;
    uint8_t after0, after2, after5, after27, after64;
  };
  const Case cases[] = {
      {"all empty", 0, 0, 0, 0, 0, 200, 203, 241, 238, 0},
      {"slot 5 set is kept", 0, 0, 99, 0, 0x29, 200, 203, 99, 238, 0x29},
      {"slot 0 set: left as read", 30, 0, 0, 0, 0, 30, 0, 0, 0, 0},
      {"slot 2 set: left as read", 0, 31, 0, 0, 0, 0, 31, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigImage img;
    img.U8(182 + 0, c.slot0);
    img.U8(182 + 2, c.slot2);
    img.U8(182 + 5, c.slot5);
    img.U8(182 + 27, c.slot27);
    img.U8(182 + 64, c.slot64);
    ASSERT_TRUE(WriteFile(User(), img.bytes));
    LoadConfigFrom(User(), Template());
    EXPECT_EQ(ActionKeyTable[0], c.after0);
    EXPECT_EQ(ActionKeyTable[2], c.after2);
    EXPECT_EQ(ActionKeyTable[5], c.after5);
    EXPECT_EQ(ActionKeyTable[27], c.after27);
    EXPECT_EQ(ActionKeyTable[64], c.after64);
    EXPECT_EQ(ActionKeyTable[28], 0);  // slots past 27 have no default
  }
  // The complete default table.
  ConfigImage empty;
  ASSERT_TRUE(WriteFile(User(), empty.bytes));
  LoadConfigFrom(User(), Template());
  // Indexed by slot, up to slot 27, the last one with a default.
  const uint8_t expected[28] = {200, 208, 203, 205, 157, 241, 240, 242, 28, 26, 27, 22, 210, 46,
                                47,  19,  2,   3,   4,   5,   6,   7,   8,  9,  63, 67, 239, 238};
  for (int i = 0; i < 28; ++i) EXPECT_EQ(ActionKeyTable[i], expected[i]) << "slot " << i;
}

// A field is taken only when all its bytes are in the file. One that is cut off keeps its earlier
// value and is not assembled from the bytes that are there.
TEST_F(ConfigTest, ShortFilesLeaveTheFieldsTheyDoNotReachUnchanged) {
  ConfigImage img;
  img.I32(36, 2);      // DrawDistance
  img.U8(128, 0);      // NPatches
  img.I32(129, 6);     // NPatchRefinement, cut in the 131-byte case
  img.I32(414, 1);     // SoundNotMuted
  img.U8(444, 0);      // Fur
  struct Case {
    size_t length;
    int32_t drawDistance;
    uint8_t nPatches;
    int32_t nPatchRefinement;
    int32_t soundNotMuted;
    uint8_t fur;
  };
  // With 131 bytes the file ends after offset 130: NPatches at 128 is read as 0, but
  // NPatchRefinement at 129..132 is cut and stays 9. With 415 bytes just one of the four bytes of
  // SoundNotMuted is present, so it stays 9 too. With 20 bytes even DrawDistance at 36 is out of
  // reach and keeps its default 0.
  const Case cases[] = {
      {444, 2, 0, 6, 1, 7},  // all but the last field
      {415, 2, 0, 6, 9, 7},  // ends inside SoundNotMuted
      {131, 2, 0, 9, 9, 7},  // ends inside NPatchRefinement
      {20, 0, 1, 9, 9, 7},
      {0, 0, 1, 9, 9, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ResetConfigDefaults();
    // These three values differ from those in the image, so a field that was not read can be told
    // from one that was. They must be set after the reset, which could overwrite them.
    NPatchRefinement = 9;
    SoundNotMuted = 9;
    Fur = 7;
    ASSERT_TRUE(WriteFile(User(), img.bytes.substr(0, c.length)));
    LoadConfigFrom(User(), Template());
    EXPECT_EQ(DrawDistance, c.drawDistance);
    EXPECT_EQ(NPatches, c.nPatches);
    EXPECT_EQ(NPatchRefinement, c.nPatchRefinement);
    EXPECT_EQ(SoundNotMuted, c.soundNotMuted);
    // MusicOn is copied from SoundNotMuted even when the file did not reach that field.
    EXPECT_EQ(MusicOn, c.soundNotMuted);
    EXPECT_EQ(Fur, c.fur);
    EXPECT_EQ(ActionKeyTable[0], 200);  // defaults still apply
    // An empty file is reported as 0 bytes long, unlike a missing one, which is not reported at
    // all.
    EXPECT_NE(StartupLogText().find(User() + " is " + std::to_string(c.length) + " bytes long, not 445"),
              std::string::npos);
  }
}

TEST_F(ConfigTest, LongFileReadsTheSettingsAndReportsTheRest) {
  ConfigImage img;
  img.U8(444, 0);
  img.I32(36, 1);
  // Fur is the last byte of the layout, so reading it as 0 and not 0x7f shows that the surplus
  // bytes did not shift or replace a setting.
  ASSERT_TRUE(WriteFile(User(), img.bytes + std::string(100, '\x7f')));
  LoadConfigFrom(User(), Template());
  EXPECT_EQ(Fur, 0);
  EXPECT_EQ(DrawDistance, 1);
  EXPECT_NE(StartupLogText().find(User() + " is longer than 445 bytes"), std::string::npos);
}

TEST_F(ConfigTest, GarbageLoadsWithoutHarmAndIsReported) {
  std::string garbage(445, '\0');
  uint32_t x = 12345;
  for (char& c : garbage) {
    // A fixed start value gives the same bytes on every run. Bits 16 to 23 are used because the
    // lowest bits of such a generator repeat after very few steps.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  // Screen size bytes that are not a usable number (NaN and negative).
  ConfigImage img;
  img.bytes = garbage;
  img.F32(403, std::numeric_limits<float>::quiet_NaN());
  img.F32(407, -480.0f);
  ASSERT_TRUE(WriteFile(User(), img.bytes));
  // Neither a NaN nor a negative size may replace what is already set. The width differs from the
  // default of 640, so a fall back to the default would be noticed as well.
  ScreenWidth = 800.0f;
  ScreenHeight = 600.0f;
  LoadConfigFrom(User(), Template());
  EXPECT_EQ(ScreenWidth, 800.0f);
  EXPECT_EQ(ScreenHeight, 600.0f);
  EXPECT_TRUE(MouseSpeed > 0.5f && MouseSpeed <= 2.0f);
  EXPECT_EQ(NewRendererSwitch, 1);
  const std::string log = StartupLogText();
  EXPECT_NE(log.find(User() + " holds unexpected values in:"), std::string::npos);
  EXPECT_NE(log.find("ScreenWidth"), std::string::npos);
  EXPECT_NE(log.find("ScreenHeight"), std::string::npos);
}

TEST_F(ConfigTest, TemplateIsCopiedWhenTheUserFileIsMissing) {
  ConfigImage img;
  img.I32(36, 2);
  img.U8(310, 1);
  ASSERT_TRUE(WriteFile(Template(), img.bytes));
  LoadConfigFrom(User(), Template());
  // The file is copied byte for byte before any forcing: Color32Bit stays 0 in the copy although
  // loading turns the global into 1.
  EXPECT_EQ(ReadFile(User()), img.bytes);
  EXPECT_EQ(DrawDistance, 2);
  EXPECT_EQ(SettingsConfirmed, 1);
  // The copy keeps the template's last-write time, as a file copy does.
  struct stat u, t;
  // With equal times the copy does not count as older than the template, so the next load reads it
  // and does not replace it.
  ASSERT_EQ(stat(User().c_str(), &u), 0);
  ASSERT_EQ(stat(Template().c_str(), &t), 0);
  EXPECT_EQ(u.st_mtim.tv_sec, t.st_mtim.tv_sec);
  EXPECT_EQ(u.st_mtim.tv_nsec, t.st_mtim.tv_nsec);
}

TEST_F(ConfigTest, OlderUserFileIsReplacedByTheTemplateANewerOneIsKept) {
  ConfigImage templ, user;
  templ.I32(36, 2);
  user.I32(36, 1);
  struct Case {
    time_t userTime, templateTime;
    int32_t drawDistance;
  };
  const Case cases[] = {
      {1000, 2000, 2},  // user older: replaced, the user's settings are lost
      {2000, 1000, 1},  // user newer: read as it is
      {1500, 1500, 1},  // same time: not older, read as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userTime);
    ASSERT_TRUE(WriteFile(Template(), templ.bytes));
    ASSERT_TRUE(WriteFile(User(), user.bytes));
    // The times are set after both files are written, because writing stamps a file with the
    // current time. Both files are written anew for each case, since a load may have replaced the
    // user file.
    SetMtime(Template(), c.templateTime);
    SetMtime(User(), c.userTime);
    LoadConfigFrom(User(), Template());
    EXPECT_EQ(DrawDistance, c.drawDistance);
    EXPECT_EQ(ReadI32(ReadFile(User()), 36), c.drawDistance);
  }
}

TEST_F(ConfigTest, NoFileAtAllKeepsDefaultsAndStillForces) {
  LoadConfigFrom(User(), Template());
  EXPECT_EQ(DrawDistance, 0);
  EXPECT_EQ(ScreenWidth, 640.0f);
  EXPECT_EQ(VegetationRange, 25);
  EXPECT_EQ(MusicOn, 0);  // SoundNotMuted is 0 at start
  EXPECT_EQ(ActionKeyTable[8], 28);
  // With no template to copy, loading does not create a user file.
  EXPECT_NE(access(User().c_str(), F_OK), 0);
  EXPECT_EQ(StartupLogText(), "");  // nothing is reported
}

// Saving goes through a temporary file beside the target, named with ".tmp", and the old file has
// to stay whole whenever that path fails at any stage.
TEST_F(ConfigTest, FailedWriteLeavesTheOldFileIntact) {
  ConfigImage old;
  old.I32(36, 2);
  ASSERT_TRUE(WriteFile(User(), old.bytes));
  DrawDistance = 1;

  // The temporary file cannot be created.
  ASSERT_EQ(mkdir((User() + ".tmp").c_str(), 0755), 0);
  // A folder now occupies the temporary file's name, and a folder cannot be opened for writing,
  // whatever rights the user running the tests has.
  EXPECT_FALSE(SaveConfigTo(User(), 1));
  EXPECT_EQ(ReadFile(User()), old.bytes);
  ASSERT_EQ(rmdir((User() + ".tmp").c_str()), 0);

  // The write fails half-way (the file size limit stops it after 100 bytes).
  struct sigaction ignore = {}, previous = {};
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write call returns an error that the saver can handle.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limit = saved;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // special rights.
  limit.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool written = SaveConfigTo(User(), 1);
  // The limit holds for the whole process, so it is lifted before the result is checked and before
  // anything else writes a file. The signal handler comes back only after that.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(User()), old.bytes);
  EXPECT_NE(access((User() + ".tmp").c_str(), F_OK), 0);  // no temporary file left

  // A folder that does not exist.
  EXPECT_FALSE(SaveConfigTo(dir / "missing/config.cfg", 1));

  // And a write that works replaces it.
  EXPECT_TRUE(SaveConfigTo(User(), 1));
  EXPECT_EQ(ReadI32(ReadFile(User()), 36), 1);
}

TEST_F(ConfigTest, LevelCompilerModeWritesNothing) {
  MapCompileMode = 1;
  EXPECT_FALSE(SaveConfigTo(User(), 1));
  EXPECT_NE(access(User().c_str(), F_OK), 0);
}

// The program's own paths: the user data folder and "saves/config.cfg" below
// the current directory (the game folder).
TEST_F(ConfigTest, LoadConfigAndSaveConfigUseTheUserDataFolderAndTheGameFolder) {
  // The folder string is joined without a separator, so it must already end in one.
  const std::string userFile = GetUserDataFolder() + "config.cfg";
  // A user file left from before could be newer than the template and would then be read in its
  // place, and Gamma would not become 42.
  std::remove(userFile.c_str());
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(mkdir((dir / "saves").c_str(), 0755), 0);
  ConfigImage templ;
  templ.I32(80, 42);
  ASSERT_TRUE(WriteFile(dir / "saves/config.cfg", templ.bytes));
  // LoadConfig finds the template relative to the current directory, which belongs to the whole
  // process. Up to the change back there are only checks that do not leave the test, since an
  // early return would strand later tests in the temporary directory.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  LoadConfig();
  EXPECT_EQ(Gamma, 42);
  Gamma = 43;
  SaveConfig(1);
  ASSERT_EQ(chdir(cwd), 0);
  const std::string saved = ReadFile(userFile);
  ASSERT_EQ(saved.size(), 445u);
  EXPECT_EQ(ReadI32(saved, 80), 43);
  EXPECT_EQ(ReadU8(saved, 310), 1);
  std::remove(userFile.c_str());
}

// Runs the demo's settings file through the loader as a template. It must load without any report,
// so a changed layout or a narrower range that no longer fits that file fails here.
TEST_F(ConfigTest, DemoTemplateLoads) {
  const std::string path = std::string(ENGINE_SOURCE_DIR) + "/demo/saves/config.cfg";
  const std::string b = ReadFile(path);
  ASSERT_EQ(b.size(), 445u);
  ASSERT_TRUE(WriteFile(Template(), b));
  LoadConfigFrom(User(), Template());
  EXPECT_EQ(StartupLogText(), "");
  EXPECT_EQ(ActionKeyTable[64], 0x29);  // the console key
  EXPECT_EQ(ActionKeyTable[0], 200);
  EXPECT_EQ(Windowed, 1);
  EXPECT_EQ(ScreenWidth, 1024.0f);
  EXPECT_EQ(ScreenHeight, 768.0f);
  EXPECT_EQ(SettingsConfirmed, 1);
  EXPECT_EQ(ConfigPackageSwitch()->load(), 0);
  EXPECT_EQ(MusicOn, 1);
}

}  // namespace

namespace {

// Damaged settings files: every value the loader reports is replaced by the
// nearest allowed one before anything uses it, and the report names it.
TEST_F(ConfigTest, DamagedValuesAreReplacedBeforeUse) {
  // Each row damages one field and tests its global after loading. Functions are used because the
  // fields differ in width and type. The rows show values pulled to the nearer end of their range:
  // a SoundVolume of INT32_MIN becomes 0, INT32_MAX becomes 100, and a PlayerClass of 200 becomes
  // 2.
  struct Case {
    const char* name;
    std::function<void(ConfigImage&)> damage;
    std::function<bool()> check;
  } cases[] = {
      {"SoundVolume", [](ConfigImage& i) { i.I32(174, INT32_MIN); }, [] { return SoundVolume == 0; }},
      {"SoundVolume", [](ConfigImage& i) { i.I32(174, INT32_MAX); }, [] { return SoundVolume == 100; }},
      {"MusicVolume", [](ConfigImage& i) { i.I32(124, -7); }, [] { return MusicVolume == 0; }},
      {"DynamicMusicVolume", [](ConfigImage& i) { i.I32(170, 1000); }, [] { return DynamicMusicVolume == 100; }},
      {"Gamma", [](ConfigImage& i) { i.I32(80, 2000000000); }, [] { return Gamma == 100; }},
      {"AnisotropyLevel", [](ConfigImage& i) { i.I32(44, -1); }, [] { return AnisotropyLevel == 0; }},
      {"AntialiasingIndex", [](ConfigImage& i) { i.I32(76, 99); }, [] { return AntialiasingIndex == 15; }},
      {"SpeakerConfig", [](ConfigImage& i) { i.I32(108, 8); }, [] { return SpeakerConfig == 7; }},
      {"ShadowQuality", [](ConfigImage& i) { i.I32(133, 4); }, [] { return ShadowQuality == 3; }},
      {"RefreshRateIndex", [](ConfigImage& i) { i.I32(142, -1); }, [] { return RefreshRateIndex == 0; }},
      {"GraphicsQuality", [](ConfigImage& i) { i.I32(418, 6); }, [] { return GraphicsQuality == 5; }},
      {"Windowed", [](ConfigImage& i) { i.U8(393, 7); }, [] { return Windowed == 1; }},
      {"PlayerClass", [](ConfigImage& i) { i.U8(141, 200); }, [] { return PlayerClass == 2; }},
      {"SettingsConfirmed", [](ConfigImage& i) { i.U8(310, 9); }, [] { return SettingsConfirmed == 1; }},
      {"usePackage", [](ConfigImage& i) { i.U8(411, 3); }, [] { return ConfigPackageSwitch()->load() == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetConfigDefaults();
    ConfigImage img;
    // The rest of the image has to be plausible, because the check below expects the damaged field
    // to be the first name after "in: ".
    img.F32(403, 1024.0f);
    img.F32(407, 768.0f);
    img.U8(393, 1);
    // Runs after the normal values are set, so that the Windowed row's 7 is not overwritten by the
    // 1 above.
    c.damage(img);
    ASSERT_TRUE(WriteFile(User(), img.bytes));
    LoadConfigFrom(User(), Template());
    EXPECT_TRUE(c.check());
    const std::string log = StartupLogText();
    EXPECT_NE(log.find(User() + " holds unexpected values in: " + c.name), std::string::npos) << log;
    std::remove(User().c_str());
  }
  ResetConfigDefaults();
}

// A folder where the settings file belongs is never replaced: not by the
// template when loading, not by the settings when saving; said once.
TEST_F(ConfigTest, UnreadableSettingsFileIsNeverReplaced) {
  // The template holds 42 so that a loader that took the unreadable path for a missing file would
  // show itself in Gamma.
  ConfigImage templ;
  templ.I32(80, 42);
  ASSERT_TRUE(WriteFile(Template(), templ.bytes));
  // A folder exists under the name but cannot be read as a file, which separates "unreadable" from
  // "missing".
  ASSERT_EQ(mkdir(User().c_str(), 0755), 0);
  LoadConfigFrom(User(), Template());
  EXPECT_EQ(Gamma, 0);  // the defaults, not the template
  Gamma = 5;
  EXPECT_FALSE(SaveConfigTo(User(), 0));
  EXPECT_FALSE(SaveConfigTo(User(), 1));
  struct stat st;
  ASSERT_EQ(stat(User().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_NE(access((User() + ".tmp").c_str(), F_OK), 0);
  const std::string log = StartupLogText();
  // The first and the last match being at the same place means there is at most one message. Both
  // searches also agree when nothing is found, so the next check is needed to prove that it is
  // there.
  EXPECT_EQ(log.find(User() + " cannot be read (it is a folder)"), log.rfind(User() + " cannot be read"))
      << log;
  EXPECT_NE(log.find(User() + " cannot be read (it is a folder)"), std::string::npos) << log;
  // Removing a folder this way works only while it is empty, so this also shows that nothing was
  // put inside it.
  ASSERT_EQ(rmdir(User().c_str()), 0);
}

}  // namespace
