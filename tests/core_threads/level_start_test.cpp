// The level start: request, the steps on the main loop, the load thread,
// skip, fast restore, missing files and refused names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/log/LogMgr.h"
#include "LevelStartGame.h"
#include "TestFiles.h"
#include "app/LevelStart.h"
#include "core/LevelRequest.h"
#include "base/log/StartupLog.h"
#include "app/WinMain.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "core/LoopState.h"
#include "app/MainLoop.h"
#include "game/Menu.h"
#include "platform/win32/process.h"
#include "world/LevelLoadEntry.h"
#include "app/LevelLoad.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class LevelStart : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_game = new LevelStartGame();
    ASSERT_TRUE(s_game->entered());
    mkdir("levels", 0755);
    mkdir("levels/sub", 0755);
    testfiles::WriteFile("levels/test.txt", "MAPD maps/a.map\nSCREEN pics/load.dds.bak\nMUSIC x.ogg\n");
    testfiles::WriteFile("levels/sub/plain.txt", "MAPD maps/b.map\n");
    // The engine log of this process; the start-up log is shared with the
    // suite's other test processes, so loads are counted in the engine log.
    s_game->Start();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_game->StopLoading());
    EXPECT_TRUE(s_game->Leave());
    delete s_game;
    s_game = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(LevelLoadControl.thread, nullptr);
    LevelStartPending = 0;
    LevelLoadControl.started = 0;
    LevelLoadControl.skipRequested = 0;
    StartLevelName.clear();
    StartLevelFileText.clear();
    MenuState = 1;
    TriggersEnabled = 0;
  }
  // A failed start asks for the program's end; the suite goes on.
  void TearDown() override {
    QuitRequested = 0;
    QuitExitCode = 0;
  }

  static std::string StartupLog() { return testfiles::ReadFile(StartupLogPath()); }
  static std::string HtmlLog() { return testfiles::ReadFile(s_game->log().Path()); }
  static int Loads() { return Count(HtmlLog(), "Time Load from archive file = "); }

  // Runs loading frames until the load thread is done; the start stays pending.
  static void RunUntilLoaded() {
    if (!LevelLoadControl.started) RunLevelStart();  // the first call starts the load
    ASSERT_TRUE(RunLevelStartUntilLoaded());
  }
  // A whole start ended by Escape once the load is done.
  static void RunStartWithSkip() {
    RunUntilLoaded();
    LevelLoadControl.skipRequested = 1;
    RunLevelStart();
    ASSERT_EQ(LevelStartPending, 0);
  }

  static LevelStartGame* s_game;
};
LevelStartGame* LevelStart::s_game = nullptr;

}  // namespace

TEST_F(LevelStart, LoadsBehindTheLoadingScreenAndEndsOnlyWhenAsked) {
  CurrentLevelName[0] = 0;
  const int loadsBefore = Loads();
  ASSERT_TRUE(RequestLevelLoad("levels/test.txt", 0));
  EXPECT_EQ(LevelStartPending, 1);
  EXPECT_EQ(LevelLoadControl.started, 0);

  RunLevelStart();  // first call: reset, name, level file, load thread started
  EXPECT_EQ(LevelLoadControl.started, 1);
  EXPECT_EQ(LevelLoadControl.inStep, 1);
  EXPECT_STREQ(CurrentLevelName, "test.txt");
  EXPECT_EQ(HasScreenPicture, 1);
  EXPECT_STREQ(ScreenName, "pics/load.dds");  // the second extension is cut off
  EXPECT_EQ(LevelStartPending, 1);

  RunUntilLoaded();
  EXPECT_EQ(LoadingProgress, kLoadingProgressTotal);
  for (int i = 0; i < 3; ++i) RunLevelStart();  // no key, click or Escape: the screen stays
  EXPECT_EQ(LevelStartPending, 1);

  LevelLoadControl.skipRequested = 1;  // Escape
  RunLevelStart();
  EXPECT_EQ(LevelStartPending, 0);
  EXPECT_EQ(LevelLoadControl.inStep, 0);
  EXPECT_EQ(LevelLoadControl.sameLevel, 0);

  EXPECT_EQ(Loads(), loadsBefore + 1);
  const std::string log = StartupLog();
  EXPECT_NE(log.find("LoadLevelOld start"), std::string::npos);
  EXPECT_NE(log.find("LoadLevelOld ok"), std::string::npos);
}

