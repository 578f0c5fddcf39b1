// Special folders of the window-system layer.
#pragma once

#include "base/winapi/win32_types.h"

// The folder id the engine asks for: the common application data folder.
constexpr int CSIDL_COMMON_APPDATA = 0x0023;

// Writes the special folder's path (no trailing separator) into path
// (at least MAX_PATH bytes). The common application data folder is
// $XDG_DATA_HOME, or ~/.local/share when that is unset. With create set
// the folder is made when missing. Returns FALSE when no path is known.
BOOL SHGetSpecialFolderPathA(HWND owner, char* path, int csidl, BOOL create);
