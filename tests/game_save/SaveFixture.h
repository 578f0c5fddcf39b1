// A small running level for the saved-game tests: two persons, three level
// objects, two triggers, game variables and timers with known values.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/LevelRequest.h"
#include "game/save/LevelDump.h"
#include "game/save/SaveSlots.h"
#include "persons/PersonTable.h"
#include "device/FrameClock.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"

namespace savetest {

// Fills the global level tables with known values, overwrites them, and checks which of the two
// sets they hold. MakeLevel has to run first, since Disturb and both Expect functions index its
// rows without checking that they exist. After a save and a Disturb, ExpectLevel passes once a
// load has restored the tables, and ExpectDisturbed passes while they are left alone.
inline void MakeLevel() {
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "l02/l2_00.txt");
  // A record already in the table is reused, so fields not set below keep what earlier code left
  // in them.
  for (int i = 0; i < 2; ++i)
    if (!PersonTable[i]) CreatePersonRecord(i);
  PersonCount = 2;
  PersonTable[0]->position[0] = 100.0f;
  PersonTable[0]->hitPoints = 75.0f;
  PersonTable[0]->heading = 1.5f;
  PersonTable[1]->dead = 1;
  PersonTable[1]->group = 7;
  NakModels.rows.assign(3, NakModel());
  // The count is kept apart from the vector and must match its size.
  NakModels.count = 3;
  // Keep this whole: the demo level test expects a load to return a level object's hit points
  // truncated, so 40.5 would come back as 40.
  NakModels.rows[1].hitPoints = 40.0f;
  NakModels.rows[1].visible = 1;
  NakModels.rows[2].position[1] = -25.0f;
  TriggerTable.assign(2, LevelTrigger());
  TriggerTable[1].cursor = 5;
  ClearTriggerTimers();
  TriggerTimers[3].active = 1;
  TriggerTimers[3].remaining = 2.5f;
  SetGlobalFlag(1, 11);
  SetLocalFlag(2, 22);
}

// Changes every value MakeLevel set.
inline void Disturb() {
  PersonTable[0]->position[0] = 0.0f;
  PersonTable[0]->hitPoints = 1.0f;
  PersonTable[1]->dead = 0;
  PersonTable[1]->group = 0;
  NakModels.rows[1].hitPoints = 0.0f;
  NakModels.rows[2].position[1] = 0.0f;
  TriggerTable[1].cursor = 0;
  TriggerTimers[3].active = 0;
  SetGlobalFlag(1, 0);
  SetLocalFlag(2, 0);
}

// The values Disturb set.
inline void ExpectDisturbed() {
  EXPECT_FLOAT_EQ(PersonTable[0]->position[0], 0.0f);
  EXPECT_FLOAT_EQ(PersonTable[0]->hitPoints, 1.0f);
  EXPECT_EQ(PersonTable[1]->dead, 0);
  EXPECT_EQ(PersonTable[1]->group, 0);
  EXPECT_FLOAT_EQ(NakModels.rows[1].hitPoints, 0.0f);
  EXPECT_FLOAT_EQ(NakModels.rows[2].position[1], 0.0f);
  EXPECT_EQ(TriggerTable[1].cursor, 0);
  EXPECT_EQ(TriggerTimers[3].active, 0);
  EXPECT_EQ(GetGlobalFlag(1), 0);
  EXPECT_EQ(GetLocalFlag(2), 0);
}

inline void ExpectLevel() {
  EXPECT_FLOAT_EQ(PersonTable[0]->position[0], 100.0f);
  EXPECT_FLOAT_EQ(PersonTable[0]->hitPoints, 75.0f);
  EXPECT_FLOAT_EQ(PersonTable[0]->heading, 1.5f);
  EXPECT_EQ(PersonTable[1]->dead, 1);
  EXPECT_EQ(PersonTable[1]->group, 7);
  EXPECT_FLOAT_EQ(NakModels.rows[1].hitPoints, 40.0f);
  EXPECT_FLOAT_EQ(NakModels.rows[2].position[1], -25.0f);
  EXPECT_EQ(TriggerTable[1].cursor, 5);
  EXPECT_EQ(TriggerTimers[3].active, 1);
  EXPECT_FLOAT_EQ(TriggerTimers[3].remaining, 2.5f);
  EXPECT_EQ(GetGlobalFlag(1), 11);
  EXPECT_EQ(GetLocalFlag(2), 22);
}

// Loads slot `slot` as a quick load does: copied into the working slot, read.
inline bool QuickLoad(int slot) {
  CurrentSaveSlot = kWorkingSlot;
  DeleteSavedGame();
  // A failed copy returns after DeleteSavedGame has run, with the working slot still current and
  // the loading flag not yet raised.
  if (!CopySaveSlot(kWorkingSlot, slot)) return false;
  SavedGameLoading = 1;
  const bool ok = LoadSavedGame();
  // Lowered whether the load succeeded or not, so a refused load does not leave the flag set for
  // later code.
  SavedGameLoading = 0;
  return ok;
}

inline void ClearSlots() {
  std::error_code ec;
  // The error_code overload does not throw on a file system error, and a missing folder is no
  // error.
  std::filesystem::remove_all(ProfileFolder(), ec);
  CurrentSaveSlot = kWorkingSlot;
}

}  // namespace savetest
