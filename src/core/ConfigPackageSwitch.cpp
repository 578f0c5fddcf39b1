// The package switch that "config.cfg" stores at offset 411 is the resource
// manager's `usePackage` byte.
#include "core/Config.h"
#include "base/files/ResourceManager.h"

std::atomic<uint8_t>* ConfigPackageSwitch() { return GetResourceManager()->GetUsePackageFlag(); }
