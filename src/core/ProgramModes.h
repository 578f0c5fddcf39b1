// The program's tool switches and the tool threads' status: set before the
// start-up branch, read by the tools and the window procedure.
#pragma once

#include <atomic>
#include <cstdint>

// Tool switches: all off at program start and set by nothing at run time; a
// build that turns one on runs the corresponding tool mode.
extern uint8_t TextureConverterMode;
extern uint8_t MapCompileMode;
extern int32_t MapBatchMode;
extern uint8_t ImportToolMode;
extern uint8_t SettingsOnlyMode;
extern uint8_t ForceWindowDefault;
// The built-in windowed default that ForceWindowDefault takes (0; nothing changes it).
extern uint8_t WindowedDefault;
// Target format of the texture converter (four-character code "DXT1").
extern uint32_t TextureConverterFormat;

// Set by the two tool threads when their body returns; cleared by every starter.
extern std::atomic<int32_t> ToolThreadDone;
// Status texts of the tool modes, drawn by the window procedure.
extern char ToolStatusTitle[256];
extern char ToolStatusText[256];
