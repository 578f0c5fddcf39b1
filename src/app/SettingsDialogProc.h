// The modal set-up dialogs shown by the application set-up: the graphics
// settings dialog (resource 126), the radiosity set-up (119, see
// SettingsDialogTools.h) and the texture converter set-up (120). Each Run
// call shows its dialog modally with the owner window and returns the value
// the dialog ended with (1).
#pragma once

#include <cstdint>

#include "platform/win32/dialogs.h"

// Dialog resources.
constexpr WORD kSettingsDialogResource = 126;
constexpr WORD kRadiosityDialogResource = 119;
constexpr WORD kTextureConverterDialogResource = 120;

// Set by Cancel in the settings dialog (read by the set-up).
extern uint8_t SettingsDialogCancelled;
// Set to 1 by the set-up before the dialog; the dialog clears it when the
// device has no hardware transform and lighting (no character shadows).
extern uint8_t ShadowCapabilityFlag;
// The shadow map edge in texels (64, 128, 256 or 512; 256 at start).
extern float ShadowMapSize;

// The settings dialog's procedure. It edits the settings of config.cfg in
// memory (the caller saves them). Controls that the template lacks leave
// their settings as they are.
INT_PTR SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The shadow map edge of a shadow quality 0..3; 0 for another value.
float ShadowMapSizeOf(int32_t shadowQuality);

int RunSettingsDialog(HWND owner);
int RunRadiosityDialog(HWND owner);
int RunTextureConverterDialog(HWND owner);

// Registers the three dialog templates (done before any Run call; tests that
// call DialogBoxParamA themselves call it first).
void RegisterSettingsDialogTemplates();
