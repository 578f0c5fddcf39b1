// The start-up log: "startup_log.txt" in the user data folder, one line per
// set-up step, opened and closed for every line so that it survives a crash.
#pragma once

#include <string>

// Creates or truncates the start-up log.
void CreateStartupLog();
// Appends text and a newline; a line that cannot be written whole is dropped
// whole. Without a user folder there is no start-up log.
void WriteStartupLog(const char* text);
// The full path of the start-up log (empty without a user folder).
const char* StartupLogPath();

// Why a start ended before the main loop, or the level start left nothing to
// play (NoLevel, from the main loop). Each cause has its own exit code
// and one line on stderr that says what failed and what to do; the start-up
// log keeps its own rows.
enum class StartupFailure {
  None,               // 0: not a failure (a tool mode or the settings-only run ended)
  NotAGameFolder,     // 2: the program's folder holds no game
  NoDisplay,          // 3: no window system (no display server, unknown video driver)
  UnknownRenderer,    // 4: ENGINE_RENDERER names no renderer
  InputDevices,       // 5: "Error init mouse"
  Fonts,              // 5: "Error init font"
  NoDevice,           // 6: the graphics device could not be created
  SettingsCancelled,  // 7: the settings dialog was cancelled
  NoPhysics,          // 8: "Not Found PhysX Driver"
  SceneSetup,         // 9: the one-time scene set-up failed
  NoLevel,            // 10: a level start failed and there is nothing to go back to
};
// The process exit code of a cause (0 for None).
int StartupExitCode(StartupFailure failure);
// The stderr line of a cause: "engine: <what>: <detail>. <what to do>"
// (without the newline); detail may be empty.
std::string StartupFailureLine(StartupFailure failure, const std::string& detail);
// Prints the line on stderr (nothing for None) and returns the exit code.
int ReportStartupFailure(StartupFailure failure, const std::string& detail);