TEST_F(LevelStart, EscapeBeforeTheLoadIsDoneWaitsForTheLoad) {
  CurrentLevelName[0] = 0;
  ASSERT_TRUE(RequestLevelLoad("levels/sub/plain.txt", 0));
  RunLevelStart();
  LevelLoadControl.skipRequested = 1;
  for (int i = 0; i < kMaxLoadingFrames && LevelStartPending; ++i) {
    const bool doneBefore = LevelLoadControl.loadDone != 0;
    RunLevelStart();
    if (LevelStartPending == 0) {
      EXPECT_TRUE(doneBefore);  // never ends before the load
    }
  }
  EXPECT_EQ(LevelStartPending, 0);
  EXPECT_STREQ(CurrentLevelName, "sub/plain.txt");
  EXPECT_EQ(HasScreenPicture, 0);  // no "SCREEN" line
}

TEST_F(LevelStart, TheLevelLoadedNowIsRestoredWithoutALoad) {
  ASSERT_TRUE(RequestLevelLoad("levels/test.txt", 0));
  RunStartWithSkip();
  ASSERT_STREQ(CurrentLevelName, "test.txt");
  const int loads = Loads();

  ASSERT_TRUE(RequestLevelLoad("TEST.txt", 0));  // the relative name, in any case
  RunLevelStart();
  EXPECT_EQ(LevelStartPending, 0);
  EXPECT_EQ(LevelLoadControl.sameLevel, 1);
  EXPECT_EQ(LevelLoadControl.inStep, 0);
  EXPECT_NE(StartupLog().find("LoadSavedGame Ok"), std::string::npos);
  // Load another level: had the restore woken the load thread, two loads would show.
  ASSERT_TRUE(RequestLevelLoad("levels/sub/plain.txt", 0));
  RunStartWithSkip();
  EXPECT_EQ(Loads(), loads + 1);
}

TEST_F(LevelStart, AMissingLevelFileReturnsToTheMenu) {
  MenuState = 0;
  TriggersEnabled = 1;
  ASSERT_TRUE(RequestLevelLoad("levels/nothere.txt", 0));
  RunLevelStart();
  EXPECT_EQ(LevelStartPending, 0);
  EXPECT_EQ(LevelLoadControl.inStep, 0);
  EXPECT_EQ(TriggersEnabled, 0);
  EXPECT_EQ(MenuState, 1);
  EXPECT_STREQ(CurrentLevelName, "");  // a second request is not a "same level" restore
  EXPECT_NE(HtmlLog().find("level file not found (levels/nothere.txt)"), std::string::npos);

  ASSERT_TRUE(RequestLevelLoad("nothere.txt", 0));
  RunLevelStart();
  EXPECT_EQ(LevelStartPending, 0);
  EXPECT_EQ(LevelLoadControl.sameLevel, 0);
}

