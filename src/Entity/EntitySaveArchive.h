// The entity list's file of a saved level (".emsav", a text archive of the
// active entities, their abilities, brains and behaviours). Both answer false
// only when the file could not be written or was refused.
#pragma once

#include <string>

bool SaveEntityArchive(const std::string& path);
bool LoadEntityArchive(const std::string& path);
