// The post-processing passes over the composed frame. None runs until the
// post-processing effects are built.
#include "render/InitAppPostProcess.h"

void PostProcessManager::RunPasses() {}