// "startLevel.txt" naming a level file that is not there: the start names that
// file on stderr and in both logs, and with no menu page to go back to it
// ends the program in the orderly way with its own exit code.
TEST_F(LevelStart, AMissingStartLevelIsNamedAndEndsTheProgram) {
  ASSERT_TRUE(testfiles::WriteFile("startLevel.txt", "levels/nothere.txt\n"));
  CheckCommandLineParams({"engine", "-loadlevel"});
  std::remove("startLevel.txt");
  ASSERT_EQ(StartLevelName, "");  // the command line keeps no name for a missing level
  testing::internal::CaptureStderr();
  ASSERT_TRUE(RequestLevelLoad(" ", 1));
  RunLevelStart();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(LevelStartPending, 0);
  EXPECT_EQ(MenuState, 1);
  EXPECT_EQ(QuitRequested, 1);
  EXPECT_EQ(QuitExitCode, 10);
  EXPECT_EQ(Count(err, "engine: no level could be started: "), 1) << err;
  EXPECT_NE(err.find("startLevel.txt names \"levels/nothere.txt\", which is not in the game folder"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("the program ends"), std::string::npos) << err;
  EXPECT_EQ(HtmlLog().find("startLevel.txt names no level"), std::string::npos);
  EXPECT_NE(HtmlLog().find("startLevel.txt names &quot;levels/nothere.txt&quot;"), std::string::npos);
  EXPECT_NE(StartupLog().find("Level start abandoned: level file not found (startLevel.txt names \"levels/nothere.txt\""),
            std::string::npos);
}

TEST_F(LevelStart, CommandLineStartUsesTheLevelOfStartLevelTxt) {
  StartLevelName = "levels/test.txt";
  CurrentLevelName[0] = 0;
  ASSERT_TRUE(RequestLevelLoad(" ", 1));
  RunLevelStart();
  EXPECT_STREQ(CurrentLevelName, "test.txt");
  EXPECT_STREQ(LevelLoadControl.levelName, "test.txt");
  RunStartWithSkip();

  // Each row says which level, or where its name should have come from.
  struct Case {
    const char* startLevel;
    const char* logText;
  } bad[] = {
      {"", "level file not found (startLevel.txt names no level)"},
      {"maps/x.txt", "level file not found (startLevel.txt names &quot;maps/x.txt&quot;"},
      {"levels/", "level file not found (startLevel.txt names &quot;levels/&quot;"},
      {"levels/../../etc/passwd", "leaves the level folder"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.startLevel);
    StartLevelName = c.startLevel;
    const int before = Count(HtmlLog(), c.logText);
    ASSERT_TRUE(RequestLevelLoad(" ", 1));
    RunLevelStart();
    EXPECT_EQ(LevelStartPending, 0);
    EXPECT_EQ(Count(HtmlLog(), c.logText), before + 1);
  }
}

TEST_F(LevelStart, RequestsAreNormalisedAndNamesLeavingTheLevelFolderRefused) {
  ASSERT_TRUE(RequestLevelLoad("Levels\\Sub//Plain.TXT", 0));
  EXPECT_STREQ(LevelLoadControl.levelName, "levels/sub/plain.txt");
  EXPECT_EQ(LevelLoadControl.mode, 0);
  LevelStartPending = 0;

  const std::string longest(511, 'a');
  ASSERT_TRUE(RequestLevelLoad(longest.c_str(), 0));
  EXPECT_EQ(std::string(LevelLoadControl.levelName), longest);
  LevelStartPending = 0;

  const std::string tooLong512(512, 'b'), tooLong2000(2000, 'c');
  const char* refused[] = {"../secret.txt",  "levels/../../etc/passwd", "a/../b.txt",      "..",
                           "/etc/passwd",    "\\abs\\x.txt",            "c:\\levels\\x.txt", tooLong512.c_str(),
                           tooLong2000.c_str(), nullptr};
  const std::string before = LevelLoadControl.levelName;
  for (const char* name : refused) {
    SCOPED_TRACE(name ? std::string(name).substr(0, 40) : "null");
    EXPECT_FALSE(RequestLevelLoad(name, 0));
    EXPECT_EQ(LevelStartPending, 0);
    EXPECT_EQ(std::string(LevelLoadControl.levelName), before);
  }
  EXPECT_NE(HtmlLog().find("characters or more refused"), std::string::npos);
}

TEST_F(LevelStart, StopEndsTheLoadThreadAndItCanStartAgain) {
  EXPECT_TRUE(StopLoadThread());
  EXPECT_EQ(WaitForThread(LevelLoadControl.thread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(StopLoadThread());  // already ended
  StartLoadThread();
  CurrentLevelName[0] = 0;
  const int loads = Loads();
  ASSERT_TRUE(RequestLevelLoad("levels/test.txt", 0));
  RunStartWithSkip();
  EXPECT_EQ(Loads(), loads + 1);  // the stop's wake-up loaded nothing
}

TEST(LevelStartHelpers, ScreenNameKeepsTheFirstExtension) {
  struct Case {
    const char* word;
    const char* name;
  } cases[] = {{"pic.dds.bak", "pic.dds"}, {"pic.dds", "pic.dds"}, {"pic.jpeg", "pic.jpe"},
               {"pic", "pic"},             {"a/b.tga.x.y", "a/b.tga"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(CutScreenName(c.word), c.name) << c.word;
}

TEST(LevelStartHelpers, ChosenPathGivesTheTextBehindTheLevelsFolder) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"/home/u/game/levels/a/b.txt", "a/b.txt"},
               {"C:\\Game\\Levels\\x.txt", "x.txt"},
               {"LEVELS/y.txt", "y.txt"},
               {"maps/x.txt", ""},
               {"levels", ""},
               {"levels/", ""}};
  for (const Case& c : cases) EXPECT_EQ(LevelNameFromChosenPath(c.path), c.name) << c.path;
}

TEST(LevelStartHelpers, ProgressBarIsNeverFullBeforeTheLoadEnds) {
  struct Case {
    int32_t progress;
    bool done;
    int width;
  } cases[] = {{0, false, 0},   {2, false, 156}, {3, false, 234}, {6, false, 468},
               {7, false, 519}, {7, true, 547},  {6, true, 468},  {9, false, 519}};
  for (const Case& c : cases)
    EXPECT_EQ(LoadingBarWidth(c.progress, c.done), c.width) << c.progress << " " << c.done;
}
