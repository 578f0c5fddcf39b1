// 3D debug text of the on-screen debug queues (one frame long), as the trigger
// look-at debug drawing uses it. Minimal home until the debug queues exist:
// the texts of the current frame are kept in a list that the queue drawing
// empties.
#pragma once

#include <string>
#include <vector>

struct ScriptDebugText {
  float position[3];
  float colour[3];
  std::string text;
};
extern std::vector<ScriptDebugText> ScriptDebugTexts;

void drawScriptText(const float position[3], const char* text, float r, float g, float b);
