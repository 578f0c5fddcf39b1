// A test fixture creating effects from source on the null device, and
// helpers over compiled effect data.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "EffectTestDevice.h"
#include "platform/d3dx/d3dx_effect.h"
#include "platform/d3dx/d3dx_effect_data.h"

// Gives each test a null-backend device and one effect slot. Create compiles source text into that
// slot and keeps the compiler's messages for ErrorText. A new Create and TearDown both release the
// effect and the messages first, so handles and text taken from an earlier effect must not be used
// after either.
class EffectFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(device.get(), nullptr); }
  // Runs before the device member is destroyed, so the effect is released while its device still
  // exists.
  void TearDown() override {
    SafeRelease(effect);
    SafeRelease(errors);
  }
  HRESULT Create(const std::string& source) {
    SafeRelease(effect);
    SafeRelease(errors);
    return D3DXCreateEffect(device.get(), source.data(), static_cast<UINT>(source.size()), nullptr,
                            nullptr, 0, nullptr, &effect, &errors);
  }
  std::string ErrorText() const {
    return errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
  }
  IDirect3DDevice9* dev() const { return device.get(); }

  EffectTestDevice device;
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
};

// Compiles a source named `name` in messages.
inline bool CompileEffectAs(const char* name, const std::string& source, fx::Effect* e,
                            std::string* errors) {
  errors->clear();
  return fx::CompileEffectSource(source, name, {}, e, errors);
}

// Annotations share the params list with ordinary parameters, so the flag keeps one of the same
// name from being returned.
inline const fx::Param* ParamNamed(const fx::Effect& e, const char* name) {
  for (const fx::Param& p : e.params)
    if (!p.annotation && p.name == name) return &p;
  return nullptr;
}
