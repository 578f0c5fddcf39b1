/*
 * Copies each debug text into the shared list, a null text becoming an empty string.
 */
#include "core/TriggersDebugText.h"

std::vector<ScriptDebugText> ScriptDebugTexts;

void drawScriptText(const float position[3], const char* text, float r, float g, float b) {
  ScriptDebugText entry{{position[0], position[1], position[2]}, {r, g, b}, text ? text : ""};
  ScriptDebugTexts.push_back(std::move(entry));
}
