// The program entry, its start-up sequence and the thread starters.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/winapi/win32_types.h"

// Thread handles (never closed; the tool threads share one).
extern HANDLE LoadThreadHandle, SoundThreadHandle, GameWorkerThreadHandle, ToolThreadHandle;
extern DWORD ToolThreadId;

void StartLoadThread();
void StartSoundThread();
void StartGameWorkerThread();
void StartMapCompileThread();
void StartMapBatchThread();

// The program's folder becomes the current directory when the program path
// holds a '.'; the path is cut at the last separator found scanning back
// from its end down to index 1. Returns true when the directory was changed.
bool SetCurrentDirectoryFromProgramPath(const char* programPath);
// The folder that rule moves to ("" when it leaves the current directory).
std::string ProgramFolderFromPath(const char* programPath);

// Game font sizes for a screen size: the main font, the console line height,
// the second font (the third is always 10).
struct GameFontSizes {
  int first;
  int consoleRowHeight;
  int second;
  int third;
};
GameFontSizes ComputeGameFontSizes(float screenWidth, float screenHeight);

// What a folder needs to be a game folder: "font.ttf" and the "txt" folder.
extern const char* const GameFolderMarkers[2];
// What the folder lacks of them, said as "no \"font.ttf\" and no \"txt/\"
// folder"; "" when it has both.
std::string MissingGameFolderMarkers(const std::string& folder);

int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);
