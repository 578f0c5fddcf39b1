#include "render/CameraState.h"

CameraStateRecord CameraState;
