// The program's tool switches that the application set-up reads. All are off
// at program start and nothing at run time sets them; a build that turns one
// on runs that tool. (MapCompileMode lives with the settings file.)
#pragma once

#include <cstdint>

#include "core/ConfigToolModes.h"

extern uint8_t TextureConverterMode;  // texture converter tool
extern int32_t MapBatchMode;          // map batch tool (cleaning of all level maps)
extern uint8_t ImportToolMode;        // 2: animation import tool; other non-zero: model import tool
extern uint8_t SettingsOnlyMode;      // show the settings dialog, save and end
extern uint8_t ForceWindowDefault;    // take the windowed setting from WindowedDefault
// The built-in windowed default (0; nothing changes it).
extern uint8_t WindowedDefault;
// The texture converter's output format (a Direct3D format code; "DXT1" at start).
extern uint32_t TextureConverterFormat;
