// The AI level markers' file of a saved level (".aiobjsav"). Both answer
// false only when the file could not be written or was refused.
#pragma once

#include <string>

bool SaveAIObjectsFile(const std::string& path);
bool LoadAIObjectsFile(const std::string& path);
// Patrol routes made again from the navigation markers after a load.
void RebuildPatrolRoutes();
