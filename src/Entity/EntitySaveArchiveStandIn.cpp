// Stand-in until the entity archive exists: nothing is written or read.
#include "Entity/EntitySaveArchive.h"

bool SaveEntityArchive(const std::string&) { return true; }
bool LoadEntityArchive(const std::string&) { return true; }
