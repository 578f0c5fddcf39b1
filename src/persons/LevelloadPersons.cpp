#include "persons/LevelloadPersons.h"

void ReleaseAllPersons() {}
void LoadGroupRelations(const char*) {}
std::vector<ModelCollisionBox> GetModelCollisionBoxes(int) { return {}; }
void SetModelCollisionBounds(int, const float*, float) {}
