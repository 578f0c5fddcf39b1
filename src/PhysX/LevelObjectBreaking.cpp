/*
 * Keeps a break state per object row, breaks a row by deleting its body, and empties debris sets
 * in portions.
 */
#include "PhysX/LevelObjectBreaking.h"

#include "Entity/WorkerGameMgr.h"
#include "PhysX/DynamicBody.h"
#include "PhysX/Physics.h"

std::vector<NakModelBreakState> NakModelBreaks;

NakModelBreakState* GetNakModelBreak(uint32_t row) {
  return row < NakModelBreaks.size() ? &NakModelBreaks[row] : nullptr;
}

void SetNakModelBreak(uint32_t row, uint8_t code, const float direction[3]) {
  // Setting row 5 in an empty table makes 6 entries; growing can move them, so pointers from
  // GetNakModelBreak must not be kept across this call.
  if (row >= NakModelBreaks.size()) NakModelBreaks.resize(row + 1);
  NakModelBreaks[row].code = code;
  for (int i = 0; i < 3; ++i) NakModelBreaks[row].direction[i] = direction ? direction[i] : 0.0f;
}

bool BreakNakModel(uint32_t row, const float*) {
  Physics* world = GetPhysics();
  GameDynamicBody* body = world ? world->FindBodyOfRow(row) : nullptr;
  if (!body) return false;
  delete body;
  // A row that never had a break state set gets no entry here.
  if (NakModelBreakState* s = GetNakModelBreak(row)) s->code = 10;
  return true;
}

int PendingDebrisSet::Spawn() {
  int taken = 0;
  // Takes from the back: 5 parts with a quota of 3 return 3 and leave 2.
  while (!parts.empty() && taken < quota) {
    parts.pop_back();
    ++taken;
  }
  return taken;
}

