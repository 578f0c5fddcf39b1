#include "render/SceneFrameState.h"

void SetupTextureProjector(int) {}
void BuildTextureProjector(int) {}
void AttachPersonEmitter(int, const char*, int) {}
