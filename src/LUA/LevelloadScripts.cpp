#include "LUA/LevelloadScripts.h"

#include "PhysX/Physics.h"

// The script runtime does not exist yet; of the level-start step only the
// level's physics build runs.
void LoadLevelScripts() { BuildLevelPhysicsActors(); }
void RunStartupScript(const char*) {}
