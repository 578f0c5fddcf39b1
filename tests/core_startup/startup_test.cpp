// The engine program started as a user starts it: failures end with their
// exit code and one line on stderr, damaged settings never keep it from
// starting, full screen shows the game, and close signals close it in the
// orderly way from the first moment.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <set>

#include "AseWriter.h"
#include "EngineRun.h"
#include "core/Config.h"
#include "base/log/StartupLog.h"

using enginerun::CountOf;
using enginerun::GameFolder;
using enginerun::ReadAll;
using enginerun::Result;
using enginerun::EngineProcess;

namespace {

// The demo game folder with the program, made once for the suite.
GameFolder& Game() {
  static GameFolder folder(true);
  return folder;
}

constexpr int kStartMs = 60000;  // a start on the software renderer, with room

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Writes the user's settings file as a last run would have left it.
void WriteSettings(const std::string& userFolder, const std::function<void()>& change,
                   unsigned char confirmed = 1) {
  ASSERT_EQ(std::system(("mkdir -p '" + userFolder + "'").c_str()), 0);
  ResetConfigDefaults();
  change();
  ASSERT_TRUE(SaveConfigTo(userFolder + "config.cfg", confirmed));
  ResetConfigDefaults();
}

// What a settings file holds, read back through the loader.
struct Stored {
  uint8_t windowed;
  float width, height;
  int32_t resolutionIndex;
};
Stored ReadSettings(const std::string& userFolder) {
  ResetConfigDefaults();
  LoadConfigFrom(userFolder + "config.cfg", "/nonexistent/config.cfg");
  Stored s{Windowed, ScreenWidth, ScreenHeight, ResolutionIndex};
  ResetConfigDefaults();
  return s;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Game().ok()); }
  std::unique_ptr<EngineProcess> NewRun(const std::string& folder) {
    auto run = std::make_unique<EngineProcess>(folder, user_.path());
    run->Env("ENGINE_RENDERER", "null");
    return run;
  }
  std::unique_ptr<EngineProcess> NewRun() { return NewRun(Game().Path()); }
  std::string UserFolder() const { return user_.path() + "/Kravo/Fenwold/"; }
  testfiles::TempDir user_;
};

// The line on stderr that names the failure, and only one such line.
void ExpectOneFailureLine(const Result& r, StartupFailure failure) {
  const std::string line = StartupFailureLine(failure, "");
  const std::string what = line.substr(0, line.find('.'));  // "engine: <what>"
  EXPECT_EQ(CountOf(r.err, what), 1) << r.err;
}

// An X display number that no server holds: neither its socket nor its lock
// file exists (machines with several virtual displays use the low numbers).
std::string DeadDisplay() {
  for (int n = 4000; n < 5000; ++n) {
    struct stat st;
    const std::string number = std::to_string(n);
    if (::stat(("/tmp/.X11-unix/X" + number).c_str(), &st) != 0 &&
        ::stat(("/tmp/.X" + number + "-lock").c_str(), &st) != 0)
      return ":" + number;
  }
  return ":4999";
}

