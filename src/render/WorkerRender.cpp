/*
 * Holds the shared camera record, which starts at the origin facing +Z.
 */
#include "render/WorkerRender.h"

CameraStateRecord CameraState;

