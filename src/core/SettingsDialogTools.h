// The set-up dialogs of the tools: the radiosity set-up of the level compiler
// (resource 119) with its settings file "saves/config_map_build.cfg" and the
// ambient presets of "txt/radiosity.txt", and the texture converter set-up
// (resource 120).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/dialogs.h"

// The level compiler's settings, in file order ("saves/config_map_build.cfg":
// 44 bytes, little-endian, no header; the comment gives the offset).
extern float RadiosityFov;            // 0: field of view of the radiosity render
extern float RadiosityDist;           // 4: its view distance
extern int32_t RadiosityPasses;       // 8
extern uint8_t& EnablePortals;        // 12: the console variable "portals"
extern int32_t EnableWarnings;        // 13
extern uint8_t LightMapSoftShadows;   // 17
extern int32_t RadiosityPreset;       // 18: preset of "txt/radiosity.txt"
extern uint8_t LightMapAntialiasing;  // 22: 0 none, 1 2x2, 2 3x3, 3 4x4
extern uint8_t LightMapQualityLevel;  // 23: 0 normal, 1 high, 2 low
extern int32_t BuildAoLightMap;       // 24
extern int32_t MinAoColor;            // 28
extern int32_t FogStartDist;          // 32
extern int32_t QuickCalc;             // 36: no radiosity pass
extern int32_t ToonShading;           // 40
constexpr size_t kMapBuildConfigSize = 44;
constexpr char kMapBuildConfigPath[] = "saves/config_map_build.cfg";

// The chosen ambient preset's two colours (X8R8G8B8, alpha byte 0).
extern uint32_t PresetColor1;
extern uint32_t PresetColor2;

// The ambient presets read by the radiosity dialog.
constexpr int kRadiosityPresetCapacity = 32;
struct RadiosityPresetEntry {
  char name[256];
  uint32_t color1;
  uint32_t color2;
};
extern RadiosityPresetEntry RadiosityPresets[kRadiosityPresetCapacity];
extern int RadiosityPresetCount;

// Reads "saves/config_map_build.cfg" (relative to the current directory);
// false when it cannot be opened. A short file leaves the fields it does not
// reach unchanged.
bool ReadMapBuildConfig();
// Writes the 14 fields (through a temporary file renamed over the old one);
// a failure is silent.
void WriteMapBuildConfig();
// The level compiler's settings as at program start.
void ResetMapBuildSettings();

// Reads the presets of "txt/radiosity.txt" into RadiosityPresets (at most 32;
// further presets are refused) and, when dialog is not null, their names into
// its list 1068. Returns the number of presets read.
int LoadRadiosityPresets(HWND dialog);

INT_PTR RadiosityDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR TextureConverterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

const DialogTemplate& RadiosityDialogTemplate();
const DialogTemplate& TextureConverterDialogTemplate();
