// The level's scoring values, set by the level file (LEVEL_GOLD_TIME,
// LEVEL_SILVER_TIME, TRAPS_COUNT, PASS_LEVEL_TRAPS_COUNT) and read by the
// in-game interface. A level file without a key keeps the previous level's
// value. Also the bounded text formatting of the level choice page.
#pragma once

#include <cstddef>
#include <cstdint>

extern float LevelGoldTime;
extern float LevelSilverTime;
extern int32_t LevelTrapsCount;
extern int32_t PassLevelTrapsCount;

void SetLevelGoldTime(float seconds);
void SetLevelSilverTime(float seconds);
void SetTrapsCount(int32_t count);
void SetPassLevelTrapsCount(int32_t count);

// printf-style formatting into `buffer` of `size` bytes, always terminated
// (a longer text is cut); the length the whole text would have, as snprintf.
int FormatString(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
