/*
 * Keeps a start-up log that several threads can write and turns a failed start into a stderr line
 * and an exit code. CreateStartupLog empties the log, then each WriteStartupLog call appends one
 * row and hands the same text to NotifyLogRowObserver; both hold one shared lock and return early
 * when the path is empty. The failure half does not touch the log: ReportStartupFailure looks its
 * cause up in one table, prints the text and returns the code.
 */
#include "base/log/StartupLog.h"
#include "base/log/LogMgr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "base/files/FileSystem.h"
#include "base/files/UserDataFolder.h"

namespace {
// Writers on the main, worker and load threads take turns, so lines never mix.
std::mutex& StartupLogLock() {
  // Built at the first call, so a log write from another file's static constructor already finds a
  // ready mutex.
  static std::mutex lock;
  return lock;
}
}  // namespace

const char* StartupLogPath() {
  // Worked out once, at the first call; the returned pointer stays good until the program's
  // statics are destroyed.
  static const std::string path = UserDataPath("startup_log.txt");
  return path.c_str();
}

void CreateStartupLog() {
  std::lock_guard<std::mutex> guard(StartupLogLock());
  if (!StartupLogPath()[0]) return;  // no user folder: no start-up log
  if (FILE* f = std::fopen(StartupLogPath(), "wt")) std::fclose(f);
}

void WriteStartupLog(const char* text) {
  std::lock_guard<std::mutex> guard(StartupLogLock());
  if (!StartupLogPath()[0]) return;
  const int fd = ::open(StartupLogPath(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One line in one piece: on a full disk the line is left out whole.
  const std::string line = std::string(text ? text : "") + "\n";
  AppendWhole(fd, line.data(), line.size());
  ::close(fd);
  // Runs under the lock: an observer that logs through WriteStartupLog would lock the same
  // non-recursive mutex twice.
  NotifyLogRowObserver(text ? text : "");
}

namespace {

struct FailureText {
  StartupFailure failure;
  int exitCode;
  const char* what;
  const char* todo;
};

// Rows are found by their failure value, but None must stay first because TextOf falls back to row
// 0. InputDevices and Fonts share code 5, so just the text tells them apart.
const FailureText kFailures[] = {
    {StartupFailure::None, 0, "", ""},
    {StartupFailure::NotAGameFolder, 2, "not a game folder",
     "Start the engine from its game folder (for the demo: cd demo && ./engine, or "
     "bash scripts/run.sh)"},
    {StartupFailure::NoDisplay, 3, "no display",
     "Run it on a desktop, point DISPLAY at a running X server, or set SDL_VIDEODRIVER=offscreen "
     "to run without a display"},
    {StartupFailure::UnknownRenderer, 4, "unknown renderer",
     "Set ENGINE_RENDERER to gl (the default) or null, or unset it"},
    {StartupFailure::InputDevices, 5, "the keyboard and mouse could not be set up",
     "Check that the window system accepts input, then start again"},
    {StartupFailure::Fonts, 5, "the game fonts could not be made",
     "Check that font.ttf in the game folder is a readable TrueType font"},
    {StartupFailure::NoDevice, 6, "the graphics device could not be created",
     "Check that OpenGL 3.3 is available (Mesa's software driver works without a GPU); "
     "startup_log.txt in the user folder lists the steps"},
    {StartupFailure::SettingsCancelled, 7, "the settings dialog was cancelled",
     "Start again and confirm the settings with OK"},
    {StartupFailure::NoPhysics, 8, "the physics runtime could not be created",
     "Reinstall the engine's libraries (bash scripts/deps.sh) and start again"},
    {StartupFailure::SceneSetup, 9, "the scene set-up failed",
     "startup_log.txt and scripts.html in the user folder say which file or shader failed"},
    {StartupFailure::NoLevel, 10, "no level could be started",
     "Check that startLevel.txt in the game folder names a level file under levels/ (the demo's is "
     "levels/demo.txt) and that the files the level names are there; scripts.html in the user folder "
     "names each missing file"},
};

const FailureText& TextOf(StartupFailure failure) {
  for (const FailureText& t : kFailures)
    if (t.failure == failure) return t;
  return kFailures[0];
}

}  // namespace

int StartupExitCode(StartupFailure failure) { return TextOf(failure).exitCode; }

// With detail "x", NoDisplay gives "engine: no display: x. Run it on a desktop, ...". The full
// stops are added here, so the table texts end without one.
std::string StartupFailureLine(StartupFailure failure, const std::string& detail) {
  const FailureText& t = TextOf(failure);
  if (failure == StartupFailure::None) return "";
  std::string line = std::string("engine: ") + t.what;
  if (!detail.empty()) line += ": " + detail;
  line += ". ";
  line += t.todo;
  line += ".";
  return line;
}

int ReportStartupFailure(StartupFailure failure, const std::string& detail) {
  if (failure != StartupFailure::None) {
    std::fprintf(stderr, "%s\n", StartupFailureLine(failure, detail).c_str());
    std::fflush(stderr);
  }
  return StartupExitCode(failure);
}
