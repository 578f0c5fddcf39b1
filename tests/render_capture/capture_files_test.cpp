// Movie frame names from the pattern (and the refusal of patterns that would
// write before the name or outside the game folder), screenshots numbered
// past existing files, the environment-cube requests made on another thread
// and run on the main thread, and the deferred cube build synchronising with
// a running game worker (null device).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "PollUntil.h"
#include "TestFiles.h"
#include "TextureFiles.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "app/GameWorker.h"
#include "app/WinMain.h"
#include "game/Interface.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "base/files/UserDataFolder.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/process.h"
#include "scene/Capture.h"
#include "device/FrameClock.h"
#include "scene/FinishFrame.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "app/LevelLoad.h"
#include "world/NakModel.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

void SetPattern(const char* text) {
  std::memset(MovieFramePattern, 0, sizeof MovieFramePattern);
  std::snprintf(MovieFramePattern, sizeof MovieFramePattern, "%s", text);
}

TEST(MovieFrameNames, SixCharactersBeforeTheFirstDotBecomeTheNumberAndTheExtensionBmp) {
  struct Case {
    const char* pattern;
    int32_t number;
    const char* want;
  } cases[] = {
      {"sshoots/move000000.bmp", 0, "sshoots/move000000.bmp"},
      {"sshoots/move000000.bmp", 1, "sshoots/move000001.bmp"},
      {"clips/take_abcdef.avi\r\n", 3, "clips/take_000003.bmp"},  // line end and extension replaced
      {"clips/scene12xxxxxx.tga.old\n", 42, "clips/scene12000042.bmp"},
      {"abcdef.png", 7, "000007.bmp"},           // the dot exactly at index 6
      {"sshoots/move000000", 0, ""},             // no dot: nothing is saved
      {"ab.bmp", 0, ""},                         // a dot before index 6 writes nothing
  };
  for (const Case& c : cases) EXPECT_EQ(MovieFrameFileName(c.pattern, c.number), c.want) << c.pattern;
}

TEST(MovieFrameNames, PatternsThatEscapeTheGameFolderOrStartTooEarlyAreRefused) {
  struct Case {
    const char* pattern;
    bool safe;
  } cases[] = {
      {"sshoots/move000000.bmp", true},
      {"clips/take_000000.bmp\r\n", true},
      {"sshoots/move000000", true},              // no dot: accepted, saves nothing
      {"ab.bmp", false},                         // dot at index 2
      {"x.y/move000000.bmp", false},             // the first dot is in the folder name
      {"../../etc/move000000.bmp", false},
      {"sshoots/../../move000000.bmp", false},
      {"sshoots\\..\\..\\move000000.bmp", false},
      {"/tmp/capture/move000000.bmp", false},
      {"\\\\server\\share\\move000000.bmp", false},
      {"c:/captures/move000000.bmp", false},
      {"sshoots/..move000000.bmp", true},        // ".." inside a name is no folder step
  };
  for (const Case& c : cases) EXPECT_EQ(MovieFramePatternIsSafe(c.pattern), c.safe) << c.pattern;
}

