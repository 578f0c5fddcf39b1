// The killed-camera body of the main hero's state. Minimal form until the
// hero state exists: there is no body to release.
#pragma once

void ReleaseKilledCameraBody();
