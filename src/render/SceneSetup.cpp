#include "render/SceneSetup.h"

int App_OneTimeSceneInit() { return 0; }
