// Until the dialogs exist, each one closes at once as if confirmed with the
// settings as they are: nothing is changed and nothing is cancelled.
#include "core/SettingsDialogProc.h"

uint8_t SettingsDialogCancelled = 0;
uint8_t ShadowCapabilityFlag = 1;
float ShadowMapSize = 256.0f;

int RunSettingsDialog(HWND) { return 1; }
int RunRadiosityDialog(HWND) { return 1; }
int RunTextureConverterDialog(HWND) { return 1; }
