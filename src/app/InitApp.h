// Building the application before anything is drawn: window class, settings,
// main window, display modes, settings dialog, capability adaptations, the
// Direct3D device with its fall-back formats, shared buffers, default device
// state, gamma ramp and sound.
#pragma once

#include <cstdint>
#include <string>

#include "base/log/StartupLog.h"
#include "device/GammaRamp.h"
#include "platform/d3d9/d3d9.h"

// Why the last InitApp ended the start (None when it succeeded, when the
// run ended as asked — a tool or the settings-only mode — or on a close
// signal) and a detail for the stderr line.
extern StartupFailure InitAppFailure;
extern std::string InitAppFailureDetail;

// The windowed mode a stored mode that cannot be used falls back to: the
// first entry of AdapterModeList that fits the desktop (any entry when the
// desktop size is unknown); false, with 640 x 480 and index 0, when none does.
bool ChooseFallbackWindowMode(const D3DDISPLAYMODE& desktop, int32_t* index, UINT* width,
                              UINT* height);

// Builds the application; 0 on success, 0x80004005 (E_FAIL) on every
// failure and when the run ends after the settings dialog.
int InitApp(HINSTANCE hInstance, int showCommand);
// Fills AdapterModeList from the Direct3D object's modes.
void BuildAdapterModeList();
// Releases what InitApp made (buffers, the menu background surface, the mode
// list); the device and the Direct3D object stay.
void ReleaseInitAppObjects();