TEST_F(StartupTest, FailuresEndWithTheirExitCodeAndOneLineOnStderr) {
  const std::string deadDisplayText = DeadDisplay();
  const char* deadDisplay = deadDisplayText.c_str();
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    StartupFailure failure;
    int exitCode;
    const char* detail;  // a part of the stderr line
  } cases[] = {
      {"no display server", {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", deadDisplay}, {"ENGINE_RENDERER", "gl"}},
       StartupFailure::NoDisplay, 3, "x11"},
      {"no display, null renderer", {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", deadDisplay}},
       StartupFailure::NoDisplay, 3, "SDL_VIDEODRIVER=offscreen"},
      // No driver chosen: SDL's offscreen fall-back is not taken on its own.
      {"no driver, no server", {{"SDL_VIDEODRIVER", nullptr}, {"DISPLAY", deadDisplay}, {"ENGINE_RENDERER", "gl"}},
       StartupFailure::NoDisplay, 3, "no X server answers on DISPLAY="},
      {"no driver, DISPLAY unset",
       {{"SDL_VIDEODRIVER", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}},
       StartupFailure::NoDisplay, 3, "DISPLAY is not set"},
      {"unknown renderer", {{"ENGINE_RENDERER", "vulkan"}}, StartupFailure::UnknownRenderer, 4,
       "ENGINE_RENDERER=\"vulkan\""},
      // Mesa (the software OpenGL the tests run on) offering less than 3.3.
      {"no OpenGL 3.3", {{"ENGINE_RENDERER", "gl"}, {"MESA_GL_VERSION_OVERRIDE", "3.0"}},
       StartupFailure::NoDevice, 6, "no OpenGL 3.3 core context"},
      {"settings dialog cancelled", {{"ENGINE_DIALOGS", "cancel"}}, StartupFailure::SettingsCancelled, 7,
       "confirm the settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testfiles::TempDir user;
    // Settings that the last run did not confirm: the dialog shows.
    WriteSettings(user.path() + "/Kravo/Fenwold/", [] {}, 0);
    EngineProcess run(Game().Path(), user.path());
    run.Env("ENGINE_RENDERER", "null");
    for (const auto& [name, value] : c.env) run.Env(name, value);
    ASSERT_TRUE(run.Start());
    const Result r = run.Wait(kStartMs);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(StartupExitCode(c.failure), c.exitCode);
    ExpectOneFailureLine(r, c.failure);
    EXPECT_NE(r.err.find(c.detail), std::string::npos) << r.err;
    // The start-up log keeps its own rows: InitApp started and never got to Ok.
    const std::string log = run.StartupLog();
    EXPECT_NE(log.find("InitApp Start\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("InitApp Ok"), std::string::npos) << log;
  }
}

TEST_F(StartupTest, OutsideAGameFolderSaysWhereItLookedAndCreatesNothing) {
  GameFolder bare(false);
  ASSERT_TRUE(bare.ok());
  auto run = NewRun(bare.Path());
  ASSERT_TRUE(run->Start());
  const Result r = run->Wait(kStartMs);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  ExpectOneFailureLine(r, StartupFailure::NotAGameFolder);
  EXPECT_NE(r.err.find(bare.Path() + " has no \"font.ttf\" and no \"txt/\" folder"), std::string::npos) << r.err;
  EXPECT_NE(run->StartupLog().find("Not a game folder: " + bare.Path()), std::string::npos);
  EXPECT_EQ(Entries(bare.Path()), std::set<std::string>{"engine"});
}

// Every start below runs to the main loop: "-loadlevel" loads the level only
// when the loop runs frames, so its log line shows the game is on screen.
Result StartToTheLevelAndClose(EngineProcess& run, std::string* log) {
  run.Arg("-loadlevel");
  EXPECT_TRUE(run.Start());
  EXPECT_TRUE(run.WaitForLogLine("LoadLevelOld ok", kStartMs)) << run.StartupLog();
  run.Signal(SIGTERM);
  Result r = run.Wait(kStartMs);
  if (log) *log = run.StartupLog();
  return r;
}

TEST_F(StartupTest, FullScreenShowsTheGame) {
  for (const char* renderer : {"null", "gl"}) {
    SCOPED_TRACE(renderer);
    testfiles::TempDir user;
    EngineProcess run(Game().Path(), user.path());
    run.Env("ENGINE_RENDERER", renderer);
    const std::string folder = user.path() + "/Kravo/Fenwold/";
    WriteSettings(folder, [] {
      Windowed = 0;
      ResolutionIndex = 0;
      ScreenWidth = 1024.0f;
      ScreenHeight = 768.0f;
    });
    std::string log;
    const Result r = StartToTheLevelAndClose(run, &log);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(log.find("CreateDevice ok"), std::string::npos) << log;
    EXPECT_EQ(ReadSettings(folder).windowed, 0);  // still full screen
  }
}

TEST_F(StartupTest, DamagedVideoModeFallsBackToAWindowAndTheNextStartIsClean) {
  struct Case {
    const char* name;
    uint8_t windowed;
  } cases[] = {{"windowed", 1}, {"full screen", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testfiles::TempDir user;
    const std::string folder = user.path() + "/Kravo/Fenwold/";
    WriteSettings(folder, [&] {
      Windowed = c.windowed;
      ResolutionIndex = 99;  // no such mode: the stored size is used
      ScreenWidth = 20000.0f;
      ScreenHeight = 20000.0f;
    });
    {
      EngineProcess run(Game().Path(), user.path());
      run.Env("ENGINE_RENDERER", "null");
      std::string log;
      const Result r = StartToTheLevelAndClose(run, &log);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(r.err.find("using a window of 1024 x 768"), std::string::npos) << r.err;
      EXPECT_EQ(log.find("CreateDevice failed"), std::string::npos) << log;
    }
    const Stored s = ReadSettings(folder);
    EXPECT_EQ(s.windowed, 1);
    EXPECT_EQ(s.width, 1024.0f);
    EXPECT_EQ(s.height, 768.0f);
    EXPECT_EQ(s.resolutionIndex, 0);
    // The saved settings start without falling back again.
    EngineProcess again(Game().Path(), user.path());
    again.Env("ENGINE_RENDERER", "null");
    const Result r = StartToTheLevelAndClose(again, nullptr);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("using a window of"), std::string::npos) << r.err;
  }
}

TEST_F(StartupTest, CloseSignalsDuringStartUpCloseInTheOrderlyWay) {
  // A signal at each of these moments (SIGTERM and SIGINT in turn) ends the
  // program with exit code 0, never by the signal itself.
  const char* moments[] = {"CheckCommandLineParams Start", "InitApp Start", "CreateDevice start",
                           "InitApp Ok", "Init font Start", "App_OneTimeSceneInit Start",
                           "App_OneTimeSceneInit Ok"};
  int n = 0;
  for (const char* moment : moments) {
    const int sig = (n++ % 2) ? SIGINT : SIGTERM;
    SCOPED_TRACE(std::string(moment) + " signal " + std::to_string(sig));
    testfiles::TempDir user;
    EngineProcess run(Game().Path(), user.path());
    run.Env("ENGINE_RENDERER", "null");
    ASSERT_TRUE(run.Start());
    run.WaitForLogLine(moment, kStartMs);
    run.Signal(sig);
    const Result r = run.Wait(kStartMs);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
}

// Compiled effect files in a folder.
int CompiledEffects(const std::string& folder) {
  int n = 0;
  for (const std::string& name : Entries(folder))
    n += name.size() > 4 && name.compare(name.size() - 4, 4, ".fxc") == 0 ? 1 : 0;
  return n;
}

// Which effects a close signal leaves out is tested on the effect sets
// themselves, with the signal raised at a known point; here the program
// started as a user starts it closes in the orderly way from the middle of
// the compilation.
TEST_F(StartupTest, CloseSignalDuringEffectCompilationClosesInTheOrderlyWay) {
  // A game folder whose effects have no compiled files yet: the start
  // compiles every one of them.
  GameFolder game(true);
  ASSERT_TRUE(game.ok());
  const std::string shaders = game.Path() + "/pshaders";
  ASSERT_EQ(unlink(shaders.c_str()), 0);
  ASSERT_EQ(std::system(("mkdir '" + shaders + "' && cp '" + ENGINE_SOURCE_DIR +
                         "/demo/pshaders/'*.psh '" + ENGINE_SOURCE_DIR + "/demo/pshaders/'*.fxh '" +
                         shaders + "/'").c_str()),
            0);
  {
    auto run = NewRun(game.Path());
    ASSERT_TRUE(run->Start());
    ASSERT_TRUE(run->WaitForLogLine("App_OneTimeSceneInit Ok", kStartMs)) << run->StartupLog();
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(kStartMs).exitCode, 0);
    ASSERT_GT(CompiledEffects(shaders), 20);
    ASSERT_EQ(std::system(("rm -f '" + shaders + "'/*.fxc").c_str()), 0);
  }
  // The signal once the first effect is compiled.
  testfiles::TempDir user;
  EngineProcess run(game.Path(), user.path());
  run.Env("ENGINE_RENDERER", "null");
  ASSERT_TRUE(run.Start());
  for (int waited = 0; CompiledEffects(shaders) == 0 && waited < kStartMs; ++waited) usleep(1000);
  ASSERT_GT(CompiledEffects(shaders), 0);
  run.Signal(SIGTERM);
  const Result r = run.Wait(kStartMs);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(StartupTest, SignalToTheProcessAndItsGroupTogetherIsOneClose) {
  auto run = NewRun();
  ASSERT_TRUE(run->Start());
  ASSERT_TRUE(run->WaitForLogLine("App_OneTimeSceneInit Ok", kStartMs)) << run->StartupLog();
  run->SignalProcessAndGroup(SIGTERM);
  const Result r = run->Wait(kStartMs);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The orderly close saved the settings as confirmed.
  EXPECT_EQ(ReadAll(UserFolder() + "config.cfg").size(), ConfigFileSize);
}

TEST_F(StartupTest, UserFolderProblemsAreSaidOnceAndNothingIsReplaced) {
  // A user folder that cannot be made: its parent is a file.
  {
    testfiles::TempDir base;
    ASSERT_TRUE(testfiles::WriteFile(base / "file", "x"));
    EngineProcess run(Game().Path(), base / "file");
    run.Env("ENGINE_RENDERER", "null");
    run.Env("ENGINE_DIALOGS", "cancel");
    ASSERT_TRUE(run.Start());
    const Result r = run.Wait(kStartMs);
    EXPECT_EQ(r.exitCode, 7) << r.err;
    EXPECT_EQ(CountOf(r.err, "the user folder " + base.path() + "/file/Kravo/Fenwold/ cannot be used"), 1)
        << r.err;
    // The settings are not tried there again, with a reason of their own.
    EXPECT_EQ(CountOf(r.err, "the settings could not be saved"), 0) << r.err;
  }
  // A folder in place of "config.cfg", and a "config.cfg.tmp" folder.
  struct Case {
    const char* name;
    const char* folderName;
    const char* said;
  } cases[] = {
      {"config.cfg is a folder", "config.cfg", "config.cfg cannot be read (it is a folder)"},
      {"config.cfg.tmp is a folder", "config.cfg.tmp", "the settings could not be saved to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testfiles::TempDir user;
    const std::string folder = user.path() + "/Kravo/Fenwold/";
    WriteSettings(folder, [] { Gamma = 42; });
    const std::string before = ReadAll(folder + "config.cfg");
    if (std::string(c.folderName) == "config.cfg") {
      ASSERT_EQ(std::remove((folder + "config.cfg").c_str()), 0);
    }
    ASSERT_EQ(mkdir((folder + c.folderName).c_str(), 0755), 0);
    EngineProcess run(Game().Path(), user.path());
    run.Env("ENGINE_RENDERER", "null");
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.WaitForLogLine("App_OneTimeSceneInit Ok", kStartMs)) << run.StartupLog();
    run.Signal(SIGTERM);
    const Result r = run.Wait(kStartMs);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Saved at the start and at the end: said once.
    EXPECT_EQ(CountOf(r.err, c.said), 1) << r.err;
    struct stat st;
    ASSERT_EQ(stat((folder + c.folderName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    if (std::string(c.folderName) == "config.cfg.tmp") {
      EXPECT_EQ(ReadAll(folder + "config.cfg"), before);
    }
  }
}

// Without a home folder (neither HOME nor XDG_DATA_HOME set) the engine says
// so once and runs without a user folder: it writes no settings, logs or
// saves, neither in the game folder nor at the file system's root. Its
// "startLevel.txt" names a level that is not there: the engine names it and,
// with no menu page to go back to, ends with exit code 10.
TEST_F(StartupTest, WithoutAHomeNothingIsWrittenAndAMissingLevelEndsTheRun) {
  struct stat st;
  const bool rootFolderBefore = stat("/Kravo", &st) == 0;
  GameFolder game(true);
  ASSERT_TRUE(game.ok());
  const std::string startLevel = game.Path() + "/startLevel.txt";
  ASSERT_EQ(std::remove(startLevel.c_str()), 0);
  ASSERT_TRUE(testfiles::WriteFile(startLevel, "levels/nothere.txt"));
  const std::set<std::string> before = Entries(game.Path());
  EngineProcess run(game.Path(), user_.path());
  run.Env("ENGINE_RENDERER", "null");
  run.Env("ENGINE_DIALOGS", "confirm");
  run.Env("HOME", nullptr);
  run.Env("XDG_DATA_HOME", nullptr);
  run.Arg("-loadlevel");
  ASSERT_TRUE(run.Start());
  const Result r = run.Wait(kStartMs);
  const bool rootFolderAfter = stat("/Kravo", &st) == 0;
  if (rootFolderAfter && !rootFolderBefore) (void)std::system("rm -rf /Kravo");
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 10) << r.err;
  EXPECT_EQ(CountOf(r.err, "engine: no user folder: there is no home folder"), 1) << r.err;
  EXPECT_EQ(CountOf(r.err, "engine: no level could be started: "), 1) << r.err;
  EXPECT_NE(r.err.find("startLevel.txt names \"levels/nothere.txt\", which is not in the game folder"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(rootFolderAfter, rootFolderBefore);
  // The game folder keeps what it had, apart from the package's own folder.
  std::set<std::string> after = Entries(game.Path());
  after.erase("Resourses");
  EXPECT_EQ(after, before);
}

// The causes the program cannot be made to meet from outside (a missing
// physics runtime, failed input devices or fonts, a failed scene set-up)
// have their codes and lines too.
TEST(StartupFailureTable, EveryCauseHasItsCodeAndALineThatSaysWhatToDo) {
  struct Case {
    StartupFailure failure;
    int exitCode;
    const char* what;
  } cases[] = {
      {StartupFailure::None, 0, ""},
      {StartupFailure::NotAGameFolder, 2, "not a game folder"},
      {StartupFailure::NoDisplay, 3, "no display"},
      {StartupFailure::UnknownRenderer, 4, "unknown renderer"},
      {StartupFailure::InputDevices, 5, "keyboard and mouse"},
      {StartupFailure::Fonts, 5, "fonts"},
      {StartupFailure::NoDevice, 6, "graphics device"},
      {StartupFailure::SettingsCancelled, 7, "cancelled"},
      {StartupFailure::NoPhysics, 8, "physics runtime"},
      {StartupFailure::SceneSetup, 9, "scene set-up"},
      {StartupFailure::NoLevel, 10, "no level"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartupExitCode(c.failure), c.exitCode) << c.what;
    const std::string line = StartupFailureLine(c.failure, "detail");
    if (c.failure == StartupFailure::None) {
      EXPECT_EQ(line, "");
      continue;
    }
    EXPECT_EQ(line.rfind("engine: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.what), std::string::npos) << line;
    EXPECT_NE(line.find(": detail. "), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

}  // namespace

// "-mapcompile <scene.ase>": the level compiler runs in its tool mode instead
// of the game, writes the map beside the scene, and the program ends with
// exit code 87 (5 when the compile stopped, 2 when the switch has no file).
TEST_F(StartupTest, LevelCompilerSwitchCompilesTheSceneInsteadOfTheGame) {
  GameFolder folder(false);
  ASSERT_TRUE(folder.ok());
  std::ofstream(folder.Path() + "/tiny.ase") << asewriter::Write(asewriter::TinyScene());
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* err;
    bool map;
  } cases[] = {
      {{"-mapcompile", "tiny.ase"}, 87, "mapcompile: Create Octree", true},
      {{"-mapcompile", "missing.ase"}, 5, "cannot be opened", false},
      {{"-mapcompile"}, 2, "needs the scene file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::remove((folder.Path() + "/tiny.map").c_str());
    auto run = NewRun(folder.Path());
    for (const std::string& a : c.args) run->Arg(a);
    ASSERT_TRUE(run->Start());
    const Result r = run->Wait(kStartMs);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(access((folder.Path() + "/tiny.map").c_str(), F_OK) == 0, c.map);
  }
}
