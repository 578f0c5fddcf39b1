/*
 * Keeps the scoring values in plain globals that each setter overwrites unchecked, and wraps
 * vsnprintf for callers that need bounded text.
 */
#include "world/LevelScoring.h"

#include <cstdarg>
#include <cstdio>

float LevelGoldTime = 0.0f;
float LevelSilverTime = 0.0f;
int32_t LevelTrapsCount = 0;
int32_t PassLevelTrapsCount = 0;

void SetLevelGoldTime(float seconds) { LevelGoldTime = seconds; }
void SetLevelSilverTime(float seconds) { LevelSilverTime = seconds; }
void SetTrapsCount(int32_t count) { LevelTrapsCount = count; }
void SetPassLevelTrapsCount(int32_t count) { PassLevelTrapsCount = count; }

int FormatString(char* buffer, size_t size, const char* format, ...) {
  if (!buffer || size == 0) return 0;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  // After an encoding error the buffer's content is unspecified, so it becomes an empty string.
  if (n < 0) buffer[0] = '\0';
  return n;
}
