// Backend selection and the backend-neutral test hooks.
#include "platform/d3d9/d3d9.h"

#include <cstdlib>
#include <cstring>

#include "platform/d3d9/common/d3d9_common.h"
#include "platform/d3d9/gl/gl_d3d9.h"
#include "platform/d3d9/null/null_d3d9.h"

// Unset and empty both give "gl". Otherwise the result points into the environment's own storage,
// so a later setenv or putenv may invalidate it; use it at once or copy it.
const char* D3D9BackendName() {
  const char* name = std::getenv("ENGINE_RENDERER");
  if (!name || !*name) return "gl";
  return name;
}

// Names must match exactly: "GL" or a misspelling returns null and does not fall back to the gl
// backend.
IDirect3D9* Direct3DCreate9(UINT SDKVersion) {
  if (SDKVersion != D3D_SDK_VERSION) return nullptr;
  const char* backend = D3D9BackendName();
  if (std::strcmp(backend, "null") == 0) return d3d9::CreateNullDirect3D();
  if (std::strcmp(backend, "gl") == 0) return d3d9::CreateGLDirect3D();
  return nullptr;
}

namespace d3d9 {

namespace {
// Unchecked downcast: a device reaching the hooks below must derive from DeviceBase.
DeviceBase* Base(IDirect3DDevice9* device) { return static_cast<DeviceBase*>(device); }
}  // namespace

// The dynamic_cast makes a null or foreign object return null here, whereas CreateDeviceAttempts
// casts unchecked and needs a valid Direct3D9Base.
AdapterDesc* AdapterOf(IDirect3D9* d3d) {
  auto* base = dynamic_cast<Direct3D9Base*>(d3d);
  return base ? &base->MutableAdapter() : nullptr;
}

const std::vector<CreateDeviceAttempt>& CreateDeviceAttempts(IDirect3D9* d3d) {
  return static_cast<Direct3D9Base*>(d3d)->Attempts();
}

const CallRecord& DeviceRecord(IDirect3DDevice9* device) { return Base(device)->Record(); }

// Holding the device lock keeps the reset from interleaving with other code that takes the same
// lock.
void ClearDeviceRecord(IDirect3DDevice9* device) {
  std::lock_guard<std::recursive_mutex> lock(Base(device)->Lock());
  Base(device)->MutableRecord() = CallRecord{};
}

void SimulateDeviceState(IDirect3DDevice9* device, HRESULT state) {
  std::lock_guard<std::recursive_mutex> lock(Base(device)->Lock());
  Base(device)->SetCooperativeState(state);
}

int LiveResourceCount(IDirect3DDevice9* device) {
  std::lock_guard<std::recursive_mutex> lock(Base(device)->Lock());
  return Base(device)->LiveResourceCount();
}

const D3DPRESENT_PARAMETERS& DevicePresentParameters(IDirect3DDevice9* device) {
  return Base(device)->PresentParameters();
}

DWORD DeviceBehaviorFlags(IDirect3DDevice9* device) { return Base(device)->BehaviorFlags(); }

}  // namespace d3d9
