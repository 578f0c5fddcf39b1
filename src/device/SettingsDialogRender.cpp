/*
 * Defines the single camera path flag, which starts out cleared.
 */
#include "device/SettingsDialogRender.h"

uint8_t FixedFrameCameraPathOneShot = 0;
