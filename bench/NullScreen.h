// The null device on a 1024 x 768 screen as the render device while it
// lives, for benchmarks of the interface that draw without a window.
#pragma once

#include "../tests/support/NullTestDevice.h"
#include "core/Config.h"
#include "render/RenderDevice.h"

class NullScreen {
 public:
  NullScreen() {
    ScreenWidth = 1024;
    ScreenHeight = 768;
    open_ = null_.Open(NullTestDevice::Params(1024, 768)) == D3D_OK;
    if (open_) RenderDevice.device = null_.device;
  }
  ~NullScreen() {
    if (open_) RenderDevice.device = nullptr;
  }
  NullScreen(const NullScreen&) = delete;
  NullScreen& operator=(const NullScreen&) = delete;
  bool open() const { return open_; }

 private:
  NullTestDevice null_;
  bool open_ = false;
};
