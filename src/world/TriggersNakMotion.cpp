/*
 * Starts level-object motion and tests for arrival through the trigger tables' row lookup; an
 * index without a row starts nothing and never counts as arrived.
 */
#include "world/TriggersNakMotion.h"

#include "world/NakModel.h"
#include "world/TriggerLevelTables.h"

namespace {
NakModel* Row(int32_t object) { return TriggerNakModel(object); }
}  // namespace

void StartNakModelMotion(int32_t object, int32_t destination) {
  if (NakModel* row = Row(object)) {
    row->destination = destination;
    row->moving = 1;
  }
}

bool NakModelAtPosition(int32_t object, int32_t target) {
  const NakModel* row = Row(object);
  return row && !row->moving && row->destination == target;
}
