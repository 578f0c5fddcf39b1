// The developer console: one fixed table of named variables and commands, an
// input line with a seven-line history, and the program's command line.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

constexpr int ConsoleTableSize = 256;
constexpr int ConsoleNameSize = 64;  // NUL included: names hold at most 63 characters
constexpr int ConsoleLineCount = 8;
constexpr int ConsoleLineSize = 256;

// Variable types.
enum ConsoleVarType : uint8_t {
  ConsoleInt = 0,    // signed 32-bit, "%s %d"
  ConsoleShort = 1,  // 16-bit, "%s %d"
  ConsoleByte = 2,   // 8-bit switch, "%s %d"
  ConsoleFloat = 3,  // 32-bit float, "%s %f"
  ConsoleHex = 4,    // 32-bit shown in hexadecimal, "%s 0x%x"
};

// A command: gets the entry's name and the argument text (from the first
// space of the line, space included; empty without one). Returns 1 when it
// did something, else 0; the result is not used.
typedef float (*ConsoleHandler)(const char* name, const std::string& argument);

struct ConsoleEntry {
  uint8_t inUse;
  char name[ConsoleNameSize];
  uint8_t type;
  void* variable;          // null for a command
  ConsoleHandler handler;  // null for a variable
  bool atomicVariable;     // the variable is a std::atomic of the type's storage
};

extern ConsoleEntry ConsoleTable[ConsoleTableSize];
// One more than the index of the last entry added; lookups scan below it.
extern int ConsoleTableCount;

// Line 0 is the input line; lines 1 to 7 the history, line 1 the newest.
extern char ConsoleLines[ConsoleLineCount][ConsoleLineSize];
// 0 closed, 1 open; flipped by the action-key poll, read by the window procedure.
extern std::atomic<int> ConsoleOpen;
// The history line that the arrow keys recall.
extern int ConsoleHistoryIndex;
// Line height in pixels (the program entry sets it from the screen size).
extern int ConsoleRowHeight;

// Cheat flags set by the "finam" command, in this order.
struct CheatSwitchesRecord {
  int32_t health;
  int32_t breath;
  int32_t ammo;
  int32_t medicine;
  int32_t protect;
  int32_t vision;
  int32_t finance;
  int32_t killer;
};
extern CheatSwitchesRecord CheatSwitches;

// Filled by the command line: the level named in "startLevel.txt" (empty when
// that level does not exist) and whether "-loadlevel" was given.
extern std::string StartLevelName;
// What "startLevel.txt" names, kept when that level does not exist, so that
// the level start can say which file it looked for (empty when the file is
// missing or names nothing).
extern std::string StartLevelFileText;
extern uint8_t LoadLevelFromCommandLine;

namespace Console {

// Takes the first free entry; dropped silently when the table is full.
void AddVariable(const char* name, int type, void* address);
void AddVariable(const char* name, int type, std::atomic<uint8_t>* address);
void AddVariable(const char* name, int type, std::atomic<int32_t>* address);
void AddCommand(const char* name, ConsoleHandler handler);
// Registers every console variable and command, in the console's order.
// Commands that belong to the subsystems above the console (the renderer,
// sound, physics, the game) get the handler bound to their name; without one
// the command is known and does nothing.
void RegisterAll();
// Binds a handler to a command of the table by name, now when the command is
// registered and at RegisterAll otherwise (the subsystems above the console
// bind theirs at start-up).
void BindCommand(const char* name, ConsoleHandler handler);
// Called before each character typed into the console and after each line
// the console ran (the renderer's free camera and HDR adaptation follow them).
void SetTypingHook(void (*hook)());
void SetLineDoneHook(void (*hook)());
// Called when a line sets the "addtool" variable (person control adds the
// tool to the active tool list).
void SetAddToolHook(void (*hook)(int toolId));
// Empties the table (the engine fills it once; tests start over with it).
void ResetTable();

// One typed character (the window procedure's WM_CHAR while the console is open).
void OnChar(int character);
// Copies the history line `ConsoleHistoryIndex` into the input line (after the
// window procedure moved the index with the up or down arrow).
void RecallHistory();
// Runs history line 1; true when a name matched.
bool Execute();
// Lines 1..6 move to 2..7, line 0 to line 1; line 0 is cleared.
void ShiftHistory();

// The entry with this name (ignoring letter case), or null.
ConsoleEntry* Find(const char* name);

}  // namespace Console

// A variable's value read or written by its type.
int ConsoleGetInt(const void* address, int type);
float ConsoleGetFloat(const void* address, int type);
void ConsoleSetInt(int value, void* address, int type);
void ConsoleSetFloat(float value, void* address, int type);

// Reads the program's arguments (the window-system layer's command line).
void CheckCommandLineParams();
// The same on a given argument list, program path first.
void CheckCommandLineParams(const std::vector<std::string>& arguments);
