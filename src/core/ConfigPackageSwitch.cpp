// The package switch that "config.cfg" stores at offset 411 is the resource
// manager's `usePackage` byte. Until the resource manager is linked in, it is
// kept here with the manager's initial value.
#include "core/Config.h"

namespace {
uint8_t PackageSwitch = 1;
}

uint8_t* ConfigPackageSwitch() { return &PackageSwitch; }
