// Bodies of the editor tools that the entry can start.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

void CompileMap();
void CleanMapTextures();
void ConvertTexturesTool(uint32_t targetFormat);

// The scene file the level compiler reads (from "-mapcompile <scene.ase>").
extern std::string MapCompileScenePath;
// Set by the level compiler when its compile stopped without a map.
extern std::atomic<int32_t> ToolFailed;

// Reads the tool switches of the command line: "-mapcompile <scene.ase>"
// turns the level compiler's mode on. Returns false (with a message on
// stderr) when a switch lacks its file.
bool ReadToolSwitches(int argc, char** argv);
