/*
 * Writes log messages as rows of an HTML table and passes each one to an optional observer.
 * Construction opens the file, makes the object current and writes the page head; destruction
 * writes the closing tags and closes the file. In between, LogWrite forwards to the current log,
 * Write builds a complete row, and WriteRaw appends it under the mutex. With no open file the text
 * is dropped, but Write still notifies the observer.
 */
#include "base/log/LogMgr.h"

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/files/FileSystem.h"
#include "base/log/StartupLog.h"
#include "base/files/UserDataFolder.h"

LogMgr* g_LogMgr = nullptr;

namespace {
const char* const kOwnSource = ".\\LUA\\LogMgr.cpp";
}

LogMgr::LogMgr() : m_path(UserDataPath("scripts.html")) { Open(); }

LogMgr::LogMgr(const std::string& path) : m_path(path) { Open(); }

void LogMgr::Open() {
  // The newest log becomes the current one, even when its file cannot be opened.
  g_LogMgr = this;
  // Without a path (no user folder) every row is dropped.
  if (!m_path.empty()) m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  WriteRaw(std::string("<html>\n\n<head>\n\t<title>") + "Morvane 2" + " " + "tech test" +
           " Log</title>\n</head>\n\n");
  WriteRaw(
      "<body bgcolor=\"#FFFFFF\" text=\"#000000\" link=\"#0000ff\" vlink=\"#0000aa\" "
      "alink=\"#00ffff\" leftmargin=\"10\" topmargin=\"10\" marginwidth=\"10\" "
      "marginheight=\"10\">\n");
  WriteRaw("\t<table width=100% cellpadding=\"2\" cellspacing=\"0\">\n");
  // The line number given here never shows, since level 2 rows leave the source cell empty.
  Write(2, "Log manager created", kOwnSource, 29, true);
}

LogMgr::~LogMgr() {
  Write(2, "Destroying Log manager", kOwnSource, 39, true);
  // Cleared only if still current: destroying an older log must not unhook a newer one.
  if (g_LogMgr == this) g_LogMgr = nullptr;
  WriteRaw("\t</table>\n</body>\n\n</html>\n");
  // Taken only now because the writes above lock the same mutex, which is not recursive.
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

const char* LogMgr::LevelColour(int level) {
  switch (level) {
    case 0: return "#aaaaff";
    case 1: return "#ffffaa";
    case 2: return "#aaffaa";
    case 3: return "#ffaaaa";
    case 4: return "#ff0000";
    default: return "#ffffff";
  }
}

std::string LogMgr::EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the "&" of an inserted entity is not escaped again: "<a&b>"
  // becomes "&lt;a&amp;b&gt;".
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void LogMgr::Write(int level, const std::string& message, const char* sourceFile, int line,
                   bool showSource) {
  std::string source;
  if (level != 2 && showSource) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, "<font face=\"verdana\" size=0>%s:%d</font>",
                  EscapeHtml(sourceFile ? sourceFile : "").c_str(), line);
    source = buf;
  }
  const std::string attrs = std::string("valign=top align=left bgcolor=\"") + LevelColour(level) + "\"";
  std::string row = "\t\t<tr><td width=200 " + attrs + ">" + source + "</td><td " + attrs +
                    "><font face=\"verdana\" size=1>&nbsp;&nbsp;&nbsp;" + EscapeHtml(message) +
                    "</font></td></tr>\n";
  // The row goes out in a single call, so rows from different threads cannot mix within this log.
  // The mutex is free again before the observer runs.
  WriteRaw(row);
  NotifyLogRowObserver(message);
}

void LogMgr::WriteRaw(const std::string& text) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_fd >= 0) AppendWhole(m_fd, text.data(), text.size());
}

namespace {
std::atomic<void (*)(const std::string&)> g_rowObserver{nullptr};
}  // namespace

void SetLogRowObserver(void (*observer)(const std::string& message)) { g_rowObserver = observer; }

void NotifyLogRowObserver(const std::string& message) {
  // Loading once makes the test and the call use the same pointer, even if another thread clears
  // the observer in between.
  if (auto observer = g_rowObserver.load()) observer(message);
}

void LogWrite(int level, const std::string& message, const char* sourceFile, int line,
              bool showSource) {
  if (LogMgr* log = g_LogMgr) log->Write(level, message, sourceFile, line, showSource);
}

void ReportToUser(const std::string& text) {
  WriteStartupLog(text.c_str());
  // Does nothing when there is no current log; the stderr line below does not depend on one.
  LogWrite(3, text, kOwnSource, __LINE__);
  std::fprintf(stderr, "engine: %s\n", text.c_str());
  std::fflush(stderr);
}

std::string LogFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
  // second pass.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // One extra byte for the terminator: "%d" with 42 gives n = 2, a buffer of 3 and the result
    // "42". An error or an empty result leaves out empty.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

const char* LogSourceName(const char* file) {
  if (!file) return "";
  // Shown relative to the source tree, as the compiler of a relative build records it.
  const char* p = std::strstr(file, "/src/");
  // Skips the five characters of "/src/" at its first occurrence, so "/x/src/base/a.cpp" gives
  // "base/a.cpp"; a path without it is returned whole. The result points into file and lives as
  // long as it does.
  return p ? p + 5 : file;
}
