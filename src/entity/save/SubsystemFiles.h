// The per-subsystem files of a saved level, beside its dump: each owner
// writes and reads its own archive; the names replace the dump's last ".sav"
// by the owner's suffix. Every file is written under a temporary name and
// renamed; every owner's failure or exception is caught here, logged with the
// file's name and answered as false. The level dump below calls them through
// the steps bound at start-up.
#pragma once

#include <cstddef>
#include <string>

// The dump path with its last ".sav" replaced by `suffix`.
std::string SubsystemFilePath(const std::string& dumpPath, const char* suffix);
bool SaveSerializedEntities(const std::string& dumpPath);
// `position` (where the dump's tables ended) is not used.
bool LoadSerializedEntities(size_t position, const std::string& dumpPath);
