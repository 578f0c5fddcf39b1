// Breaking level objects and the debris queue. Minimal form until breaking
// is built: the pending break state of each level object row, a break that
// deletes the object's body, and debris parts that are taken from their set
// without making bodies (no body is made from a model yet).
#pragma once

#include <cstdint>
#include <vector>

// One crack piece waiting to become a body.
struct DebrisPartRecord {
  int32_t model = -1;
  float scale[3] = {1, 1, 1};
  float linearVelocity[3] = {};
  float angularVelocity[3] = {};
  float matrix[16] = {};
  uint8_t collidesWithPersons = 0;
};

// The pending break of a level object: code 1 to 9 while a break waits,
// 10 once broken; the direction keeps its length.
struct NakModelBreakState {
  uint8_t code = 0;
  float direction[3] = {};
};
// One entry per level object row, grown on demand.
extern std::vector<NakModelBreakState> NakModelBreaks;
NakModelBreakState* GetNakModelBreak(uint32_t row);
void SetNakModelBreak(uint32_t row, uint8_t code, const float direction[3]);

// Breaks level object `row`: false, doing nothing, for a row without a body.
bool BreakNakModel(uint32_t row, const float direction[3]);
