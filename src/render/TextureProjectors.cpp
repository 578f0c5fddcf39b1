/*
 * Gives DrawTextureProjectors an empty body, so a call changes no device state.
 */
#include "render/TextureProjectors.h"

void DrawTextureProjectors() {}
