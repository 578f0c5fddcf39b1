// Stand-in until the AI marker registry exists: nothing is written or read.
#include "Entity/Brain/AIObjectRegistrySave.h"

bool SaveAIObjectsFile(const std::string&) { return true; }
bool LoadAIObjectsFile(const std::string&) { return true; }
void RebuildPatrolRoutes() {}
