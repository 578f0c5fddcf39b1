// The modal set-up dialogs shown by the application set-up: the graphics
// settings dialog, the radiosity set-up and the texture converter set-up.
// Each Run call shows its dialog modally with the owner window and returns
// the value the dialog ended with (1).
#pragma once

#include <cstdint>

#include "platform/win32/win32_types.h"

// Set by Cancel in the settings dialog (read by the set-up).
extern uint8_t SettingsDialogCancelled;
// Set to 1 by the set-up before the dialog; the dialog clears it when the
// device cannot draw character shadows.
extern uint8_t ShadowCapabilityFlag;
// The shadow map edge in texels (64, 128, 256 or 512).
extern float ShadowMapSize;

int RunSettingsDialog(HWND owner);
int RunRadiosityDialog(HWND owner);
int RunTextureConverterDialog(HWND owner);
