// A null-backend device for the effect tests.
#pragma once

#include "NullTestDevice.h"

class EffectTestDevice {
 public:
  EffectTestDevice() { null_.Open(NullTestDevice::Params(64, 64, true, reinterpret_cast<HWND>(0x5152))); }
  IDirect3DDevice9* get() const { return null_.device; }

 private:
  NullTestDevice null_;
};