// A game folder as the current directory, with the null device.
class CaptureFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    oldDir_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    mkdir("txt", 0755);
    mkdir("sshoots", 0755);
    mkdir("saves", 0755);
    SetPattern("sshoots/move000000.bmp");
    MovieFrameNumber = 0;
    ScreenshotNumber = 0;
    cv::deffered = 0;
    ClearTextureTables();
    ClearCubeTexRequests();
  }
  void TearDown() override {
    ReleaseLevelTextures();
    ClearCubeTexRequests();
    EXPECT_EQ(chdir(oldDir_.c_str()), 0);
    SetPattern("sshoots/move000000.bmp");
    MenuState = 1;
  }
  void WriteVideoText(const std::string& text) {
    FILE* f = std::fopen("txt/video.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  testfiles::TempDir dir_;
  std::string oldDir_;
};

TEST_F(CaptureFolder, MovieFramesUseTheDefaultNameWithoutVideoText) {
  ReadVideoCaptureConfig();
  EXPECT_STREQ(MovieFramePattern, "sshoots/move000000.bmp");
  texfiles::NullDevice null;
  ASSERT_NE(null.get(), nullptr);
  SaveMovieFrame();
  SaveMovieFrame();
  EXPECT_TRUE(Exists("sshoots/move000000.bmp"));
  EXPECT_TRUE(Exists("sshoots/move000001.bmp"));
  EXPECT_EQ(MovieFrameNumber, 2);
  // Movie frames overwrite a file of the same number.
  MovieFrameNumber = 0;
  SaveMovieFrame();
  EXPECT_EQ(MovieFrameNumber, 1);
}

TEST_F(CaptureFolder, VideoTextNamesTheFramesKeepingFolderAndStem) {
  mkdir("clips", 0755);
  WriteVideoText("clips/take_abcdef.avi\r\nsecond line ignored\n");
  ReadVideoCaptureConfig();
  texfiles::NullDevice null;
  ASSERT_NE(null.get(), nullptr);
  SaveMovieFrame();
  SaveMovieFrame();
  EXPECT_TRUE(Exists("clips/take_000000.bmp"));
  EXPECT_TRUE(Exists("clips/take_000001.bmp"));
  // A BMP file: the two letters "BM" first.
  std::string bytes = testfiles::ReadFile("clips/take_000000.bmp");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
}

TEST_F(CaptureFolder, UnsafeVideoTextKeepsTheDefaultPattern) {
  const char* lines[] = {"ab.bmp\n", "../outside000000.bmp\n", "/tmp/outside000000.bmp\n",
                         "c:\\outside000000.bmp\r\n"};
  for (const char* line : lines) {
    SetPattern("sshoots/move000000.bmp");
    WriteVideoText(line);
    ReadVideoCaptureConfig();
    EXPECT_STREQ(MovieFramePattern, "sshoots/move000000.bmp") << line;
  }
  texfiles::NullDevice null;
  ASSERT_NE(null.get(), nullptr);
  SaveMovieFrame();
  EXPECT_TRUE(Exists("sshoots/move000000.bmp"));
  EXPECT_FALSE(Exists("../outside000000.bmp"));
}

TEST_F(CaptureFolder, ScreenshotsSkipExistingNumbers) {
  const std::string folder = GetUserDataFolder() + "sshoots";
  mkdir(folder.c_str(), 0755);
  for (const char* name : {"/shot000000.bmp", "/shot000001.bmp"}) testfiles::WriteFile(folder + name, "old");
  texfiles::NullDevice null;
  ASSERT_NE(null.get(), nullptr);
  SaveScreenshot();
  EXPECT_TRUE(Exists(folder + "/shot000002.bmp"));
  EXPECT_EQ(testfiles::ReadFile(folder + "/shot000000.bmp"), "old");
  EXPECT_EQ(ScreenshotNumber, 3);
  SaveScreenshot();
  EXPECT_TRUE(Exists(folder + "/shot000003.bmp"));
}

TEST_F(CaptureFolder, CubeRequestsFromAnotherThreadRunOnTheCallingThreadAndFillTheRows) {
  texfiles::NullDevice null;
  ASSERT_NE(null.get(), nullptr);
  NakModelTable table;
  table.rows.resize(3);
  for (NakModel& row : table.rows) row.cubeTexture = -7;
  std::thread loader([&] {
    ClearCubeTexRequests();
    const float a[3] = {0, 100, 0}, b[3] = {50, 100, 50}, gone[3] = {0, 0, 0};
    RequestCubeTex(&table, 2, a);
    RequestCubeTex(&table, 0, b);
    RequestCubeTex(&table, 9, gone);  // no such row
  });
  loader.join();
  // Nothing was drawn by the other thread.
  EXPECT_EQ(PendingCubeTexRequests(), 3);
  EXPECT_FALSE(Exists("saves/cubetemp.dds"));
  EXPECT_EQ(table.rows[2].cubeTexture, -7);

  EXPECT_EQ(RunCubeTexRequests(), 2);
  EXPECT_EQ(PendingCubeTexRequests(), 0);
  EXPECT_TRUE(Exists("saves/cubetemp.dds"));
  EXPECT_EQ(table.rows[2].cubeTexture, 0);  // first free record, then the next
  EXPECT_EQ(table.rows[0].cubeTexture, 1);
  EXPECT_EQ(table.rows[1].cubeTexture, -7);
  ASSERT_NE(CubeTextureTable[0].texture, nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(CubeTextureTable[0].texture->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_DXT1);
  EXPECT_EQ(desc.Width, 256u);
  EXPECT_EQ(CubeTextureTable[0].texture->GetLevelCount(), 1u);
}

TEST_F(CaptureFolder, AFailedReloadStillReturnsTheRecordIndex) {
  texfiles::NullDevice null;
  ASSERT_NE(null.get(), nullptr);
  rmdir("saves");  // the cube cannot be written, so there is nothing to reload
  const float point[3] = {0, 0, 0};
  EXPECT_EQ(BuildCubeTex(point), 0);
  EXPECT_EQ(CubeTextureTable[0].texture, nullptr);
}

// The deferred build waits for the game worker after each face in play; it
// posts the worker's sync command first, so the wait ends.
TEST_F(CaptureFolder, DeferredCubeBuildInPlayDoesNotWaitForAnUnpostedWorkerCommand) {
  texfiles::NullDevice null;
  ASSERT_NE(null.get(), nullptr);
  cv::multicore = 0;
  StartGameWorkerThread();
  for (int i = 0; i < 20000 && cv::multicore == 0; ++i) Sleep(1);
  ASSERT_EQ(cv::multicore, 1);
  std::atomic<bool> finished{false};
  // Ends the suite if the build hangs; the guard is far beyond any machine's time.
  std::thread watchdog([&] {
    testwait::PollUntil([&] { return finished.load(); }, [] {}, std::chrono::milliseconds(100));
    if (!finished) {
      std::fprintf(stderr, "the deferred cube build never returned\n");
      std::_Exit(1);
    }
  });
  MenuState = 0;
  cv::deffered = 1;
  const float point[3] = {0, 100, 0};
  const int index = BuildCubeTex(point);
  finished = true;
  watchdog.join();
  cv::deffered = 0;
  EXPECT_TRUE(StopGameWorkerThread());
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(Exists(std::string(MenuSaveFolderText()) + "cubetemp.dds"));
}

}  // namespace

// "cube 1" is taken once the console is closed, and the console stays
// closed: one press of the console key closes it.
TEST(CubeSnapshotRequest, RunsOnceAndLeavesTheConsoleAsItWas) {
  ASSERT_EQ(RenderDevice.device, nullptr);  // no drawing here: only the request's handling
  for (int open : {0, 1}) {
    SCOPED_TRACE(open ? "console open" : "console closed");
    cv::cube = 1;
    ConsoleOpen = open;
    RunCaptureRequests();
    EXPECT_EQ(cv::cube, 0);
    EXPECT_EQ(ConsoleOpen.load(), open);
  }
  ConsoleOpen = 0;
}
