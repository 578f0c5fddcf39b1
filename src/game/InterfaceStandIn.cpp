/*
 * Gives these interface calls empty bodies, so calling them changes nothing.
 */
#include "game/Interface.h"

void DrawHitDirectionMarkers() {}

void SetGameCursor(int, int) {}
void IgnoreFirstInterfaceClick() {}
void DrawMouseCursor(int, int) {}
