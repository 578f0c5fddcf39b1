#include "PhysX/LevelloadPhysX.h"

void ResetToolRecords() {}
void LoadToolsMapping(const char*) {}
bool LoadTool(int, int) { return false; }
void FreeLevelPhysicsRows() {}
void FreeLevelPhysicsArrays() {}
void CreateNakModelActors() {}
