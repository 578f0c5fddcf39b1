/*
 * Defines the tool modes' switches and status buffers; they start off or empty, while the
 * converter's format starts as DXT1.
 */
#include "core/ProgramModes.h"

uint8_t TextureConverterMode = 0;
uint8_t MapCompileMode = 0;
int32_t MapBatchMode = 0;
uint8_t ImportToolMode = 0;
uint8_t SettingsOnlyMode = 0;
uint8_t ForceWindowDefault = 0;
uint8_t WindowedDefault = 0;
uint32_t TextureConverterFormat = 0x31545844u;  // "DXT1"
std::atomic<int32_t> ToolThreadDone{0};
char ToolStatusTitle[256] = {};
char ToolStatusText[256] = {};
