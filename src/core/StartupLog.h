// The start-up log: "startup_log.txt" in the user data folder, one line per
// set-up step, opened and closed for every line so that it survives a crash.
#pragma once

// Creates or truncates the start-up log.
void CreateStartupLog();
// Appends text and a newline; a line that cannot be written is dropped.
void WriteStartupLog(const char* text);
// The full path of the start-up log.
const char* StartupLogPath();
