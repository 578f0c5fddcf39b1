// Start-up state for tests that run InitApp: the switches it reads set back
// to a plain start, and what it made released afterwards.
#pragma once

#include "core/Config.h"
#include "app/InitApp.h"
#include "core/LoopState.h"
#include "app/SettingsDialogProc.h"
#include "core/ProgramModes.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"
#include "device/RenderDevice.h"

// The default settings, no tool or settings-only mode, no cancelled dialog,
// the default shadow-map size, no benchmark and no quit request.
inline void ResetInitAppSwitches() {
  ResetConfigDefaults();
  TextureConverterMode = 0;
  MapBatchMode = 0;
  ImportToolMode = 0;
  SettingsOnlyMode = 0;
  ForceWindowDefault = 0;
  MapCompileMode = 0;
  SettingsDialogCancelled = 0;
  ShadowMapSize = 256.0f;
  BenchmarkState = 0;
  QuitRequested = 0;
}

// The objects InitApp made, its device, Direct3D and the main window.
inline void ReleaseInitAppState() {
  ReleaseInitAppObjects();
  SafeRelease(RenderDevice.device);
  SafeRelease(RenderDevice.d3d);
  if (MainWindow) DestroyWindow(MainWindow);
  MainWindow = nullptr;
}
