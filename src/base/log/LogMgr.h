// The engine log: an HTML page "scripts.html" in the user data folder with
// one table row per message, coloured by severity (0 to 4), flushed per row.
#pragma once

#include <mutex>
#include <string>

class LogMgr {
 public:
  // Opens the log in the user data folder and becomes the current log.
  LogMgr();
  // Opens the log at the given path (used by tests) and becomes the current log.
  explicit LogMgr(const std::string& path);
  ~LogMgr();
  LogMgr(const LogMgr&) = delete;
  LogMgr& operator=(const LogMgr&) = delete;

  // Writes one row: level 0..4 picks the colour, the source position shows
  // for levels other than 2 when showSource is set.
  void Write(int level, const std::string& message, const char* sourceFile, int line,
             bool showSource = true);

  const std::string& Path() const { return m_path; }

  // Colour of a severity level ("#ffffff" for levels outside 0..4).
  static const char* LevelColour(int level);
  // Markup characters of a message are escaped, so text from scripts and
  // files shows as written and can never add markup to the page.
  static std::string EscapeHtml(const std::string& text);

 private:
  void Open();
  // Writes the text whole or not at all: a write cut short (a full disk, a
  // file-size limit) is taken back, so the page never holds half a row.
  void WriteRaw(const std::string& text);

  std::string m_path;
  int m_fd = -1;
  std::mutex m_lock;
};

// The current engine log: null before its construction and after destruction.
extern LogMgr* g_LogMgr;

// Writes a row through the current log, if any.
void LogWrite(int level, const std::string& message, const char* sourceFile, int line,
              bool showSource = true);
// Says what a user should know and the run goes on with: "engine: <text>" on
// stderr, the text in the start-up log and as an engine-log row of level 3.
void ReportToUser(const std::string& text);
// One observer of every row written to the engine log and the start-up log
// (the test mode's row triggers); called on the writing thread, after the
// row is written. Null to stop.
void SetLogRowObserver(void (*observer)(const std::string& message));
void NotifyLogRowObserver(const std::string& message);
// printf-style message formatting for log rows.
std::string LogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The writer's source path as recorded for the row (relative to the source tree).
const char* LogSourceName(const char* file);

#define ENGINE_LOG(level, ...) \
  LogWrite((level), LogFormat(__VA_ARGS__), LogSourceName(__FILE__), __LINE__)
