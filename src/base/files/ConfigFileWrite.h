// Replacing a saved file safely: the bytes go to a temporary file in the same
// folder, which is flushed to disk and then renamed over the old file, so a
// crash or a failed write never leaves a half-written file behind.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

// Writes size bytes to path + ".tmp" and renames it to path. When lastWrite
// is given the new file gets that last-write time. Returns false, with the
// old file untouched and the temporary file removed, when any step fails;
// the failing step's errno then goes to *error when given.
bool WriteFileReplacing(const std::string& path, const void* data, size_t size,
                        const struct timespec* lastWrite, int* error = nullptr);
